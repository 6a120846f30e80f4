// The page-call transport: a script-message handler with reply, registered in
// the bridge's isolated world only, and the bridge script for the top frame.
#include "platform/framework/gtk/bridge_script.h"
#include "platform/framework/gtk/gtk_backend.h"
#include "platform/framework/shared/bridge.h"

namespace fw::gtk {
namespace {

// A pending reply to one posted message. Answering happens on the main
// thread; dropping it unanswered lets WebKit reject the page's promise.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  void answer(std::shared_ptr<const std::string> text) {
    // The bytes keep the text alive instead of copying it (answers can be
    // many megabytes).
    auto* owner = new std::shared_ptr<const std::string>(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                               +[](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                               owner);
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    pending->answer(std::make_shared<const std::string>(bridge::reply_text(false, "invalid IPC message")));
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  auto message = bridge::parse_page_message(raw);
  g_free(raw);
  auto state = w->backend->state();
  if (!message || !state) {
    pending->answer(std::make_shared<const std::string>(
        bridge::reply_text(false, message ? "runtime error: the event loop has been closed" : message.error().text())));
    return TRUE;
  }
  auto source = bridge::call_source(w->settings.label, w->settings.label, message->href);
  GtkBackend* backend = w->backend;
  bridge::deliver_call(AppHandle(state), source, std::move(message->command), std::move(message->args_json),
                       [pending, backend](bool ok, std::string text) {
                         auto reply = std::make_shared<const std::string>(bridge::reply_text(ok, text));
                         if (backend->on_loop_thread())
                           pending->answer(std::move(reply));
                         else
                           backend->post([pending, reply] { pending->answer(reply); });
                       });
  return TRUE;
}

}  // namespace

void install_bridge(NativeWindow& w) {
  webkit_user_content_manager_register_script_message_handler_with_reply(w.content, kBridgeHandler, kBridgeWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  g_signal_connect(w.content, signal.c_str(), G_CALLBACK(on_message), &w);
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(w.content, script);
  webkit_user_script_unref(script);
}

}  // namespace fw::gtk
