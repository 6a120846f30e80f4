// The window and webview modules of the headless backend: answers from the
// window's settings, on a virtual 1920 × 1080 monitor at scale 1, so tests
// can see what a page would be told. The maximize toggle is remembered;
// menus and tray icons are kept but not drawn.
#include <mutex>
#include <set>

#include "platform/framework/modules/registration.h"
#include "platform/framework/modules/undrawn_hosts.h"
#include "platform/framework/modules/window_module.h"

namespace fw::headless {
namespace {

using namespace fw::modules;

// Which windows of one application the toggle has flipped.
struct ToggledWindows {
  std::mutex mutex;
  std::set<std::string> labels;
};

ToggledWindows& toggled(const AppHandle& app) {
  if (auto found = managed_state<ToggledWindows>(app)) return *found;
  detail::store_state(app, typeid(ToggledWindows), std::make_shared<ToggledWindows>());
  return *managed_state<ToggledWindows>(app);
}

MonitorFacts virtual_monitor() {
  MonitorFacts m;
  m.name = "headless";
  m.size = {1920, 1080};
  m.work_size = {1920, 1080};
  return m;
}

class HeadlessProbe final : public WindowProbe {
 public:
  base::Result<WindowFacts> window(const AppHandle& app, const std::string& label) override {
    auto settings = open_window(app, label);
    if (!settings) return base::Error(kWindowNotFound);
    const WindowSettings& s = *settings;
    WindowFacts f;
    f.inner_size = f.outer_size = {int64_t(s.width), int64_t(s.height)};
    f.fullscreen = s.fullscreen;
    f.maximized = s.maximized != is_toggled(app, label);
    f.focused = s.focus && s.visible;
    f.decorated = s.decorations;
    f.resizable = s.resizable;
    f.maximizable = s.maximizable;
    f.minimizable = s.minimizable;
    f.closable = s.closable;
    f.visible = s.visible;
    f.always_on_top = s.always_on_top;
    f.visible_on_all_workspaces = s.visible_on_all_workspaces;
    f.content_protected = s.content_protected;
    f.title = s.title;
    return f;
  }

  std::optional<MonitorFacts> current_monitor(const AppHandle&, const std::string&) override {
    return virtual_monitor();
  }
  std::optional<MonitorFacts> primary_monitor(const AppHandle&) override { return virtual_monitor(); }
  std::vector<MonitorFacts> monitors(const AppHandle&) override { return {virtual_monitor()}; }
  base::Result<PhysicalPoint> cursor_position(const AppHandle&) override { return PhysicalPoint{}; }

  base::Status toggle_maximize(const AppHandle& app, const std::string& label) override {
    auto settings = open_window(app, label);
    if (!settings) return base::Error(kWindowNotFound);
    if (!settings->resizable || !settings->maximizable) return {};
    auto& t = toggled(app);
    std::lock_guard lock(t.mutex);
    if (!t.labels.erase(label)) t.labels.insert(label);
    return {};
  }

  base::Result<WebviewFacts> webview(const AppHandle& app, const std::string& label) override {
    auto settings = open_window(app, label);
    if (!settings) return base::Error(kWebviewNotFound);
    return WebviewFacts{{}, {int64_t(settings->width), int64_t(settings->height)}};
  }

  base::Status toggle_devtools(const AppHandle& app, const std::string& label) override {
    if (!open_window(app, label)) return base::Error(kWebviewNotFound);
    return base::Error("developer tools are not available in the headless backend");
  }

 private:
  static std::optional<WindowSettings> open_window(const AppHandle& app, const std::string& label) {
    if (!find_window(app, label)) return std::nullopt;
    return window_settings(app, label);
  }
  static bool is_toggled(const AppHandle& app, const std::string& label) {
    auto& t = toggled(app);
    std::lock_guard lock(t.mutex);
    return t.labels.count(label) != 0;
  }
};

}  // namespace
}  // namespace fw::headless

namespace fw {

void register_backend_modules() {
  static std::once_flag once;
  std::call_once(once, [] {
    modules::register_core_modules();
    modules::register_window_modules(std::make_shared<headless::HeadlessProbe>());
    modules::register_menu_module(
        std::make_shared<modules::UndrawnMenuHost>("no menu can pop up in the headless backend"));
    modules::register_tray_module(std::make_shared<modules::UndrawnTrayHost>());
  });
}

}  // namespace fw
