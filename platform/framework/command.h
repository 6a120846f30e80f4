// A page call as the command handler receives it, argument decoding and
// answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/framework/app.h"
#include "platform/framework/records.h"

namespace fw {

// How a call is answered; settles the page's promise once.
class Responder {
 public:
  virtual ~Responder() = default;
  // ok: `json` is the JSON text of the value; otherwise `json` is the error
  // text (a plain string, not JSON).
  virtual void settle(bool ok, std::string json_or_error) = 0;
  // ok with a byte array: the page receives an Array of numbers. A transport
  // without a binary route sends its JSON text (the default).
  virtual void settle_bytes(std::vector<uint8_t> bytes);
  // ok with records: the page receives their Array of objects. A transport
  // without a route for them sends their JSON text (the default).
  virtual void settle_records(Records records);
};

// The JSON text of a byte array: "[0,1,255]", compact.
std::string byte_array_json_text(std::span<const uint8_t> bytes);

// Move-only. Whoever holds it settles it once or releases it unanswered.
class CommandCall {
 public:
  CommandCall(std::string name, std::string args_json, AppHandle app, std::unique_ptr<Responder> responder);
  // A call whose arguments are a raw byte body.
  static CommandCall with_bytes(std::string name, std::vector<uint8_t> body, AppHandle app,
                                std::unique_ptr<Responder> responder);
  CommandCall(CommandCall&&) noexcept;
  CommandCall& operator=(CommandCall&&) noexcept;
  ~CommandCall();

  const std::string& name() const { return name_; }
  const std::string& args_json() const { return args_json_; }
  bool has_bytes_body() const { return bytes_body_.has_value(); }
  bool settled() const { return responder_ == nullptr; }

  // Settles the call (first call only).
  void settle(bool ok, std::string json_or_error);
  void settle_bytes(std::vector<uint8_t> bytes);
  void settle_records(Records records);

 private:
  std::string name_;
  std::string args_json_;
  std::optional<std::vector<uint8_t>> bytes_body_;
  AppHandle app_;
  std::unique_ptr<Responder> responder_;
  friend AppHandle command_app_handle(const CommandCall& call);
  friend void run_command_guarded(CommandCall call, const std::function<void(CommandCall)>& body);
};

// The application handle of the calling webview.
AppHandle command_app_handle(const CommandCall& call);

// The argument under `key`; fails with "invalid args `key` for command
// `name`: reason".
base::Result<std::string> command_arg_string(const CommandCall& call, std::string_view key);
base::Result<std::vector<uint8_t>> command_arg_bytes(const CommandCall& call, std::string_view key);

// An answer to a page call.
struct Answer {
  bool ok = true;
  std::string text;  // JSON text when ok, else the error text
  // A byte-array answer (ok, `text` unused): travels as bytes and reaches
  // the page as an Array of numbers, as if JSON text of them had been sent.
  std::optional<std::vector<uint8_t>> byte_values;
  // A records answer (ok, `text` unused): see Records.
  std::optional<Records> table;

  static Answer json(std::string json_text) { return {true, std::move(json_text), std::nullopt, std::nullopt}; }
  static Answer string(std::string_view s);
  static Answer optional_string(const std::optional<std::string>& s);
  static Answer null() { return {true, "null", std::nullopt, std::nullopt}; }
  static Answer error(std::string text) { return {false, std::move(text), std::nullopt, std::nullopt}; }
  static Answer bytes(std::vector<uint8_t> values) { return {true, std::string(), std::move(values), std::nullopt}; }
  static Answer records(Records table) { return {true, std::string(), std::nullopt, std::move(table)}; }
};

void respond_to_page(CommandCall call, Answer answer);
// Settles the call with a byte array (see Answer::bytes).
void respond_to_page(CommandCall call, std::vector<uint8_t> bytes);

// Runs `body` with the call here and now. An exception that leaves `body`
// goes no further: it settles the call (unless already settled) as a
// failure, "command <name> failed: <what>". A call `body` drops unsettled
// is answered as before, when its responder goes.
void run_command_guarded(CommandCall call, const std::function<void(CommandCall)>& body);

// Moves the call into a task on the worker pool and returns at once; the
// task settles the call itself. The task runs guarded (run_command_guarded).
void spawn_command_task(CommandCall call, std::function<void(CommandCall)> task);

// The display text of a framework error.
inline const std::string& framework_error_text(const base::Error& error) { return error.text(); }

}  // namespace fw
