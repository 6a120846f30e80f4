// The web context: the app's own data and cache folders, the app scheme for
// the built-in files and, in test builds only, automation.
#include <cstring>

#include "platform/framework/gtk/gtk_backend.h"
#include "platform/framework/shared/assets.h"
#include "platform/framework/shared/bridge.h"

namespace fw::gtk {
namespace {

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Internal Server Error";
  }
}

// Answers app://localhost/<key> from the built-in files. No CORS header is
// ever sent: only the built-in pages themselves may read these files.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  auto state = backend->state();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  ServedFile file;
  if (state && uri && path && bridge::is_local_page(uri)) file = serve_asset(state->context.assets, path);
  if (file.status == 404) file = {404, "text/plain; charset=utf-8", "Not Found"};
  GBytes* bytes = g_bytes_new(file.body.data(), file.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(file.body.size()));
  webkit_uri_scheme_response_set_status(response, guint(file.status), reason_phrase(file.status));
  webkit_uri_scheme_response_set_content_type(response, file.mime_type.c_str());
  // Also as a header, so the page sees the type it was served with.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", file.mime_type.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  const auto& csp = state ? state->context.config.security.content_security_policy : std::nullopt;
  if (csp && file.status == 200 && file.mime_type.rfind("text/html", 0) == 0)
    soup_message_headers_replace(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

#ifdef VELKO_ALLOW_AUTOMATION
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkBackend*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  if (auto state = backend->state()) webkit_application_info_set_name(info, state->context.config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), backend);
}
#endif

}  // namespace

WebKitWebContext* create_web_context(const AppHandle& app) {
  WebKitWebsiteDataManager* manager = nullptr;
  auto data = application_data_folder(app);
  auto cache = application_cache_folder(app);
  if (data && cache) {
    const std::string data_dir = (*data / "webview").string();
    const std::string cache_dir = cache->string();
    manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                              cache_dir.c_str(), nullptr);
  } else {
    manager = webkit_website_data_manager_new_ephemeral();  // no folder of our own: keep nothing
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

void register_app_scheme(WebKitWebContext* context, GtkBackend* backend) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, backend, nullptr);
  // A secure origin, so the built-in page has the APIs of a secure context;
  // not CORS-enabled: other origins cannot read the built-in files.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");
#ifdef VELKO_ALLOW_AUTOMATION
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), backend);
#endif
}

}  // namespace fw::gtk
