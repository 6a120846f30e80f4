// The command bridge's web-process side, loaded by WebKit into every web
// process of the application. For the main frame of each page, in the page's
// own script world, it offers the page API one function at document start:
//
//   __velkoNativeBridge(deliver) -> post(id, command, argsJson)
//
// (a configurable property that the page API takes and deletes before any
// script of the page runs). A post becomes a user message to the page's own
// webview with the frame's URL as WebKit knows it; the answer comes back as
// the reply to that message and is handed to `deliver(id, kind, value)` of
// the same document: kind "json" with the answer's text as a string, "bytes"
// with a Uint8Array, "records" with the columns of records (below), "error"
// with the error text. Large answers arrive in a sealed memfd and are read
// straight into the page world's strings and typed arrays, so no text of them
// crosses between worlds or is copied by IPC.
//
// Records reach the page API as [count, column...], each column an Array:
//   texts       [0, key, prefix, Uint8Array of the text (UTF-8), Uint32Array
//               of count + 1 part starts in the text, in UTF-16 units]
//   texts_like  [1, key, prefix, index of the texts column]
//   numbers     [2, key, Float64Array]
//   flags       [3, key, Uint8Array]
//
// Nothing is delivered to another page, another frame, another script world
// or a later document of the same frame: the reply is dropped then.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "platform/framework/gtk/web_extension/bridge_protocol.h"
#include "platform/framework/records.h"
#include "platform/os/unique_fd_posix.h"

namespace {

using namespace fw::gtk::protocol;

WebKitWebExtension* the_extension = nullptr;

// The current document of one page's main frame, as far as the bridge is
// concerned. Main thread of the web process only.
struct Document {
  uint64_t generation = 0;
  guint64 frame_id = 0;
  JSCContext* context = nullptr;  // owned reference
  JSCValue* deliver = nullptr;    // owned reference, once connected

  void clear() {
    if (deliver) g_object_unref(deliver);
    if (context) g_object_unref(context);
    deliver = nullptr;
    context = nullptr;
  }
};

std::map<guint64, Document> documents;  // by page id
uint64_t last_generation = 0;

// Identifies the document a function was made for.
struct Origin {
  guint64 page_id;
  uint64_t generation;
};

// One call waiting for its answer.
struct Waiting {
  guint64 page_id;
  uint64_t generation;
  guint64 frame_id;
  std::string origin;  // scheme://host:port of the calling URL
  std::string id;
};

// scheme://authority of a URL ("" when it has none), enough to tell that a
// document still shows a page of the same origin.
std::string origin_of(const char* uri) {
  if (!uri) return {};
  const std::string text(uri);
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  const size_t end = text.find_first_of("/?#", scheme + 3);
  return text.substr(0, end);
}

// The page's main frame (the call is deprecated for site isolation, which
// WebKitGTK does not do; frames of other sites would live elsewhere).
WebKitFrame* main_frame(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return page ? webkit_web_page_get_main_frame(page) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The document the call was made from, if it is still the page's current one
// and still the same frame, world and origin.
Document* still_current(guint64 page_id, uint64_t generation, guint64 frame_id, const std::string& origin) {
  auto it = documents.find(page_id);
  if (it == documents.end() || it->second.generation != generation || !it->second.deliver) return nullptr;
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, page_id);
  WebKitFrame* frame = main_frame(page);
  if (!frame || webkit_frame_get_id(frame) != frame_id || origin_of(webkit_frame_get_uri(frame)) != origin)
    return nullptr;
  JSCContext* now = webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default());
  const bool same = now == it->second.context;
  if (now) g_object_unref(now);
  return same ? &it->second : nullptr;
}

// A read-only view of an answer's bytes: inline in the message or in its
// sealed memfd.
class Body {
 public:
  Body(GVariant* inline_bytes, GUnixFDList* fds, gint32 handle, guint64 length) {
    if (handle < 0) {
      gsize size = 0;
      const void* data = g_variant_get_fixed_array(inline_bytes, &size, 1);
      data_ = static_cast<const char*>(data);
      size_ = size;
      ok_ = true;
      return;
    }
    if (!fds || handle >= g_unix_fd_list_get_length(fds)) return;
    const os::UniqueFd fd(g_unix_fd_list_get(fds, handle, nullptr));  // a duplicate
    if (!fd.valid()) return;
    // Sealed against shrinking, so the mapping cannot fault later. Every
    // byte is read at once, so the pages are mapped in one call rather than
    // one fault at a time.
    struct stat st {};
    const int seals = fcntl(fd.get(), F_GET_SEALS);
    if (seals >= 0 && (seals & F_SEAL_SHRINK) && fstat(fd.get(), &st) == 0 && uint64_t(st.st_size) >= length) {
      if (length == 0) {
        ok_ = true;
      } else if (void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0); p != MAP_FAILED) {
        map_ = p;
        data_ = static_cast<const char*>(p);
        size_ = length;
        ok_ = true;
      }
    }
  }
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  ~Body() {
    if (map_) munmap(map_, size_);
  }
  bool ok() const { return ok_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* map_ = nullptr;
  const char* data_ = "";
  size_t size_ = 0;
  bool ok_ = false;
};

