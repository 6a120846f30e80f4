// Page-call arguments: the quick scanner against the full JSON reader. The
// input is the arguments text. For each key the commands read, whatever the
// scanner answers the reader must answer the same (so command_arg_string and
// command_arg_bytes answer, or refuse with, exactly the reader's words); and
// where the whole text is one JSON object, as a standard reader sees it,
// both agree with that reader's member.
#include <nlohmann/json.hpp>

#include "platform/base/json_nesting.h"
#include "platform/framework/command_args_internal.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

using fw::args_internal::parse_bytes;
using fw::args_internal::parse_string;
using fw::args_internal::scan_bytes;
using fw::args_internal::scan_string;
using fuzz::shown;

constexpr const char* kKeys[] = {"path", "data", "payload"};

void check_key(const std::string& args, const nlohmann::json* doc, const char* key) {
  const auto string_scan = scan_string(args, key);
  const auto string_read = parse_string(args, "fuzz", key);
  if (string_scan) {
    FUZZ_CHECK(string_read.ok(), "scanner read `" + shown(*string_scan) + "` where the reader refuses: " +
                                     string_read.error().text() + "\nargs: " + shown(args));
    FUZZ_CHECK(*string_read == *string_scan, "scanner `" + shown(*string_scan) + "`, reader `" +
                                                 shown(*string_read) + "`\nargs: " + shown(args));
  }
  const auto bytes_scan = scan_bytes(args, key);
  const auto bytes_read = parse_bytes(args, "fuzz", key);
  if (bytes_scan) {
    FUZZ_CHECK(bytes_read.ok(), "scanner read bytes where the reader refuses: " + bytes_read.error().text() +
                                    "\nargs: " + shown(args));
    FUZZ_CHECK(*bytes_read == *bytes_scan, "scanner and reader read different bytes\nargs: " + shown(args));
  }
  if (!doc) return;
  // A standard reader's answer for a well-formed object (the last of equal
  // keys counts).
  const auto member = doc->find(key);
  if (member == doc->end()) {
    FUZZ_CHECK(!string_read.ok() && !bytes_read.ok(), std::string("a missing key was read\nargs: ") + shown(args));
    return;
  }
  if (member->is_string()) {
    FUZZ_CHECK(string_read.ok(), "refused the string member `" + std::string(key) +
                                     "`: " + string_read.error().text() + "\nargs: " + shown(args));
    FUZZ_CHECK(*string_read == member->get<std::string>(),
               "read `" + shown(*string_read) + "` for `" + key + "`\nargs: " + shown(args));
  } else {
    FUZZ_CHECK(!string_read.ok(), "a non-string member was read as a string\nargs: " + shown(args));
  }
  bool byte_array = member->is_array();
  if (byte_array)
    for (const auto& e : *member)
      byte_array = byte_array && e.is_number_integer() && e.get<int64_t>() >= 0 && e.get<int64_t>() <= 255;
  if (byte_array) {
    FUZZ_CHECK(bytes_read.ok(), "refused the byte array `" + std::string(key) + "`: " + bytes_read.error().text() +
                                    "\nargs: " + shown(args));
    FUZZ_CHECK(*bytes_read == member->get<std::vector<uint8_t>>(), "wrong bytes\nargs: " + shown(args));
  } else {
    FUZZ_CHECK(!bytes_read.ok(), "a member that is no byte array was read as bytes\nargs: " + shown(args));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string args(fuzz::as_text(data, size));
  // The standard reader as the referee, for texts it can hold without
  // deep recursion of its own.
  std::optional<nlohmann::json> doc;
  // (It takes a NUL byte for the end of the text: no referee there.)
  if (base::json_nesting_within(args, 64) && args.find('\0') == std::string::npos) {
    auto parsed = nlohmann::json::parse(args, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) doc = std::move(parsed);
  }
  for (const char* key : kKeys) check_key(args, doc ? &*doc : nullptr, key);
  return 0;
}
