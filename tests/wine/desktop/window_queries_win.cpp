// The window module's queries through the command path against the real
// Win32 window, under Wine on Xvfb: the shell's own context and window
// settings, page calls from the local page handed to the bridge on the
// window's thread. Checks the client size 1320 × 860, the frame around it,
// the title, and that after a size request below the minimum the queries
// answer 390 × 640. Prints one line per failed check; ends with 0 when all
// held, 1 otherwise, and 2 when a call never settled.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "platform/framework/app.h"
#include "platform/framework/shared/bridge.h"

namespace {

using nlohmann::json;

int failures = 0;

void check(bool held, const std::string& what) {
  if (held) return;
  ++failures;
  std::printf("FAILED %s\n", what.c_str());
  std::fflush(stdout);
}

// The answer of one page call; the bridge answers the window module's
// queries on this thread, before deliver_call returns.
std::optional<json> query(const fw::AppHandle& app, const std::string& command) {
  std::optional<json> answer;
  const auto source = fw::bridge::call_source("main", "main", "app://localhost/index.html");
  fw::bridge::deliver_call(app, source, "window|" + command, "{}", [&](fw::bridge::Reply reply) {
    if (reply.ok()) {
      answer = json::parse(reply.json_text());
    } else {
      answer = json{{"error", reply.text}};
    }
  });
  if (!answer) {
    std::printf("FAILED window|%s never settled on the window's thread\n", command.c_str());
    std::fflush(stdout);
    std::exit(2);
  }
  return answer;
}

void expect(const fw::AppHandle& app, const std::string& command, const json& want) {
  const auto got = query(app, command);
  check(*got == want, "window|" + command + ": " + got->dump() + " is not " + want.dump());
}

void run_checks(const fw::AppHandle& app) {
  HWND hwnd = FindWindowW(L"VelkoDesktopWindow", nullptr);
  check(hwnd != nullptr, "the window exists");
  if (!hwnd) return;
  expect(app, "inner_size", {{"width", 1320}, {"height", 860}});
  expect(app, "title", "Tessaly · Marrowin");
  expect(app, "scale_factor", 1.0);

  // The frame: the outer size and position are the window rectangle, the
  // inner position is the client area's top-left corner on the screen.
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  expect(app, "outer_size", {{"width", outer.right - outer.left}, {"height", outer.bottom - outer.top}});
  expect(app, "outer_position", {{"x", outer.left}, {"y", outer.top}});
  expect(app, "inner_position", {{"x", origin.x}, {"y", origin.y}});
  check(outer.right - outer.left > 1320, "the outer width holds a frame");

  // Moved by the system: the queries follow the window, not the settings.
  SetWindowPos(hwnd, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  GetWindowRect(hwnd, &outer);
  expect(app, "outer_position", {{"x", outer.left}, {"y", outer.top}});

  // A size below the minimum is held at the minimum client size.
  SetWindowPos(hwnd, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  expect(app, "inner_size", {{"width", 390}, {"height", 640}});
  expect(app, "is_maximized", false);
  expect(app, "internal_toggle_maximize", nullptr);
  expect(app, "is_maximized", true);
}

}  // namespace

int main() {
  auto built = fw::Builder()
                   .setup([](fw::AppHandle& app) {
                     // After the set-up: the window is shown and its loop runs.
                     (void)fw::send_to_event_loop(app, [app] {
                       run_checks(app);
                       if (HWND hwnd = FindWindowW(L"VelkoDesktopWindow", nullptr)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
                     });
                     return base::Status{};
                   })
                   .build(config::build_app_context(config::embedded_assets()));
  if (!built) {
    std::printf("FAILED the application was not built: %s\n", built.error().text().c_str());
    return 1;
  }
  built->run([](const fw::AppHandle&, const fw::RunEvent& event) {
    if (event.kind == fw::RunEventKind::Exit) {
      std::printf(failures ? "%d check(s) failed\n" : "all checks held\n", failures);
      std::fflush(stdout);
      if (failures) std::exit(1);
    }
  });
  return 0;
}
