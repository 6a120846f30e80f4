// The window and webview modules of the Win32 backend: sizes, positions,
// flags and the title of the real top-level window, the monitors the
// system reports, and the maximize toggle through the window's own show
// state. The page has no web engine here, so the webview is the window's
// client area and has no developer tools. Menus and tray icons are kept but
// not drawn.
#include "platform/framework/modules/window_module.h"

#ifndef _WIN32
#error "window_module_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <mutex>

#include "platform/base/utf.h"
#include "platform/framework/modules/registration.h"
#include "platform/framework/modules/undrawn_hosts.h"
#include "platform/framework/shared/app_state.h"

namespace fw::win {
namespace {

using namespace fw::modules;

HWND window_of(const AppHandle& app, const std::string& label) {
  if (!find_window(app, label)) return nullptr;
  HWND hwnd = static_cast<HWND>(app.state().backend->native_window(label));
  return hwnd && IsWindow(hwnd) ? hwnd : nullptr;
}

double scale_of(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(hwnd, dc);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

PhysicalPoint point(LONG x, LONG y) { return {int64_t(x), int64_t(y)}; }
PhysicalSize size_of(const RECT& r) { return {int64_t(r.right - r.left), int64_t(r.bottom - r.top)}; }

MonitorFacts monitor_facts(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  MonitorFacts m;
  if (!GetMonitorInfoW(monitor, &info)) return m;
  const std::wstring name(info.szDevice);
  m.name = base::utf16_to_utf8_lossy(std::u16string(name.begin(), name.end()));
  m.position = point(info.rcMonitor.left, info.rcMonitor.top);
  m.size = size_of(info.rcMonitor);
  m.work_position = point(info.rcWork.left, info.rcWork.top);
  m.work_size = size_of(info.rcWork);
  HDC dc = CreateDCW(info.szDevice, nullptr, nullptr, nullptr);
  if (dc) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    if (dpi > 0) m.scale_factor = dpi / 96.0;
    DeleteDC(dc);
  }
  return m;
}

class Win32Probe final : public WindowProbe {
 public:
  base::Result<WindowFacts> window(const AppHandle& app, const std::string& label) override {
    HWND hwnd = window_of(app, label);
    auto settings = window_settings(app, label);
    if (!hwnd || !settings) return base::Error(kWindowNotFound);
    WindowFacts f;
    f.scale_factor = scale_of(hwnd);
    RECT client{}, outer{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    GetWindowRect(hwnd, &outer);
    f.inner_position = point(origin.x, origin.y);
    f.inner_size = size_of(client);
    f.outer_position = point(outer.left, outer.top);
    f.outer_size = size_of(outer);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    f.fullscreen = settings->fullscreen;
    f.minimized = IsIconic(hwnd) != 0;
    f.maximized = IsZoomed(hwnd) != 0;
    f.focused = GetForegroundWindow() == hwnd;
    f.decorated = (style & WS_CAPTION) == WS_CAPTION;
    f.resizable = (style & WS_THICKFRAME) != 0;
    f.maximizable = (style & WS_MAXIMIZEBOX) != 0;
    f.minimizable = (style & WS_MINIMIZEBOX) != 0;
    f.closable = settings->closable;
    f.visible = IsWindowVisible(hwnd) != 0;
    f.enabled = IsWindowEnabled(hwnd) != 0;
    f.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
    f.visible_on_all_workspaces = settings->visible_on_all_workspaces;
    f.content_protected = settings->content_protected;
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(hwnd, title.data(), length + 1)));
    f.title = base::utf16_to_utf8_lossy(std::u16string(title.begin(), title.end()));
    return f;
  }

  std::optional<MonitorFacts> current_monitor(const AppHandle& app, const std::string& label) override {
    HWND hwnd = window_of(app, label);
    if (!hwnd) return std::nullopt;
    HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL);
    if (!monitor) return std::nullopt;
    return monitor_facts(monitor);
  }
  std::optional<MonitorFacts> primary_monitor(const AppHandle&) override {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor) return std::nullopt;
    return monitor_facts(monitor);
  }
  std::vector<MonitorFacts> monitors(const AppHandle&) override {
    std::vector<MonitorFacts> all;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM param) -> BOOL {
          reinterpret_cast<std::vector<MonitorFacts>*>(param)->push_back(monitor_facts(monitor));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  }
  base::Result<PhysicalPoint> cursor_position(const AppHandle&) override {
    POINT p{};
    if (!GetCursorPos(&p)) return base::Error("the cursor position is not available");
    return point(p.x, p.y);
  }

  base::Status toggle_maximize(const AppHandle& app, const std::string& label) override {
    HWND hwnd = window_of(app, label);
    if (!hwnd) return base::Error(kWindowNotFound);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    if (!(style & WS_THICKFRAME) || !(style & WS_MAXIMIZEBOX)) return {};
    ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
    return {};
  }

  base::Result<WebviewFacts> webview(const AppHandle& app, const std::string& label) override {
    HWND hwnd = window_of(app, label);
    if (!hwnd) return base::Error(kWebviewNotFound);
    RECT client{};
    GetClientRect(hwnd, &client);
    return WebviewFacts{{}, size_of(client)};
  }

  base::Status toggle_devtools(const AppHandle& app, const std::string& label) override {
    if (!window_of(app, label)) return base::Error(kWebviewNotFound);
    return base::Error("developer tools are not available without a web engine");
  }
};

}  // namespace
}  // namespace fw::win

namespace fw {

void register_backend_modules() {
  static std::once_flag once;
  std::call_once(once, [] {
    modules::register_core_modules();
    modules::register_window_modules(std::make_shared<win::Win32Probe>());
    modules::register_menu_module(std::make_shared<modules::UndrawnMenuHost>("no menu can pop up without a web engine"));
    modules::register_tray_module(std::make_shared<modules::UndrawnTrayHost>());
  });
}

}  // namespace fw
