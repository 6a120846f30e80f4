// The update HTTP on Windows, through WinHTTP: the system's TLS and
// certificate store (certificates and host names verified), the user's proxy
// settings (automatic proxy where the system offers it, else the Internet
// settings of WinHttpGetIEProxyConfigForCurrentUser), https only, redirects
// followed here so that each target is checked (https only, at most 10), and
// no time limit. Failures carry the system's own message.
#include "platform/updater/http.h"

#ifndef _WIN32
#error "http_win.cpp is the Windows form"
#endif

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/unique_handle_win.h"

namespace updater {
namespace {

constexpr int kMaxRedirects = 10;
constexpr DWORD kChunk = 100 * 1024;  // the most one body chunk holds

#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

struct InternetCloser {
  void operator()(void* h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

struct GlobalFreer {
  void operator()(wchar_t* p) const { GlobalFree(p); }
};
using GlobalText = std::unique_ptr<wchar_t, GlobalFreer>;

// The system's message for a WinHTTP or system error code.
std::string error_message(DWORD code) {
  wchar_t* raw = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&raw), 0,
                           nullptr);
  std::unique_ptr<wchar_t, decltype(&LocalFree)> owner(raw, &LocalFree);
  std::wstring_view text = n && raw ? std::wstring_view(raw, n) : std::wstring_view();
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.remove_suffix(1);
  std::string message = text.empty() ? std::string("WinHTTP error") : os::from_wide(text);
  return message + " (os error " + std::to_string(code) + ")";
}

base::Error failure(const std::string& what) { return base::Error(what + ": " + error_message(GetLastError())); }

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
};

// Splits an https URL; any other scheme is refused.
base::Result<Target> parse_https(const std::string& url) {
  const std::wstring wide = os::to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    return base::Error("URL rejected: " + url + ": " + error_message(GetLastError()));
  if (parts.nScheme != INTERNET_SCHEME_HTTPS)
    return base::Error("Unsupported protocol: only https is allowed: " + url);
  if (parts.dwHostNameLength == 0) return base::Error("URL rejected: no host name: " + url);
  Target t;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) {
    // The fragment never goes to the server.
    std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (const size_t hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
    t.path += extra;
  }
  if (t.path.empty()) t.path = L"/";
  return t;
}

// A Location header's target against the URL that gave it.
std::string resolve_location(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const size_t scheme_end = base.find("://");
  const size_t authority_end = base.find_first_of("/?#", scheme_end + 3);
  const std::string origin = base.substr(0, authority_end);
  if (location.starts_with("//")) return base.substr(0, scheme_end + 1) + location;
  if (location.starts_with("/")) return origin + location;
  std::string path = authority_end == std::string::npos ? "/" : base.substr(authority_end);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// Applies the user's proxy settings to a request when the session could not
// take the system's automatic proxy itself.
void apply_user_proxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return;
  GlobalText auto_url(ie.lpszAutoConfigUrl), proxy(ie.lpszProxy), bypass(ie.lpszProxyBypass);
  if (ie.fAutoDetect || auto_url) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = auto_url ? WINHTTP_AUTOPROXY_CONFIG_URL : WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    options.lpszAutoConfigUrl = auto_url.get();
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
      GlobalText p(info.lpszProxy), b(info.lpszProxyBypass);
      WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
      return;
    }
  }
  if (proxy) {
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = proxy.get();
    info.lpszProxyBypass = bypass.get();
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
  }
}

base::Result<Internet> open_session(bool& automatic_proxy) {
  const std::wstring agent = os::to_wide(updater_user_agent());
  automatic_proxy = true;
  HINTERNET h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h) {  // before Windows 8.1 (and in Wine): the settings are applied per request
    automatic_proxy = false;
    h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!h) return failure("failed to create the HTTP client");
  Internet session(h);
  // 0 means no limit, for name resolution, connecting, sending and receiving.
  if (!WinHttpSetTimeouts(h, 0, 0, 0, 0)) return failure("failed to create the HTTP client");
  return session;
}

std::string query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return {};
  text.resize(size / sizeof(wchar_t));
  return os::from_wide(text);
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

HttpHead read_head(HINTERNET request) {
  HttpHead head;
  DWORD status = 0, size = sizeof status;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    head.status = static_cast<long>(status);
  const std::string raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  size_t at = raw.find("\r\n");  // past the status line
  while (at != std::string::npos && at + 2 < raw.size()) {
    const size_t start = at + 2;
    at = raw.find("\r\n", start);
    const std::string_view line(raw.data() + start, (at == std::string::npos ? raw.size() : at) - start);
    if (const size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0)
      head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
  }
  return head;
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// One request; `redirect` gets the Location of a redirect response, which is
// not handed to the handlers.
base::Status one_request(HINTERNET session, bool automatic_proxy, const std::string& url, const HttpHeaders& headers,
                         const HttpHandlers& handlers, std::string& redirect) {
  auto target = parse_https(url);
  if (!target) return target.error();
  Internet connection(WinHttpConnect(session, target->host.c_str(), target->port, 0));
  if (!connection) return failure("Couldn't connect to server");
  Internet request(WinHttpOpenRequest(connection.get(), L"GET", target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) return failure("failed to create the HTTP request");
  // Redirects are followed by the caller, which checks every target.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD disable = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);
  if (!automatic_proxy) apply_user_proxy(session, request.get(), os::to_wide(url));
  std::wstring lines;
  for (const auto& [k, v] : headers) lines += os::to_wide(k) + L": " + os::to_wide(v) + L"\r\n";
  if (!lines.empty() && !WinHttpAddRequestHeaders(request.get(), lines.c_str(), static_cast<DWORD>(lines.size()),
                                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    return failure("failed to add the request headers");
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return failure("Couldn't connect to server: " + url);
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return failure("Failure when receiving data from the peer");
  const HttpHead head = read_head(request.get());
  if (is_redirect(head.status)) {
    if (auto location = head.header("Location"); location && !location->empty()) {
      redirect = resolve_location(url, *location);
      return {};
    }
  }
  if (handlers.on_head && !handlers.on_head(head)) return {};
  std::vector<char> buffer(kChunk);
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request.get(), buffer.data(), kChunk, &got))
      return failure("Failure when receiving data from the peer");
    if (got == 0) return {};
    if (handlers.on_chunk && !handlers.on_chunk(std::string_view(buffer.data(), got))) return {};
  }
}

}  // namespace

base::Status http_get(const std::string& url, const HttpHeaders& headers, const HttpHandlers& handlers) {
  bool automatic_proxy = false;
  auto session = open_session(automatic_proxy);
  if (!session) return session.error();
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    std::string next;
    if (auto s = one_request(session->get(), automatic_proxy, current, headers, handlers, next); !s) return s;
    if (next.empty()) return {};
    if (redirects == kMaxRedirects) return base::Error("Number of redirects hit maximum amount");
    if (auto target = parse_https(next); !target)
      return base::Error("Redirect refused: " + target.error().text());
    current = std::move(next);
  }
}

}  // namespace updater
