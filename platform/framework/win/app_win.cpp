// The framework's application on Windows without a web engine: a real Win32
// top-level window per configured window (title, size, minimum size, the
// default icon) whose page is the headless backend's scripted page. The run
// loop is the window thread's message loop; send_to_event_loop posts to it.
// Closing the window sends ExitRequested and Exit and ends the loop.
//
// What the page is told (navigations, evaluated scripts, events, failure
// messages) is appended, one line each, to the file named by
// VELKO_SCRIPTED_PAGE_LOG when that variable is set, so that tests of the
// program can see it from outside.
#include "platform/framework/app.h"

#ifndef _WIN32
#error "app_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/os/environment.h"
#include "platform/framework/headless/headless_backend.h"
#include "platform/framework/modules/registration.h"
#include "platform/framework/shared/app_state.h"

namespace fw {
namespace {

constexpr wchar_t kWindowClass[] = L"VelkoDesktopWindow";
constexpr UINT kRunTasks = WM_APP + 1;  // the task queue has work

std::wstring wide(std::string_view utf8) {
  const std::u16string units = base::utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

// The outer size of a window whose client area is `width` × `height`.
SIZE outer_size(double width, double height, DWORD style) {
  RECT r{0, 0, static_cast<LONG>(std::lround(width)), static_cast<LONG>(std::lround(height))};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// An icon made of RGBA pixels (a 32-bit top-down DIB and an all-opaque
// mask: the alpha channel decides); nullptr when the system refuses.
HICON icon_from_rgba(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t{image.width} * image.height * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {  // RGBA -> BGRA
    out[i] = image.pixels[i + 2];
    out[i + 1] = image.pixels[i + 1];
    out[i + 2] = image.pixels[i];
    out[i + 3] = image.pixels[i + 3];
  }
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

class Win32Backend final : public Backend {
 public:
  Win32Backend() : thread_(GetCurrentThreadId()) {
    if (auto log = os::env_var("VELKO_SCRIPTED_PAGE_LOG"); log && !log->empty()) log_path_ = wide(*log);
  }
  ~Win32Backend() override {
    if (icon_) DestroyIcon(icon_);
  }

  bool on_loop_thread() const override { return GetCurrentThreadId() == thread_; }

  bool post(std::function<void()> task) override {
    {
      std::lock_guard lock(queue_mutex_);
      if (stopped_) return false;
      queue_.push_back(std::move(task));
    }
    // To the thread, not the window: tasks posted before the window exists
    // (or while a dialog's own loop runs) still reach the loop.
    return PostThreadMessageW(thread_, kRunTasks, 0, 0) != 0;
  }

  void navigate(const std::string& label, const std::string& url) override {
    page_.navigate(label, url);
    log("navigate " + url);
  }

  void evaluate(const std::string& label, const std::string& script) override {
    const size_t failures = page_.failure_messages().size();
    page_.evaluate(label, script);
    const auto now = page_.failure_messages();
    if (now.size() > failures) log("failure " + now.back());
  }

  void emit_to_pages(const std::string& name, const std::string& payload_json) override {
    page_.emit_to_pages(name, payload_json);
    log("event " + name + " " + payload_json);
  }

  void* native_window(const std::string& label) override { return label == label_ ? hwnd_ : nullptr; }

  void attach(const std::shared_ptr<AppState>& state) {
    state_ = state;
    page_.attach(state);
  }

  // Creates the window of the first configured window that is created at
  // start (the system has one, "main"), runs the setup hook, sends Ready and
  // runs the message loop until the window is closed.
  void run_loop(const AppHandle& app, const RunCallback& callback);

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void create_window(const WindowSettings& settings, AppState& state);
  void run_tasks();
  void close(const AppHandle& app);
  void deliver(const AppHandle& app, RunEventKind kind) {
    if (callback_ && *callback_) (*callback_)(app, RunEvent{kind});
  }
  void log(const std::string& line) {
    if (log_path_.empty()) return;
    if (FILE* f = _wfopen(log_path_.c_str(), L"ab")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fputc('\n', f);
      std::fclose(f);
    }
  }

  headless::HeadlessBackend page_;
  std::weak_ptr<AppState> state_;
  const DWORD thread_;
  std::wstring log_path_;
  const RunCallback* callback_ = nullptr;
  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  std::string label_;
  SIZE min_outer_{0, 0};
  bool has_min_ = false;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

void Win32Backend::create_window(const WindowSettings& settings, AppState& state) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = window_proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  cls.lpszClassName = kWindowClass;
  RegisterClassExW(&cls);  // fails harmlessly when already registered

  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!settings.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!settings.maximizable) style &= ~WS_MAXIMIZEBOX;
  if (!settings.minimizable) style &= ~WS_MINIMIZEBOX;
  const SIZE outer = outer_size(settings.width, settings.height, style);
  if (settings.min_width || settings.min_height) {
    min_outer_ = outer_size(settings.min_width.value_or(0), settings.min_height.value_or(0), style);
    has_min_ = true;
  }
  label_ = settings.label;
  hwnd_ = CreateWindowExW(0, kWindowClass, wide(settings.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, outer.cx,
                          outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) base::panic("failed to create the window " + settings.label);
  if (state.context.default_window_icon) {
    const RgbaImage& image = *state.context.default_window_icon;
    icon_ = icon_from_rgba(image);
    if (icon_) {
      SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
      SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
      log("icon " + std::to_string(image.width) + "x" + std::to_string(image.height));
    } else {
      log("icon refused by the system");
    }
  } else {
    log("icon none");
  }
  state.add_window(settings.label);
  if (settings.visible) ShowWindow(hwnd_, settings.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void Win32Backend::run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (stopped_ || queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void Win32Backend::close(const AppHandle& app) {
  auto& state = app.state();
  if (state.loop_closed.load()) return;
  deliver(app, RunEventKind::ExitRequested);
  state.remove_window(label_);
  state.loop_closed = true;
  deliver(app, RunEventKind::Exit);
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    stopped_ = true;
    dropped.swap(queue_);  // tasks posted before the close never run
  }
  HWND hwnd = std::exchange(hwnd_, nullptr);
  if (hwnd) DestroyWindow(hwnd);
  PostQuitMessage(0);
}

LRESULT CALLBACK Win32Backend::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    switch (message) {
      case WM_GETMINMAXINFO:
        if (self->has_min_) {
          auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
          info->ptMinTrackSize.x = self->min_outer_.cx;
          info->ptMinTrackSize.y = self->min_outer_.cy;
          return 0;
        }
        break;
      case WM_CLOSE:
        if (auto state = self->state_.lock()) self->close(AppHandle(state));
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Backend::run_loop(const AppHandle& app, const RunCallback& callback) {
  callback_ = &callback;
  auto& state = app.state();
  for (const auto& settings : state.context.config.windows) {
    if (!settings.create) continue;
    create_window(settings, state);
    break;  // one window: the system has no other
  }
  run_setup_hook(app);
  deliver(app, RunEventKind::Ready);
  run_tasks();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == kRunTasks) {
      run_tasks();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  callback_ = nullptr;
}

}  // namespace

base::Result<App> Builder::build(Context context) {
  register_backend_modules();
  auto backend = std::make_unique<Win32Backend>();
  auto* raw = backend.get();
  // The thread's message queue exists from here on, so posts made before
  // the loop runs are kept.
  MSG peek;
  PeekMessageW(&peek, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  auto state = make_app_state(std::move(context), std::move(facilities_), std::move(handler_), std::move(setup_),
                              std::move(backend));
  raw->attach(state);
  return App(std::move(state));
}

void App::run(RunCallback callback) {
  auto& backend = static_cast<Win32Backend&>(*state_->backend);
  backend.run_loop(handle(), callback);
  run_pre_exit_cleanup(handle());
  std::exit(0);
}

}  // namespace fw
