// The page-call transports of a window.
//
// 1. The bridge extension (web_extension/): the page API posts through a
//    function the extension gives the main frame's page world; each call
//    arrives here as a user message of this window's webview with the
//    frame's URL, and its answer is the message's reply (large bodies in a
//    sealed memfd, read by the extension straight into the page's world).
// 2. Without the extension: a script-message handler with reply, registered
//    in the bridge's isolated world only, and the bridge script for the top
//    frame, which talks to the page API through DOM events carrying strings.
// Both add the page's own URL on the page's side and go through the same
// grant check (bridge::deliver_call).
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/framework/gtk/bridge_script.h"
#include "platform/framework/gtk/gtk_backend.h"
#include "platform/framework/gtk/web_extension/bridge_protocol.h"
#include "platform/framework/shared/bridge.h"
#include "platform/os/unique_fd_posix.h"

namespace fw::gtk {
namespace {

// ---- the isolated-world route ----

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
                       [pending, backend](bridge::Reply answer) {
                         auto reply =
                             std::make_shared<const std::string>(bridge::reply_text(answer.ok(), answer.ok() ? answer.json_text() : answer.text));
                         if (backend->on_loop_thread())
                           pending->answer(std::move(reply));
                         else
                           backend->post([pending, reply] { pending->answer(reply); });
                       });
  return TRUE;
}

// ---- the extension route ----

// An answer made ready for the reply (on whichever thread answered): its
// body inline or in a sealed memfd.
struct PreparedAnswer {
  uint8_t kind = protocol::kKindError;
  os::UniqueFd memfd;
  uint64_t length = 0;
  std::string inline_text;
  std::vector<uint8_t> inline_bytes;
};

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// A memfd holding `size` bytes, sealed so that neither side can change or
// shrink it; invalid when the system cannot make one.
os::UniqueFd sealed_memfd(const void* data, size_t size) {
  os::UniqueFd fd(::memfd_create("velko-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid() || !write_all(fd.get(), static_cast<const char*>(data), size) ||
      ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return {};
  return fd;
}

PreparedAnswer prepare(bridge::Reply reply) {
  PreparedAnswer out;
  const bool bytes = reply.kind == bridge::Reply::Kind::Bytes || reply.kind == bridge::Reply::Kind::Records;
  switch (reply.kind) {
    case bridge::Reply::Kind::Json: out.kind = protocol::kKindJson; break;
    case bridge::Reply::Kind::Bytes: out.kind = protocol::kKindBytes; break;
    case bridge::Reply::Kind::Records: out.kind = protocol::kKindRecords; break;
    case bridge::Reply::Kind::Error: out.kind = protocol::kKindError; break;
  }
  const void* data = bytes ? static_cast<const void*>(reply.bytes.data()) : reply.text.data();
  out.length = bytes ? reply.bytes.size() : reply.text.size();
  if (out.length >= protocol::kInlineLimit) out.memfd = sealed_memfd(data, out.length);
  if (!out.memfd.valid()) {
    if (bytes)
      out.inline_bytes = std::move(reply.bytes);
    else
      out.inline_text = std::move(reply.text);
  }
  return out;
}

// Main thread: answers `message` (held with a reference) and releases it.
void send_answer(WebKitUserMessage* message, const PreparedAnswer& answer) {
  GUnixFDList* fds = nullptr;
  gint32 handle = -1;
  const void* data = nullptr;
  gsize size = 0;
  if (answer.memfd.valid()) {
    fds = g_unix_fd_list_new();
    handle = g_unix_fd_list_append(fds, answer.memfd.get(), nullptr);  // duplicates
  } else if (answer.kind == protocol::kKindBytes || answer.kind == protocol::kKindRecords) {
    data = answer.inline_bytes.data();
    size = answer.inline_bytes.size();
  } else {
    data = answer.inline_text.data();
    size = answer.inline_text.size();
  }
  GVariant* body = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, size, 1);
  GVariant* params =
      g_variant_new(protocol::kAnswerSignature, answer.kind, handle, guint64(answer.memfd.valid() ? answer.length : size), body);
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(protocol::kAnswerMessage, params, fds));
  if (fds) g_object_unref(fds);
  g_object_unref(message);
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), protocol::kCallMessage) != 0) return FALSE;
  auto* w = static_cast<NativeWindow*>(data);
  g_object_ref(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  auto state = w->backend->state();
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kCallSignature)) || !state) {
    send_answer(message, prepare(bridge::Reply::error(state ? "invalid IPC message"
                                                            : "runtime error: the event loop has been closed")));
    return TRUE;
  }
  const char *id = nullptr, *command = nullptr, *href = nullptr, *args = nullptr;
  g_variant_get(params, "(&s&s&s&s)", &id, &command, &href, &args);
  auto source = bridge::call_source(w->settings.label, w->settings.label, href);
  GtkBackend* backend = w->backend;
  bridge::deliver_call(AppHandle(state), source, command, args, [message, backend](bridge::Reply reply) {
    // The memfd is filled on the answering thread; only the reply itself
    // needs the main thread.
    auto answer = std::make_shared<PreparedAnswer>(prepare(std::move(reply)));
    if (backend->on_loop_thread())
      send_answer(message, *answer);
    else
      backend->post([message, answer] { send_answer(message, *answer); });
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

void install_view_bridge(NativeWindow& w, WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &w);
}

}  // namespace fw::gtk
