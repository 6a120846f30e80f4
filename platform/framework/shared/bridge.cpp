// no OS calls here
#include "platform/framework/shared/bridge.h"

#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/json_nesting.h"
#include "platform/framework/command.h"
#include "platform/framework/modules.h"
#include "platform/framework/shared/app_state.h"

namespace fw::bridge {
namespace {

// The first answer wins; later ones (a drop after a settle, a settle after
// the bridge answered a released call) are ignored.
class ReplyOnce {
 public:
  explicit ReplyOnce(ReplySink sink) : sink_(std::move(sink)) {}
  void reply(Reply answer) {
    ReplySink sink;
    {
      std::lock_guard lock(mutex_);
      if (!sink_) return;
      sink.swap(sink_);
    }
    sink(std::move(answer));
  }
  void reply(bool ok, std::string text) { reply(ok ? Reply::json(std::move(text)) : Reply::error(std::move(text))); }

 private:
  std::mutex mutex_;
  ReplySink sink_;
};

// A page reads an answer with its own JSON reader; one nested deeper than
// the bound is refused instead.
class BridgeResponder : public Responder {
 public:
  BridgeResponder(std::shared_ptr<ReplyOnce> once, std::string command)
      : once_(std::move(once)), command_(std::move(command)) {}
  ~BridgeResponder() override { once_->reply(false, "Command " + command_ + " not found"); }
  void settle(bool ok, std::string json_or_error) override {
    if (ok && !base::json_nesting_within(json_or_error)) {
      once_->reply(false, "answer of command `" + command_ + "` refused: " + std::string(base::kJsonTooDeepText));
      return;
    }
    once_->reply(ok, std::move(json_or_error));
  }
  // A byte array is one flat array: nothing to bound.
  void settle_bytes(std::vector<uint8_t> bytes) override {
    once_->reply(Reply{Reply::Kind::Bytes, std::string(), std::move(bytes)});
  }
  // Records are an Array of flat objects: nothing to bound either.
  void settle_records(Records records) override {
    once_->reply(Reply{Reply::Kind::Records, std::string(), std::move(records).take_encoded()});
  }

 private:
  std::shared_ptr<ReplyOnce> once_;
  std::string command_;
};

base::Result<std::string> json_string_line(std::string_view line) {
  auto value = nlohmann::json::parse(line, nullptr, false);
  if (!value.is_string()) return base::Error("expected a JSON string");
  return value.get<std::string>();
}

}  // namespace

base::Result<PageMessage> parse_page_message(std::string_view text) {
  std::string_view parts[3];
  for (auto& part : parts) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return base::Error("malformed IPC message");
    part = text.substr(0, nl);
    text.remove_prefix(nl + 1);
  }
  PageMessage message;
  const auto [end, ec] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), message.id);
  if (ec != std::errc() || end != parts[0].data() + parts[0].size() || parts[0].empty())
    return base::Error("malformed IPC message id");
  auto command = json_string_line(parts[1]);
  auto href = json_string_line(parts[2]);
  if (!command || !href) return base::Error("malformed IPC message");
  message.command = std::move(*command);
  message.href = std::move(*href);
  message.args_json = std::string(text);
  return message;
}

bool is_local_page(std::string_view href) {
  auto url = Url::parse(href);
  return url && url->protocol() == "app" && url->hostname() == "localhost" && url->port().empty();
}

CallSource call_source(std::string window_label, std::string webview_label, std::string_view href) {
  CallSource source;
  source.window_label = std::move(window_label);
  source.webview_label = std::move(webview_label);
  source.local = is_local_page(href);
  if (auto url = Url::parse(href)) source.url = std::move(*url);
  return source;
}

void deliver_call(const AppHandle& app, const CallSource& source, std::string command, std::string args_json,
                  ReplySink sink) {
  auto once = std::make_shared<ReplyOnce>(std::move(sink));
  auto access = check_command_access(app.state().context.grants, command, source);
  if (!access) {
    once->reply(false, access.error().text());
    return;
  }
  // Nothing deeper than the bound reaches a decoder, a module's JSON tree or
  // a writer that recurses per level (an event payload is written again).
  if (!base::json_nesting_within(args_json)) {
    once->reply(false, "invalid args for command `" + command + "`: " + std::string(base::kJsonTooDeepText));
    return;
  }
  const std::string not_found = "Command " + command + " not found";
  const bool is_module = command.find('|') != std::string::npos;
  CommandCall call(command, std::move(args_json), app, std::make_unique<BridgeResponder>(once, command));
  bool taken = false;
  // An exception out of a command answers its call and stops here.
  run_command_guarded(std::move(call), [&](CommandCall guarded) {
    if (is_module) {
      taken = dispatch_module_command(std::move(guarded), source);
    } else if (const auto& handler = app.state().command_handler) {
      taken = handler(std::move(guarded));
    }
  });
  if (!taken) once->reply(false, not_found);
}

std::string Reply::json_text() const {
  if (kind == Kind::Bytes) return byte_array_json_text(bytes);
  if (kind == Kind::Records) return records_json_text(bytes);
  return text;
}

std::string reply_text(bool ok, std::string_view text) {
  std::string out = ok ? "ok\n" : "err\n";
  out += text;
  return out;
}

}  // namespace fw::bridge
