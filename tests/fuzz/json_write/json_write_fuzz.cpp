// The JSON string writer: for UTF-8 text, a standard JSON reader reads the
// written literal back as the same text, and writes the same literal; for
// any bytes, the literal is quoted and holds no raw control character.
#include <nlohmann/json.hpp>

#include "platform/base/json_write.h"
#include "platform/base/utf.h"
#include "tests/fuzz/common/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string literal = base::json_string(text);
  FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"', "unquoted: " + fuzz::shown(literal));
  for (unsigned char c : literal) FUZZ_CHECK(c >= 0x20, "raw control byte in " + fuzz::shown(literal));
  // Appending keeps what was there.
  std::string appended = "[1,";
  base::append_json_string(appended, text);
  FUZZ_CHECK(appended == "[1," + literal, "append_json_string differs from json_string");
  if (!base::is_valid_utf8(text)) return 0;
  const auto back = nlohmann::json::parse(literal, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(back.is_string() && back.get<std::string>() == text,
             "round trip through a JSON reader changes " + fuzz::shown(text) + " (literal " + fuzz::shown(literal) + ")");
  FUZZ_CHECK(nlohmann::json(std::string(text)).dump() == literal,
             "a JSON writer writes " + fuzz::shown(nlohmann::json(std::string(text)).dump()) + ", ours " +
                 fuzz::shown(literal));
  return 0;
}
