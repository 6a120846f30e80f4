// HTTPS GET for the update facility: certificates and host names verified,
// https only (redirects too), no time limit.
//
// Linux (http_posix.cpp, libcurl, loaded at the first call): proxies from the environment (http_proxy,
// https_proxy, no_proxy); the trust store is the system's CA bundle, or the
// file that CURL_CA_BUNDLE names when it is set and not empty (tests point
// it at a throw-away CA; the curl program honours the same variable).
// Windows (http_win.cpp, WinHTTP): the system's TLS, certificate store and
// the user's proxy settings; failures end in " (os error N)" with WinHTTP's
// code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.h"

namespace updater {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpHead {
  long status = 0;
  HttpHeaders headers;  // of the final response, values without surrounding blanks
  // The first header named `name` (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpHandlers {
  // Once, before the first chunk (or at the end for an empty body), with the
  // final response's status and headers. Returning false stops the transfer
  // without an error.
  std::function<bool(const HttpHead&)> on_head;
  // Each body chunk as the client receives it. Returning false stops.
  std::function<bool(std::string_view)> on_chunk;
};

// GETs `url` with the extra `headers` and the facility's user agent. Fails
// with the HTTP client's text ("Couldn't connect to server: Failed to
// connect to ..."). A transfer stopped by a handler is not a failure.
base::Status http_get(const std::string& url, const HttpHeaders& headers, const HttpHandlers& handlers);

// "velko-updater/<framework version>" (the version of platform/framework/version.h).
std::string updater_user_agent();

// The standard reason phrase of an HTTP status code; empty when it has none.
std::string_view http_reason_phrase(long status);

}  // namespace updater
