// no OS calls here
#include "platform/framework/command.h"

#include <array>
#include <charconv>
#include <cstring>
#include <mutex>

#include "platform/base/json_write.h"

namespace fw {
namespace {

// The call's own responder while a guarded body runs: whoever settles first
// (the body through its call, or the guard after an exception) takes it.
class ResponderSlot {
 public:
  explicit ResponderSlot(std::unique_ptr<Responder> responder) : responder_(std::move(responder)) {}
  void settle(bool ok, std::string text) {
    // Moving the pointer out under the lock leaves the slot null, so of two racing settles one
    // gets the responder and the other does nothing. The responder itself is called after the lock
    // is released, so its code never runs with mutex_ held.
    std::unique_ptr<Responder> taken;
    {
      std::lock_guard lock(mutex_);
      taken = std::move(responder_);
    }
    if (taken) taken->settle(ok, std::move(text));
  }
  void settle_bytes(std::vector<uint8_t> bytes) {
    std::unique_ptr<Responder> taken;
    {
      std::lock_guard lock(mutex_);
      taken = std::move(responder_);
    }
    if (taken) taken->settle_bytes(std::move(bytes));
  }
  void settle_records(Records records) {
    std::unique_ptr<Responder> taken;
    {
      std::lock_guard lock(mutex_);
      taken = std::move(responder_);
    }
    if (taken) taken->settle_records(std::move(records));
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<Responder> responder_;
};

// Stands in for the call's own responder while a guarded body runs. It shares ownership of the
// slot, so a body that keeps the call and settles after the guard has returned still reaches the
// real responder.
class SlotResponder final : public Responder {
 public:
  explicit SlotResponder(std::shared_ptr<ResponderSlot> slot) : slot_(std::move(slot)) {}
  void settle(bool ok, std::string json_or_error) override { slot_->settle(ok, std::move(json_or_error)); }
  void settle_bytes(std::vector<uint8_t> bytes) override { slot_->settle_bytes(std::move(bytes)); }
  void settle_records(Records records) override { slot_->settle_records(std::move(records)); }

