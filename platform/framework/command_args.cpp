// no OS calls here
// Decoding one named argument of a page call. The quick scanner
// (command_args_scan.cpp) answers the usual calls; the full reader here is a
// SAX pass that keeps only the member asked for, so a 10 MB byte array is
// never built as a JSON tree: bytes go straight into the vector. Of several
// members with the key the last one counts; text after the top-level object
// is not looked at.
#include <nlohmann/json.hpp>

#include "platform/framework/command.h"
#include "platform/framework/command_args_internal.h"

namespace fw {
namespace {

using json = nlohmann::json;

base::Error refusal(const CommandCall& call, std::string_view key, const std::string& reason) {
  return base::Error("invalid args `" + std::string(key) + "` for command `" + call.name() + "`: " + reason);
}

// The JSON reader's own text for reading `sample`'s type as T.
template <typename T>
std::string type_mismatch(const json& sample) {
  // The reader turns booleans into numbers without complaint; a byte must
  // be a number all the same.
  if constexpr (std::is_arithmetic_v<T>)
    if (sample.is_boolean()) return "[json.exception.type_error.302] type must be number, but is boolean";
  try {
    (void)sample.get<T>();
  } catch (const json::exception& e) {
    return e.what();
  }
  return "unexpected value";
}

enum class Want { String, Bytes };

// Reads the top-level object member by member. Each member named `key`
// settles an answer (its value, or the reason its value does not fit) that
// replaces the one before: the last member wins, as in any JSON reader
// that builds the object. Text that stops being JSON ends the reading with
// the answer settled so far; a member cut off there settles nothing. The
// top-level object's end ends it too: what follows is not looked at.
class ArgReader final : public nlohmann::json_sax<json> {
 public:
  ArgReader(std::string_view key, Want want) : key_(key), want_(want) {}

  bool found() const { return found_; }
  const std::optional<std::string>& error() const { return error_; }
  std::string& text() { return text_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool v) override { return scalar(json(v)); }
  bool number_integer(number_integer_t v) override {
    if (collecting()) return v >= 0 && v <= 255 ? push(static_cast<uint8_t>(v)) : out_of_range(std::to_string(v));
    return scalar(json(v));
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (collecting()) return v <= 255 ? push(static_cast<uint8_t>(v)) : out_of_range(std::to_string(v));
    return scalar(json(v));
  }
  bool number_float(number_float_t v, const string_t& text) override {
    if (collecting()) return refuse("type must be an integer from 0 to 255, but is the number " + text);
    return scalar(json(v));
  }
  bool string(string_t& v) override {
    if (member_value() && want_ == Want::String) {
      armed_ = false;
      settle_value(std::move(v), {});
      return true;
    }
    return scalar(json(std::string()));
  }
  bool binary(binary_t&) override { return scalar(json::binary({})); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (member_value() && want_ == Want::Bytes) {
      armed_ = false;
      collecting_ = true;
      pending_.clear();
      ++depth_;
      return true;
    }
    return open(json::array());
  }
  bool end_array() override {
    if (collecting()) {
      collecting_ = false;
      settle_value({}, std::move(pending_));
    }
    return close();
  }
  bool key(string_t& k) override {
    if (depth_ == 1) armed_ = k == key_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool member_value() const { return armed_ && depth_ == 1 && !skip_to_; }
  bool collecting() const { return collecting_ && depth_ == 2 && !skip_to_; }
  void settle_value(std::string text, std::vector<uint8_t> bytes) {
    found_ = true;
    error_.reset();
    text_ = std::move(text);
    bytes_ = std::move(bytes);
  }
  // The member's value does not fit: that is its answer; the rest of the
  // value is read past.
  bool refuse(std::string reason) {
    found_ = false;
    error_ = std::move(reason);
    armed_ = collecting_ = false;
    if (depth_ > 1) skip_to_ = 1;
    return true;
  }
  bool out_of_range(const std::string& value) {
    return refuse("integer " + value + " is out of range for a byte (0 to 255)");
  }
  bool push(uint8_t b) {
    pending_.push_back(b);
    return true;
  }
  // A value other than what the member needs, or any value elsewhere.
  bool scalar(const json& sample) {
    if (depth_ == 0) return false;  // the arguments are not an object
    if (collecting()) return refuse(type_mismatch<uint8_t>(sample));
    if (member_value()) {
      return refuse(want_ == Want::String ? type_mismatch<std::string>(sample)
                                          : type_mismatch<std::vector<uint8_t>>(sample));
    }
    return true;
  }
  bool open(const json& sample) {
    if (depth_ == 0 && !sample.is_object()) return false;  // not an object
    const bool refused = depth_ > 0 && (member_value() || collecting());
    if (refused) scalar(sample);
    ++depth_;
    if (refused) skip_to_ = 1;
    return true;
  }
  bool close() {
    --depth_;
    if (skip_to_ && depth_ == *skip_to_) skip_to_.reset();
    return depth_ > 0;  // the top-level object's end: done
  }

  std::string key_;
  Want want_;
  int depth_ = 0;
  bool armed_ = false, collecting_ = false, found_ = false;
  std::optional<int> skip_to_;  // reading past a refused value down to this depth
  std::optional<std::string> error_;
  std::string text_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> pending_;  // the byte array being read
};

// Runs the reader over `args`; answers the refusal reason, or nothing when
// the member was found and converted.
std::optional<std::string> run_reader(const std::string& args, std::string_view command, std::string_view key,
                                      ArgReader& reader) {
  json::sax_parse(args, &reader);
  if (reader.error()) return *reader.error();
  if (!reader.found()) return "command " + std::string(command) + " missing required key " + std::string(key);
  return std::nullopt;
}

std::optional<std::string> bytes_body_reason(const CommandCall& call, std::string_view key) {
  if (!call.has_bytes_body()) return std::nullopt;
  return "command " + call.name() + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

}  // namespace

namespace args_internal {

base::Result<std::string> parse_string(const std::string& args, std::string_view command, std::string_view key) {
  ArgReader reader(key, Want::String);
  if (auto reason = run_reader(args, command, key, reader)) return base::Error(std::move(*reason));
  return std::move(reader.text());
}

base::Result<std::vector<uint8_t>> parse_bytes(const std::string& args, std::string_view command,
                                               std::string_view key) {
  ArgReader reader(key, Want::Bytes);
  if (auto reason = run_reader(args, command, key, reader)) return base::Error(std::move(*reason));
  return std::move(reader.bytes());
}

}  // namespace args_internal

// The quick scanner answers the usual calls in one pass; anything it does
// not read plainly goes to the full reader, which owns every refusal text.
base::Result<std::string> command_arg_string(const CommandCall& call, std::string_view key) {
  if (auto reason = bytes_body_reason(call, key)) return refusal(call, key, *reason);
  if (auto value = args_internal::scan_string(call.args_json(), key)) return std::move(*value);
  auto parsed = args_internal::parse_string(call.args_json(), call.name(), key);
  if (!parsed) return refusal(call, key, parsed.error().text());
  return parsed;
}

base::Result<std::vector<uint8_t>> command_arg_bytes(const CommandCall& call, std::string_view key) {
  if (auto reason = bytes_body_reason(call, key)) return refusal(call, key, *reason);
  if (auto value = args_internal::scan_bytes(call.args_json(), key)) return std::move(*value);
  auto parsed = args_internal::parse_bytes(call.args_json(), call.name(), key);
  if (!parsed) return refusal(call, key, parsed.error().text());
  return parsed;
}

}  // namespace fw