JSCValue* string_value(JSCContext* context, const char* data, size_t size) {
  GBytes* bytes = g_bytes_new_static(data, size);  // copied by JSC
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

bool is_ascii(std::string_view text) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    any |= word;
  }
  for (; i < text.size(); ++i) any |= static_cast<uint8_t>(text[i]);
  return (any & 0x8080808080808080ull) == 0;
}

// Where each part of a texts column starts in the page's string, in UTF-16
// units (count + 1 of them): one unit per character, two for a 4-byte one;
// in ASCII text the byte offsets themselves.
void put_part_starts(const fw::RecordsColumn& column, size_t count, uint32_t* units) {
  units[0] = 0;
  if (is_ascii(column.text)) {
    for (size_t r = 0; r < count; ++r) units[r + 1] = fw::RecordsView::end_of(column, r);
    return;
  }
  uint32_t n = 0;
  size_t byte = 0;
  for (size_t r = 0; r < count; ++r) {
    for (const size_t end = fw::RecordsView::end_of(column, r); byte < end; ++byte) {
      const auto b = static_cast<uint8_t>(column.text[byte]);
      n += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    units[r + 1] = n;
  }
}

JSCValue* typed_array(JSCContext* context, JSCTypedArrayType type, size_t count, void*& data) {
  JSCValue* value = jsc_value_new_typed_array(context, type, count);
  gsize room = 0;
  data = jsc_value_typed_array_get_data(value, &room);
  return value;
}

// Appends `item` to the array `list` and releases it.
void push(JSCValue* list, guint& at, JSCValue* item) {
  jsc_value_object_set_property_at_index(list, at++, item);
  g_object_unref(item);
}

// The records' columns as the page API builds them into objects (see the
// top of this file); null when the body does not decode.
JSCValue* records_value(JSCContext* context, const char* data, size_t size) {
  auto view = fw::decode_records({reinterpret_cast<const uint8_t*>(data), size});
  if (!view) return nullptr;
  const size_t count = view->count;
  JSCValue* out = jsc_value_new_array(context, G_TYPE_NONE);
  guint at = 0;
  push(out, at, jsc_value_new_number(context, double(count)));
  for (const fw::RecordsColumn& column : view->columns) {
    JSCValue* item = jsc_value_new_array(context, G_TYPE_NONE);
    guint i = 0;
    push(item, i, jsc_value_new_number(context, double(uint8_t(column.kind))));
    push(item, i, string_value(context, column.key.data(), column.key.size()));
    void* values = nullptr;
    switch (column.kind) {
      case fw::RecordsColumnKind::Texts: {
        push(item, i, string_value(context, column.prefix.data(), column.prefix.size()));
        // The text as its bytes: the page API's UTF-8 decoder makes the
        // string faster than a string made here.
        void* bytes = nullptr;
        JSCValue* text = typed_array(context, JSC_TYPED_ARRAY_UINT8, column.text.size(), bytes);
        if (bytes && !column.text.empty()) std::memcpy(bytes, column.text.data(), column.text.size());
        push(item, i, text);
        JSCValue* starts = typed_array(context, JSC_TYPED_ARRAY_UINT32, count + 1, values);
        if (values) put_part_starts(column, count, static_cast<uint32_t*>(values));
        push(item, i, starts);
        break;
      }
      case fw::RecordsColumnKind::TextsLike:
        push(item, i, string_value(context, column.prefix.data(), column.prefix.size()));
        push(item, i, jsc_value_new_number(context, double(column.like)));
        break;
      case fw::RecordsColumnKind::Numbers: {
        JSCValue* numbers = typed_array(context, JSC_TYPED_ARRAY_FLOAT64, count, values);
        auto* doubles = static_cast<double*>(values);
        for (size_t r = 0; r < count && doubles; ++r) doubles[r] = double(fw::RecordsView::number(column, r));
        push(item, i, numbers);
        break;
      }
      case fw::RecordsColumnKind::Flags: {
        JSCValue* flags = typed_array(context, JSC_TYPED_ARRAY_UINT8, count, values);
        if (values && count) std::memcpy(values, column.values, count);
        push(item, i, flags);
        break;
      }
    }
    push(out, at, item);
  }
  return out;
}

// Hands one reply to the page API of the calling document.
void deliver_reply(const Waiting& call, WebKitUserMessage* reply) {
  Document* doc = still_current(call.page_id, call.generation, call.frame_id, call.origin);
  if (!doc) return;  // the caller's document is gone: nobody else gets it
  JSCContext* context = doc->context;
  const char* kind_name = "error";
  JSCValue* value = nullptr;
  GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (!reply || g_strcmp0(webkit_user_message_get_name(reply), kAnswerMessage) != 0 || !params ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE(kAnswerType))) {
    value = jsc_value_new_string(context, "invalid IPC answer");
  } else {
    guint8 kind = 0;
    gint32 handle = -1;
    guint64 length = 0;
    GVariant* inline_bytes = nullptr;
    g_variant_get(params, kAnswerSignature, &kind, &handle, &length, &inline_bytes);
    {
      Body body(inline_bytes, webkit_user_message_get_fd_list(reply), handle, length);
      if (!body.ok()) {
        value = jsc_value_new_string(context, "invalid IPC answer");
      } else if (kind == kKindBytes) {
        kind_name = "bytes";
        value = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, body.size());
        gsize room = 0;
        void* data = jsc_value_typed_array_get_data(value, &room);
        if (data && room >= body.size() && body.size()) std::memcpy(data, body.data(), body.size());
      } else if (kind == kKindRecords) {
        value = records_value(context, body.data(), body.size());
        if (value)
          kind_name = "records";
        else
          value = jsc_value_new_string(context, "invalid IPC answer");
      } else {
        kind_name = kind == kKindJson ? "json" : "error";
        value = string_value(context, body.data(), body.size());
      }
    }
    g_variant_unref(inline_bytes);
  }
  JSCValue* result = jsc_value_function_call(doc->deliver, G_TYPE_STRING, call.id.c_str(), G_TYPE_STRING, kind_name,
                                             JSC_TYPE_VALUE, value, G_TYPE_NONE);
  jsc_context_clear_exception(context);
  if (result) g_object_unref(result);
  g_object_unref(value);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Waiting*>(data);
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
  deliver_reply(*call, reply);
  if (reply) g_object_unref(reply);
  delete call;
}