 private:
  std::shared_ptr<ResponderSlot> slot_;
};

std::string failed_text(const std::string& command, std::string_view what) {
  return "command " + command + " failed: " + std::string(what);
}

}  // namespace

CommandCall::CommandCall(std::string name, std::string args_json, AppHandle app, std::unique_ptr<Responder> responder)
    : name_(std::move(name)), args_json_(std::move(args_json)), app_(std::move(app)), responder_(std::move(responder)) {}

CommandCall CommandCall::with_bytes(std::string name, std::vector<uint8_t> body, AppHandle app,
                                    std::unique_ptr<Responder> responder) {
  // The JSON text stays empty; the payload travels only in bytes_body_.
  CommandCall call(std::move(name), std::string(), std::move(app), std::move(responder));
  call.bytes_body_ = std::move(body);
  return call;
}

CommandCall::CommandCall(CommandCall&&) noexcept = default;
CommandCall& CommandCall::operator=(CommandCall&&) noexcept = default;
CommandCall::~CommandCall() = default;

void CommandCall::settle(bool ok, std::string json_or_error) {
  if (!responder_) return;
  // Taking the responder out first makes the call settle at most once: a later settle of any kind
  // finds null and returns. There is no lock here, unlike in ResponderSlot.
  auto responder = std::move(responder_);
  responder->settle(ok, std::move(json_or_error));
}

void CommandCall::settle_bytes(std::vector<uint8_t> bytes) {
  if (!responder_) return;
  auto responder = std::move(responder_);
  responder->settle_bytes(std::move(bytes));
}

void CommandCall::settle_records(Records records) {
  if (!responder_) return;
  auto responder = std::move(responder_);
  responder->settle_records(std::move(records));
}

// A responder that does not override this sends the bytes as a successful JSON array of numbers.
void Responder::settle_bytes(std::vector<uint8_t> bytes) { settle(true, byte_array_json_text(bytes)); }

void Responder::settle_records(Records records) { settle(true, records.json_text()); }

// Sums the exact text length first, then writes with table lookups. For {7, 42, 255} the length is
// 1 + 2 + 3 + 4 = 10: "[7,42,255," is written and its last comma turned into the bracket.
std::string byte_array_json_text(std::span<const uint8_t> bytes) {
  // Each value's digits and a comma, looked up; the last comma becomes "]".
  static const auto kTexts = [] {
    std::array<std::array<char, 4>, 256> texts{};
    // At most three digits are written, so the comma always fits in the fourth char.
    for (int v = 0; v < 256; ++v) {
      char* end = std::to_chars(texts[v].data(), texts[v].data() + 3, v).ptr;
      *end = ',';
    }
    return texts;
  }();
  static const auto kLengths = [] {
    std::array<uint8_t, 256> lengths{};
    // The length counts the comma: 2 for 7, 3 for 42, 4 for 255.
    for (int v = 0; v < 256; ++v) lengths[v] = static_cast<uint8_t>(v >= 100 ? 4 : v >= 10 ? 3 : 2);
    return lengths;
  }();
  // Without this, the closing bracket below would overwrite the opening one.
  if (bytes.empty()) return "[]";
  size_t length = 1;
  for (uint8_t b : bytes) length += kLengths[b];
  std::string out(length + 3, '\0');  // room for the last 4-byte store
  char* p = out.data();
  *p++ = '[';
  for (uint8_t b : bytes) {
    // Always copies four bytes but advances by the text's length; the next store overwrites the
    // surplus. After a final one-digit value two surplus bytes lie past the text.
    std::memcpy(p, kTexts[b].data(), 4);
    p += kLengths[b];
  }
  // Drops the spare bytes, so that back() is the last comma.
  out.resize(length);
  out.back() = ']';
  return out;
}

AppHandle command_app_handle(const CommandCall& call) { return call.app_; }

Answer Answer::string(std::string_view s) { return {true, base::json_string(s), std::nullopt, std::nullopt}; }

Answer Answer::optional_string(const std::optional<std::string>& s) { return s ? string(*s) : null(); }

void respond_to_page(CommandCall call, Answer answer) {
  // A failed answer always goes out as text, even if it carries bytes or a table; bytes come
  // before a table.
  if (answer.ok && answer.byte_values) return call.settle_bytes(std::move(*answer.byte_values));
  if (answer.ok && answer.table) return call.settle_records(std::move(*answer.table));
  call.settle(answer.ok, std::move(answer.text));
}

void respond_to_page(CommandCall call, std::vector<uint8_t> bytes) { call.settle_bytes(std::move(bytes)); }

void run_command_guarded(CommandCall call, const std::function<void(CommandCall)>& body) {
  // Copied now because the call is moved into the body, and the failure text still needs the name.
  const std::string name = call.name();
  std::shared_ptr<ResponderSlot> slot;
  // Without a responder there is no slot, and an exception from the body is caught and dropped.
  if (call.responder_) {
    slot = std::make_shared<ResponderSlot>(std::move(call.responder_));
    call.responder_ = std::make_unique<SlotResponder>(slot);
  }
  try {
    body(std::move(call));
  } catch (const std::exception& e) {
    // Has no effect if the body settled before it threw, since the slot is then empty.
    if (slot) slot->settle(false, failed_text(name, e.what()));
  } catch (...) {
    if (slot) slot->settle(false, failed_text(name, "unknown exception"));
  }
}

void spawn_command_task(CommandCall call, std::function<void(CommandCall)> task) {
  // The handle must be read before the call is moved from on the next line.
  const AppHandle app = command_app_handle(call);
  // CommandCall can only be moved; holding it by shared_ptr keeps the closure copyable. The task
  // moves the call out, so it is good for one run.
  auto shared_call = std::make_shared<CommandCall>(std::move(call));
  spawn_task(app, [shared_call, task = std::move(task)]() mutable {
    run_command_guarded(std::move(*shared_call), task);
  });
}

}  // namespace fw
