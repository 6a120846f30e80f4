#include "src/main/external_links.h"

#include "platform/framework/command.h"
#include "platform/os/open_url.h"
#include "src/main/commands.h"
#include "src/main/text_case.h"

namespace shell {
namespace {

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool host_allowed(std::string_view host) {
  if (host.empty()) return false;
  const std::string lower = lower_case_full(host);
  for (const char c : lower)
    if (!host_char(c)) return false;
  const std::string dotted = "." + std::string(kGovernmentDomain);
  return lower == kGovernmentDomain ||
         (lower.size() >= dotted.size() && lower.compare(lower.size() - dotted.size(), dotted.size(), dotted) == 0);
}

// Control characters (U+0000–U+001F, U+007F–U+009F), space or quotation
// mark anywhere in the UTF-8 text.
bool has_forbidden_char(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c == 0x7F || c == '"') return true;
    if (c == 0xC2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(url[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

fw::Answer open_answer(const fw::CommandCall& call) {
  auto url = fw::command_arg_string(call, "url");
  if (!url) return fw::Answer::error(url.error().text());
  if (auto allowed = external_url_allowed(*url); !allowed) return fw::Answer::error(allowed.error().text());
  if (auto started = os::open_url(*url); !started) return fw::Answer::error(started.error().text());
  return fw::Answer::null();
}

}  // namespace

base::Status external_url_allowed(std::string_view url) {
  if (url.size() < 8 || url.substr(0, 8) != "https://") return base::Error(std::string(kHttpsOnly));
  const std::string_view rest = url.substr(8);
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (!host_allowed(host) || has_forbidden_char(url)) return base::Error(std::string(kGovernmentOnly));
  return {};
}

void open_external(fw::CommandCall call) {
  fw::Answer answer = open_answer(call);
  fw::respond_to_page(std::move(call), std::move(answer));
}

}  // namespace shell