// post(id, command, argsJson): one page call. Answers true once sent.
gboolean post(const char* id, const char* command, const char* args, gpointer data) {
  const auto* from = static_cast<const Origin*>(data);
  auto it = documents.find(from->page_id);
  if (!id || !command || !args || it == documents.end() || it->second.generation != from->generation) return FALSE;
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, from->page_id);
  WebKitFrame* frame = main_frame(page);
  if (!frame || webkit_frame_get_id(frame) != it->second.frame_id) return FALSE;
  // Only the document the function belongs to may use it.
  JSCContext* current = jsc_context_get_current();
  if (current && current != it->second.context) return FALSE;
  const char* href = webkit_frame_get_uri(frame);
  if (!href) return FALSE;
  auto* waiting = new Waiting{from->page_id, from->generation, it->second.frame_id, origin_of(href), id};
  GVariant* params = g_variant_new(kCallSignature, id, command, href, args);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kCallMessage, params), nullptr, on_reply,
                                       waiting);
  return TRUE;
}

// __velkoNativeBridge(deliver): the first call of a document connects it and
// answers the post function; later calls answer null.
JSCValue* connect(JSCValue* deliver, gpointer data) {
  const auto* from = static_cast<const Origin*>(data);
  auto it = documents.find(from->page_id);
  JSCContext* context = jsc_value_get_context(deliver);
  if (it == documents.end() || it->second.generation != from->generation || it->second.deliver ||
      !jsc_value_is_function(deliver))
    return jsc_value_new_null(context);
  it->second.deliver = JSC_VALUE(g_object_ref(deliver));
  return jsc_value_new_function(context, "post", G_CALLBACK(post), new Origin(*from),
                                +[](gpointer p) { delete static_cast<Origin*>(p); }, G_TYPE_BOOLEAN, 3, G_TYPE_STRING,
                                G_TYPE_STRING, G_TYPE_STRING);
}

void on_page_gone(gpointer data, GObject*) {
  auto it = documents.find(GPOINTER_TO_SIZE(data));
  if (it == documents.end()) return;
  it->second.clear();
  documents.erase(it);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_object_weak_ref(G_OBJECT(page), on_page_gone, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)) return;
  const guint64 page_id = webkit_web_page_get_id(page);
  Document& doc = documents[page_id];
  doc.clear();
  doc.generation = ++last_generation;
  doc.frame_id = webkit_frame_get_id(frame);
  doc.context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!doc.context) return;
  JSCValue* function =
      jsc_value_new_function(doc.context, kConnectName, G_CALLBACK(connect), new Origin{page_id, doc.generation},
                             +[](gpointer p) { delete static_cast<Origin*>(p); }, JSC_TYPE_VALUE, 1, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(doc.context);
  jsc_value_object_define_property_data(global, kConnectName, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
