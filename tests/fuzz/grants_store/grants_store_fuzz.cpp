// The grants store: parse_grants_store against a standard JSON reader over
// the whole text (exactly one array of strings in valid UTF-8, nothing else
// around it but white space, no byte-order mark), and the store text written
// for the entries reads back as the same entries.
#include <nlohmann/json.hpp>

#include "src/main/folder_grants.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

std::vector<std::string> reference(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return {};
  // JSON has no place for a NUL byte (this reader would take it for the
  // end of the text).
  if (text.find('\0') != std::string_view::npos) return {};
  const auto doc = nlohmann::json::parse(std::string(text), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& e : doc) {
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto grants = shell::parse_grants_store(text);
  FUZZ_CHECK(grants == reference(text), "the store " + fuzz::shown(text) + " gives " + std::to_string(grants.size()) +
                                            " entries, a JSON reader " + std::to_string(reference(text).size()));
  const std::string written = shell::grants_store_text(shell::collect_grant_strings(grants));
  FUZZ_CHECK(shell::parse_grants_store(written) == grants, "written store does not read back: " + fuzz::shown(written));
  for (const auto& g : grants)
    if (g.find_first_not_of('/') != std::string::npos)
      FUZZ_CHECK(shell::path_is_granted(g, grants), "a granted folder is not inside itself: " + fuzz::shown(g));
  return 0;
}
