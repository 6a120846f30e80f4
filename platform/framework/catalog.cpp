// no OS calls here
#include "platform/framework/catalog.h"

namespace fw {
namespace {

constexpr bool D = true;   // in the module's default set
constexpr bool N = false;  // known, but not in the default set

constexpr CatalogCommand kApp[] = {
    {"version", D},          {"name", D},
    {"identifier", D},       {"bundle_type", D},
    {"framework_version", D}, {"register_listener", D},
    {"remove_listener", D},  {"supports_multiple_windows", D},
    {"hide", N},             {"show", N},
    {"exit", N},             {"default_window_icon", N},
    {"list_data_stores", N}, {"remove_data_store", N},
    {"list_profiles", N},    {"remove_profile", N},
    {"set_theme", N},        {"set_dock_visibility", N},
};

constexpr CatalogCommand kEvent[] = {{"listen", D}, {"unlisten", D}, {"emit", D}, {"emit_to", D}};

constexpr CatalogCommand kImage[] = {{"new", D}, {"from_bytes", D}, {"from_path", D}, {"rgba", D}, {"size", D}};

constexpr CatalogCommand kMenu[] = {
    {"new", D},              {"create_default", D},  {"items", D},
    {"get", D},              {"insert", D},          {"append", D},
    {"prepend", D},          {"remove", D},          {"remove_at", D},
    {"popup", D},            {"text", D},            {"set_text", D},
    {"set_icon", D},         {"set_accelerator", D}, {"is_checked", D},
    {"set_checked", D},      {"is_enabled", D},      {"set_enabled", D},
    {"set_as_app_menu", D},  {"set_as_window_menu", D}, {"set_as_help_menu", D},
    {"set_as_windows_menu", D},
};

constexpr CatalogCommand kPath[] = {
    {"resolve_directory", D}, {"resolve", D},  {"normalize", D},   {"join", D},          {"dirname", D},
    {"extname", D},           {"basename", D}, {"is_absolute", D}, {"resolve_sidecar", D},
};

constexpr CatalogCommand kResources[] = {{"close", D}};

constexpr CatalogCommand kTray[] = {
    {"new", D},           {"get_by_id", D},        {"get_all", D},
    {"remove_by_id", D},  {"remove_all", D},       {"set_icon", D},
    {"set_icon_as_template", D}, {"set_menu", D},  {"set_title", D},
    {"set_tooltip", D},   {"set_visible", D},      {"is_visible", D},
    {"set_show_menu_on_left_click", D}, {"set_show_menu_on_right_click", D},
    {"set_temp_dir_path", D}, {"rect", D},
};

constexpr CatalogCommand kWebview[] = {
    {"get_all_webviews", D},     {"position", D},       {"size", D},
    {"internal_toggle_devtools", D},
    {"create", N},               {"create_window", N},  {"close", N},
    {"show", N},                 {"hide", N},           {"set_position", N},
    {"set_size", N},             {"set_focus", N},      {"set_zoom", N},
    {"reparent", N},             {"print", N},          {"set_background_color", N},
    {"set_auto_resize", N},      {"clear_all_browsing_data", N},
};

constexpr CatalogCommand kWindow[] = {
    // Read-only queries and the framework's own maximize toggle (used by
    // its title-bar double click).
    {"get_all_windows", D}, {"scale_factor", D}, {"inner_position", D}, {"outer_position", D},
    {"inner_size", D}, {"outer_size", D}, {"is_fullscreen", D}, {"is_minimized", D},
    {"is_maximized", D}, {"is_focused", D}, {"is_decorated", D}, {"is_resizable", D},
    {"is_maximizable", D}, {"is_minimizable", D}, {"is_closable", D}, {"is_visible", D},
    {"is_enabled", D}, {"title", D}, {"theme", D}, {"current_monitor", D},
    {"primary_monitor", D}, {"monitor_from_point", D}, {"available_monitors", D}, {"cursor_position", D},
    {"is_always_on_top", D}, {"is_visible_on_all_workspaces", D}, {"is_content_protected", D},
    {"internal_toggle_maximize", D},
    // Everything that creates, closes or changes a window.
    {"create", N}, {"close", N}, {"destroy", N}, {"show", N}, {"hide", N}, {"center", N},
    {"request_user_attention", N}, {"set_resizable", N}, {"set_enabled", N}, {"set_maximizable", N},
    {"set_minimizable", N}, {"set_closable", N}, {"set_title", N}, {"maximize", N}, {"unmaximize", N},
    {"toggle_maximize", N}, {"minimize", N}, {"unminimize", N}, {"set_decorations", N}, {"set_shadow", N},
    {"set_effects", N}, {"set_always_on_top", N}, {"set_always_on_bottom", N}, {"set_content_protected", N},
    {"set_size", N}, {"set_min_size", N}, {"set_max_size", N}, {"set_size_constraints", N},
    {"set_position", N}, {"set_fullscreen", N}, {"set_simple_fullscreen", N}, {"set_focus", N},
    {"set_focusable", N}, {"set_skip_taskbar", N}, {"set_cursor_grab", N}, {"set_cursor_visible", N},
    {"set_cursor_icon", N}, {"set_cursor_position", N}, {"set_ignore_cursor_events", N},
    {"start_dragging", N}, {"start_resize_dragging", N}, {"set_badge_count", N}, {"set_badge_label", N},
    {"set_overlay_icon", N}, {"set_progress_bar", N}, {"set_icon", N}, {"set_visible_on_all_workspaces", N},
    {"set_title_bar_style", N}, {"set_theme", N}, {"set_background_color", N}, {"set_opacity", N},
};

constexpr CatalogCommand kProcess[] = {{"exit", D}, {"restart", D}};

constexpr CatalogCommand kUpdater[] = {{"check", D}, {"download", D}, {"install", D}, {"download_and_install", D}};

constexpr CatalogModule kModules[] = {
    {"app", false, kApp},           {"event", false, kEvent},         {"image", false, kImage},
    {"menu", false, kMenu},         {"path", false, kPath},           {"resources", false, kResources},
    {"tray", false, kTray},         {"webview", false, kWebview},     {"window", false, kWindow},
    {"process", true, kProcess},    {"updater", true, kUpdater},
};

constexpr std::string_view kCoreDefaultOrder[] = {"path",  "event",     "window", "webview", "app",
                                                  "image", "resources", "menu",   "tray"};

std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

}  // namespace

std::span<const CatalogModule> catalog_modules() { return kModules; }

const CatalogModule* find_catalog_module(std::string_view name) {
  for (const CatalogModule& m : kModules)
    if (m.name == name) return &m;
  return nullptr;
}

std::span<const std::string_view> core_default_modules() { return kCoreDefaultOrder; }

std::string framework_command_name(std::string_view module, std::string_view command) {
  std::string out(module);
  out.push_back(kModuleSeparator);
  out += command;
  return out;
}

std::string allow_permission_id(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_permission_id(std::string_view command) { return "deny-" + dashed(command); }

std::vector<std::string> default_command_names(const CatalogModule& module) {
  std::vector<std::string> out;
  for (const CatalogCommand& c : module.commands)
    if (c.in_default_set) out.push_back(framework_command_name(module.name, c.name));
  return out;
}

bool is_catalog_command(std::string_view name) {
  const size_t bar = name.find(kModuleSeparator);
  if (bar == std::string_view::npos) return false;
  const CatalogModule* m = find_catalog_module(name.substr(0, bar));
  if (!m) return false;
  for (const CatalogCommand& c : m->commands)
    if (c.name == name.substr(bar + 1)) return true;
  return false;
}

}  // namespace fw
