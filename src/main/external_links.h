// Opening government https pages in the user's default browser.
#pragma once

#include <string_view>

#include "platform/base/result.h"

namespace shell {

// The domain the government sites lie under.
inline constexpr std::string_view kGovernmentDomain = "gov.cn";

inline constexpr std::string_view kHttpsOnly = "只能打开 https 官方页面";
inline constexpr std::string_view kGovernmentOnly = "只能打开政府官方网站";

// Accepts an https URL whose host is kGovernmentDomain or lies under it and
// that holds no control character, space or quotation mark; otherwise fails
// with kHttpsOnly or kGovernmentOnly.
base::Status external_url_allowed(std::string_view url);

}  // namespace shell
