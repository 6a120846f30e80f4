// no OS calls here
// The access decision that the command bridge makes for every page call.
#include "platform/framework/acl.h"

#include "platform/framework/catalog.h"
#include "platform/framework/glob.h"
#include "platform/framework/url_pattern.h"

namespace fw {
namespace {

bool origin_matches(const GrantRow& row, const CallSource& source) {
  if (row.origin == GrantRow::Origin::Local) return source.local;
  return !source.local && source.url && row.url_pattern && row.url_pattern->matches(*source.url);
}

bool any_glob_matches(const std::vector<std::shared_ptr<const Glob>>& globs, std::string_view label) {
  for (const auto& glob : globs)
    if (glob && glob->matches(label)) return true;
  return false;
}

base::Error refusal(std::string_view command) {
  return base::Error("Command " + std::string(command) + " not allowed by ACL");
}

}  // namespace

base::Result<std::vector<const GrantRow*>> check_command_access(const CommandGrants& grants,
                                                                std::string_view command,
                                                                const CallSource& source) {
  // The page-side channel reader fetches data the framework already sent it.
  if (command == kChannelFetchCommand) return std::vector<const GrantRow*>{};
  // Without a manifest of its own the application's bare command names are
  // not subject to grants (framework modules always are).
  if (!grants.own_commands_checked && command.find('|') == std::string_view::npos)
    return std::vector<const GrantRow*>{};

  const std::string name(command);
  if (auto denied = grants.denied.find(name); denied != grants.denied.end())
    for (const GrantRow& row : denied->second.rows)
      if (origin_matches(row, source)) return refusal(command);

  const auto allowed = grants.allowed.find(name);
  if (allowed == grants.allowed.end()) return refusal(command);
  std::vector<const GrantRow*> rows;
  for (const GrantRow& row : allowed->second.rows) {
    if (!origin_matches(row, source)) continue;
    if (any_glob_matches(row.webview_patterns, source.webview_label) ||
        any_glob_matches(row.window_patterns, source.window_label))
      rows.push_back(&row);
  }
  if (rows.empty()) return refusal(command);
  return rows;
}

}  // namespace fw
