// The framework's module catalog: every module and facility, each command it
// knows, and which of them form its default permission set. The single
// source of the framework's command names ("window|inner_size") and
// permission identifiers ("allow-inner-size"). No OS calls.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// The internal command that the page-side channel reader uses; exempt from
// grants.
inline constexpr std::string_view kChannelFetchCommand = "__channel|fetch";

// Separates module and command in a framework command name; no bare command
// name of an application may contain it.
inline constexpr char kModuleSeparator = '|';

struct CatalogCommand {
  std::string_view name;  // snake_case, without the module
  bool in_default_set;
};

struct CatalogModule {
  std::string_view name;  // "window"
  bool facility;          // process and updater: not part of the core set
  std::span<const CatalogCommand> commands;
};

// All modules, then the two facilities, in a fixed order.
std::span<const CatalogModule> catalog_modules();

// The module of that name, or nullptr.
const CatalogModule* find_catalog_module(std::string_view name);

// The modules whose default sets make up the core default set, in order:
// path, event, window, webview, app, image, resources, menu, tray.
std::span<const std::string_view> core_default_modules();

// "window" + "inner_size" -> "window|inner_size".
std::string framework_command_name(std::string_view module, std::string_view command);

// "inner_size" -> "allow-inner-size" / "deny-inner-size".
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

// The full names of a module's default set, in catalog order.
std::vector<std::string> default_command_names(const CatalogModule& module);

// True when `name` ("window|inner_size") is a command the catalog knows.
bool is_catalog_command(std::string_view name);

}  // namespace fw
