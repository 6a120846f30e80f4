#include "platform/updater/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace updater {
namespace {

// libcurl and the two dozen libraries it needs are loaded at the first
// request (the update check), not at program start: linked, they cost every start of the
// window about 25 ms of loading and constructors, for a facility that most
// runs never use. Only the header's types and constants are used directly.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

template <typename Fn>
bool resolve(void* library, const char* name, Fn& fn, std::string& missing) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  if (!fn) missing = name;
  return fn != nullptr;
}

struct LoadedCurl {
  CurlApi api;
  std::string failure;  // empty when api is complete and initialised
};

// Loaded and initialised once; the library stays loaded for the process.
const LoadedCurl& loaded_curl() {
  static const LoadedCurl loaded = [] {
    LoadedCurl result;
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      result.failure = std::string("failed to load the HTTP client (") + (why ? why : kCurlLibrary) + ")";
      return result;
    }
    CurlApi& a = result.api;
    std::string missing;
    if (!(resolve(library, "curl_global_init", a.global_init, missing) &&
          resolve(library, "curl_easy_init", a.easy_init, missing) &&
          resolve(library, "curl_easy_setopt", a.easy_setopt, missing) &&
          resolve(library, "curl_easy_perform", a.easy_perform, missing) &&
          resolve(library, "curl_easy_getinfo", a.easy_getinfo, missing) &&
          resolve(library, "curl_easy_strerror", a.easy_strerror, missing) &&
          resolve(library, "curl_easy_cleanup", a.easy_cleanup, missing) &&
          resolve(library, "curl_slist_append", a.slist_append, missing) &&
          resolve(library, "curl_slist_free_all", a.slist_free_all, missing))) {
      result.failure = std::string("failed to load the HTTP client (") + kCurlLibrary + " has no " + missing + ")";
      return result;
    }
    if (const CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
      result.failure = std::string("failed to set up the HTTP client: ") + a.easy_strerror(rc);
    return result;
  }();
  return loaded;
}

struct CurlDeleter {
  const CurlApi* api;
  void operator()(CURL* c) const { api->easy_cleanup(c); }
};
struct SlistDeleter {
  const CurlApi* api;
  void operator()(curl_slist* l) const { api->slist_free_all(l); }
};

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

struct Transfer {
  const CurlApi* api = nullptr;
  CURL* curl = nullptr;
  const HttpHandlers* handlers = nullptr;
  HttpHead head;
  bool head_sent = false;
  bool stopped = false;

  bool send_head() {
    head_sent = true;
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    if (handlers->on_head && !handlers->on_head(head)) stopped = true;
    return !stopped;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->head.headers.clear();  // a new response (after a redirect or 100-continue)
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    t->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->head_sent && !t->send_head()) return 0;
  if (t->handlers->on_chunk && !t->handlers->on_chunk(std::string_view(data, size * count))) {
    t->stopped = true;
    return 0;
  }
  return size * count;
}

std::string curl_error_text(const CurlApi& api, CURLcode code, const char* detail) {
  std::string text = api.easy_strerror(code);
  if (detail && *detail) {
    std::string_view d = trim_blanks(detail);
    text += ": ";
    text += d;
  }
  return text;
}

}  // namespace

base::Status http_get(const std::string& url, const HttpHeaders& headers, const HttpHandlers& handlers) {
  const LoadedCurl& loaded = loaded_curl();
  if (!loaded.failure.empty()) return base::Error(loaded.failure);
  const CurlApi& api = loaded.api;
  std::unique_ptr<CURL, CurlDeleter> curl(api.easy_init(), CurlDeleter{&api});
  if (!curl) return base::Error("failed to create the HTTP client");
  std::unique_ptr<curl_slist, SlistDeleter> list(nullptr, SlistDeleter{&api});
  for (const auto& [k, v] : headers) {
    const std::string line = k + ": " + v;
    curl_slist* grown = api.slist_append(list.get(), line.c_str());
    if (!grown) return base::Error("failed to create the HTTP client");
    list.release();
    list.reset(grown);
  }
  Transfer t;
  t.api = &api;
  t.curl = curl.get();
  t.handlers = &handlers;
  char detail[CURL_ERROR_SIZE] = {};
  const std::string agent = updater_user_agent();
  CURL* c = curl.get();
  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_HTTPGET, 1L);
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle)
    api.easy_setopt(c, CURLOPT_CAINFO, bundle);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_BUFFERSIZE, 100L * 1024);
  api.easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  api.easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  api.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  const CURLcode rc = api.easy_perform(c);
  if (t.stopped) return {};
  if (rc != CURLE_OK) return base::Error(curl_error_text(api, rc, detail));
  if (!t.head_sent) t.send_head();
  return {};
}

}  // namespace updater
