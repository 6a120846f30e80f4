// The parts of the update HTTP that both clients (http_posix.cpp: libcurl,
// http_win.cpp: WinHTTP) share.
#include "platform/updater/http.h"

namespace updater {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

// The framework's version (platform/framework/version.h, which this layer
// does not include); the update check test compares the two.
constexpr const char* kFrameworkVersionForAgent = "1.0.0";

std::string updater_user_agent() { return std::string("velko-updater/") + kFrameworkVersionForAgent; }

}  // namespace updater
