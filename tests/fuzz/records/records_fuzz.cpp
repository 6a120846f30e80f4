// The records decoder, as the web process runs it on an answer's body: it
// never reads past the body, and what it accepts has JSON text a standard
// reader reads as `count` objects, each with every column's key, each text
// the column's prefix and the record's part.
#include <nlohmann/json.hpp>

#include "platform/framework/records.h"
#include "tests/fuzz/common/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto view = fw::decode_records({data, size});
  if (!view) return 0;
  const std::string text = fw::records_json_text({data, size});
  const auto json = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(json.is_array() && json.size() == view->count, "not an array of count objects: " + fuzz::shown(text));
  for (size_t i = 0; i < view->count; ++i) {
    const auto& record = json[i];
    FUZZ_CHECK(record.is_object() && record.size() == view->columns.size(), "record keys: " + fuzz::shown(text));
    size_t c = 0;
    for (auto it = record.begin(); it != record.end(); ++it, ++c) {
      const fw::RecordsColumn& column = view->columns[c];
      FUZZ_CHECK(it.key() == column.key, "key order: " + fuzz::shown(text));
      switch (column.kind) {
        case fw::RecordsColumnKind::Texts:
        case fw::RecordsColumnKind::TextsLike:
          FUZZ_CHECK(it->is_string() && it->get<std::string>() == std::string(column.prefix) + std::string(view->part(c, i)),
                     "text value: " + fuzz::shown(text));
          break;
        case fw::RecordsColumnKind::Numbers:
          FUZZ_CHECK(it->is_number_unsigned() && it->get<uint64_t>() == fw::RecordsView::number(column, i),
                     "number value: " + fuzz::shown(text));
          break;
        case fw::RecordsColumnKind::Flags:
          FUZZ_CHECK(it->is_boolean() && it->get<bool>() == fw::RecordsView::flag(column, i),
                     "flag value: " + fuzz::shown(text));
          break;
      }
    }
  }
  return 0;
}
