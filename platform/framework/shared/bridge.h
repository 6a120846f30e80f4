// The command bridge between a page and the application: the wire format of
// a page call, the grant check and the routing of a call to a framework
// module or to the application's command handler. Backend-independent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/framework/acl.h"
#include "platform/framework/app.h"

namespace fw::bridge {

// One page call as the bridge script posts it:
// "<id>\n<command JSON string>\n<page href JSON string>\n<arguments JSON>".
struct PageMessage {
  uint64_t id = 0;
  std::string command;
  std::string href;
  std::string args_json;
};

// Splits and decodes a posted message; fails with a short reason.
base::Result<PageMessage> parse_page_message(std::string_view text);

// Whether `href` is a built-in page (scheme and host app://localhost).
bool is_local_page(std::string_view href);

// The caller of a call from window `window_label` showing `href`.
CallSource call_source(std::string window_label, std::string webview_label, std::string_view href);

// The answer of a call: JSON text, a byte array (which the page receives as
// an Array of numbers), records (an Array of objects, see Records) or an
// error text.
struct Reply {
  enum class Kind { Json, Bytes, Records, Error };
  Kind kind = Kind::Error;
  std::string text;            // Json and Error
  std::vector<uint8_t> bytes;  // Bytes; Records in their encoded form

  bool ok() const { return kind != Kind::Error; }
  // The JSON text of an ok answer (the bytes' array text for Bytes, the
  // records' for Records).
  std::string json_text() const;
  static Reply json(std::string text) { return {Kind::Json, std::move(text), {}}; }
  static Reply error(std::string text) { return {Kind::Error, std::move(text), {}}; }
};

// Receives the answer of a call exactly once, on any thread.
using ReplySink = std::function<void(Reply reply)>;

// Checks the grants, then hands the call to its module ("module|command")
// or to the command handler. Unknown names, a handler that answers false
// and a call dropped unsettled are answered "Command <name> not found".
// Runs on the main thread.
void deliver_call(const AppHandle& app, const CallSource& source, std::string command, std::string args_json,
                  ReplySink sink);

// The reply string the bridge script expects: "ok\n<JSON>" or "err\n<text>".
std::string reply_text(bool ok, std::string_view text);

}  // namespace fw::bridge
