// The web context: the app's own data and cache folders, the bridge
// extension, the app scheme for the built-in files and, in test builds only,
// automation.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/framework/gtk/gtk_backend.h"
#include "platform/framework/gtk/web_extension/bridge_protocol.h"
#include "platform/framework/shared/assets.h"
#include "platform/framework/shared/bridge.h"
#include "platform/os/process.h"
#include "platform/os/unique_fd_posix.h"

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

// Only the owner (or root, for the folders above) may change it.
bool owner_only(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

base::Status check_extension_folder(const std::filesystem::path& folder) {
  // Every folder above: a writer other than root or the owner could swap
  // the folder (a sticky folder lets nobody move another's entries).
  for (auto up = folder.parent_path(); ; up = up.parent_path()) {
    struct stat st {};
    if (::lstat(up.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return base::Error(up.string() + " is not a folder");
    const bool writable_by_others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || writable_by_others)
      return base::Error(up.string() + " can be changed by another user");
    if (up == up.root_path() || up.empty()) break;
  }
  const os::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0) return base::Error(folder.string() + " cannot be opened");
  if (!owner_only(st)) return base::Error(folder.string() + " can be changed by another user");
  // Everything in it is loaded: each entry a regular file only the owner can
  // change. The listing reads a duplicate of the checked descriptor.
  DIR* listing = ::fdopendir(::dup(dir.get()));
  if (!listing) return base::Error(folder.string() + " cannot be listed");
  base::Status verdict;
  while (dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat file {};
    if (::fstatat(dir.get(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
        !owner_only(file)) {
      verdict = base::Error((folder / name).string() + " can be changed by another user or is not a file");
      break;
    }
  }
  ::closedir(listing);
  return verdict;
}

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
  // The bridge extension beside the program; without it (or when its folder
  // is not the owner's alone) pages use the isolated-world bridge.
  if (auto exe = os::current_executable_path()) {
    const auto folder = exe->parent_path() / protocol::kExtensionFolder;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
      if (auto checked = check_extension_folder(folder))
        webkit_web_context_set_web_extensions_directory(context, folder.c_str());
      else
        std::fprintf(stderr, "bridge extension not loaded: %s\n", checked.error().text().c_str());
    }
  }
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
