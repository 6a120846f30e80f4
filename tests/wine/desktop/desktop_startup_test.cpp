// velko_desktop.exe itself under Wine: the start-up outcome table (its
// shared rows from tests/cases/startup_cases.h, which the Linux tier's
// tests/integration/shell iterates too), and the Win32 window (title,
// size, minimum size, icon, closing). Each case lays the program out in a
// fresh folder beside a sidecar\ folder whose node.exe is a copy of this
// test binary in report mode, starts it with the scripted page's log
// (VELKO_SCRIPTED_PAGE_LOG), reads the outcome from that log and the
// report, then closes the window as a user would and waits (with a limit)
// for the program to end with 0. Run by with_display.sh on Xvfb.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf.h"
#include "platform/os/error.h"
#include "platform/os/process.h"
#include "tests/cases/startup_cases.h"
#include "tests/wine/os/win_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using wintest::ScopedEnv;
using wintest::TempDir;

constexpr wchar_t kWindowClass[] = L"VelkoDesktopWindow";
constexpr char kDataFolderName[] = "com.brackenfol.velko.workbench";

fs::path z_path(const char* unix_path) {
  std::string out = "Z:";
  for (const char* p = unix_path; *p; ++p) out += *p == '/' ? '\\' : *p;
  const std::u16string u = base::utf8_to_utf16(out);
  return fs::path(std::wstring(u.begin(), u.end()));
}

std::string text(const fs::path& p) { return wintest::narrow(p.wstring()); }

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

struct FindWindowOf {
  DWORD pid;
  HWND found = nullptr;
};

// The program's top-level window, or nullptr.
HWND window_of(DWORD pid) {
  FindWindowOf search{pid};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<FindWindowOf*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (owner == s->pid && std::wstring(cls) == kWindowClass) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

using startup_cases::Outcome;
using startup_cases::Sidecar;

// One laid-out program: tmp\app\velko_desktop.exe, tmp\app\sidecar\.
class Desktop {
 public:
  Desktop(const TempDir& tmp, Sidecar sidecar) : tmp_(tmp) {
    const char* exe = std::getenv("VELKO_DESKTOP_EXE");
    EXPECT_NE(exe, nullptr) << "run through CMake (VELKO_DESKTOP_EXE)";
    if (!exe) return;
    const fs::path app = tmp.path() / "app";
    fs::create_directories(app / "sidecar");
    fs::copy_file(z_path(exe), app / "velko_desktop.exe");
    if (sidecar != Sidecar::NoLauncher) wintest::write_text(app / "sidecar" / "launcher.mjs", "// not run\n");
    if (sidecar != Sidecar::NoNode) fs::copy_file(wintest::self_path(), app / "sidecar" / "node.exe");
    program_ = app / "velko_desktop.exe";
  }

  ~Desktop() {
    if (child_.valid()) (void)child_.terminate(1);  // a case that failed before closing
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  void start(const wchar_t* node_mode = L"report") {
    ScopedEnv mode(L"VELKO_CHILD_MODE", node_mode);  // for node.exe
    ScopedEnv report(L"VELKO_CHILD_REPORT", report_file().wstring());
    ScopedEnv log(L"VELKO_SCRIPTED_PAGE_LOG", page_log().wstring());
    auto started = os::spawn_process({.program = program_, .working_folder = tmp_.path(),
                                      .console = os::ConsoleWindow::Inherit, .inherit_standard_streams = true});
    ASSERT_TRUE(started.ok()) << started.error().text();
    child_ = std::move(*started);
    ASSERT_TRUE(wait_for([&] { return (window_ = window_of(child_.pid())) != nullptr; }, 30s))
        << "no window after 30 s; page log: " << wintest::read_text(page_log());
  }

  // Closes the window as a user would; the program must end with 0.
  void close() {
    if (!child_.valid()) return;
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    auto code = wintest::wait_limited(child_, 30s, [&] { return "page log: " + wintest::read_text(page_log()); });
    child_ = os::ChildProcess();
    ASSERT_TRUE(code.ok()) << code.error().text();
    EXPECT_EQ(*code, 0);
  }

  fs::path report_file() const { return tmp_.path() / "report.txt"; }
  fs::path page_log() const { return tmp_.path() / "page.log"; }
  std::string log_text() const { return wintest::read_text(page_log()); }
  bool log_has(const std::string& line) const { return log_text().find(line + "\n") != std::string::npos; }
  HWND window() const { return window_; }

 private:
  const TempDir& tmp_;
  fs::path program_;
  os::ChildProcess child_;
  HWND window_ = nullptr;
};

std::string failure_line(const std::string& message) { return "failure " + message; }

// The shared rows where a healthy service already listens on 18787
// (with_display.sh starts it): the program adopts it and the page goes
// there; node.exe is not needed.
TEST(DesktopStartup, AdoptsARunningService) {
  for (const auto& row : startup_cases::kRows) {
    if (!row.service_running) continue;
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.outcome, Outcome::Adopted);
    TempDir tmp;
    Desktop desktop(tmp, row.sidecar);
    desktop.start();
    EXPECT_TRUE(wait_for([&] { return desktop.log_has("navigate " + std::string(startup_cases::kFirstPortUrl)); }, 20s))
        << desktop.log_text();
    EXPECT_EQ(desktop.log_text().find("failure "), std::string::npos) << desktop.log_text();
    EXPECT_FALSE(fs::exists(desktop.report_file()));
    desktop.close();
  }
}

// The rows where nothing listens: what the program starts and what its
// start-up page says. The shared rows run with APPDATA set; where the data
// folder goes without APPDATA is this system's own.
TEST(DesktopStartup, OutcomeTable) {
  struct Case {
    const char* name;
    Sidecar sidecar;
    std::optional<std::wstring> appdata;  // L"roaming": a folder of the case
    Outcome outcome;                      // Spawned: node.exe reports within the wait
  };
  std::vector<Case> cases;
  for (const auto& row : startup_cases::kRows) {
    if (!row.service_running) cases.push_back({row.name, row.sidecar, L"roaming", row.outcome});
  }
  cases.push_back({"APPDATA empty: the data folder is relative to the working folder", Sidecar::Full, L"",
                   Outcome::Spawned});
  cases.push_back({"APPDATA unset: the set-up starts the service in the known folder", Sidecar::Full, std::nullopt,
                   Outcome::Spawned});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::optional<std::wstring> appdata = c.appdata;
    if (appdata && !appdata->empty()) appdata = (tmp.path() / *appdata).wstring();
    ScopedEnv appdata_env(L"APPDATA", appdata);
    Desktop desktop(tmp, c.sidecar);
    desktop.start();
    if (c.outcome == Outcome::Spawned) {
      ASSERT_TRUE(wait_for([&] { return fs::exists(desktop.report_file()); }, 20s)) << desktop.log_text();
      const auto report = wintest::parse_report(wintest::read_text(desktop.report_file()));
      const fs::path sidecar = tmp.path() / "app" / "sidecar";
      EXPECT_EQ(wintest::all_of(report, "arg").back(), text(sidecar / "launcher.mjs"));
      EXPECT_EQ(wintest::all_of(report, "env:PORT"), std::vector<std::string>{"18787"});
      const auto data = wintest::all_of(report, "env:VELKO_DATA_DIR");
      ASSERT_EQ(data.size(), 1u);
      if (appdata && !appdata->empty()) {
        EXPECT_EQ(data[0], text(fs::path(*appdata) / kDataFolderName));
      } else if (appdata) {
        EXPECT_EQ(data[0], kDataFolderName);
      } else {
        EXPECT_TRUE(data[0].ends_with(std::string("\\") + kDataFolderName)) << data[0];
        EXPECT_TRUE(fs::path(data[0]).is_absolute()) << data[0];
      }
    } else if (c.outcome == Outcome::StartFailure) {
      const std::string expected =
          failure_line(std::string(startup_cases::kStartFailurePrefix) + os::os_error_text(ERROR_FILE_NOT_FOUND));
      EXPECT_TRUE(wait_for([&] { return desktop.log_has(expected); }, 20s)) << desktop.log_text();
    } else {
      ASSERT_EQ(c.outcome, Outcome::NothingStarted);
      std::this_thread::sleep_for(3s);
      EXPECT_FALSE(fs::exists(desktop.report_file()));
      EXPECT_EQ(desktop.log_text().find("failure "), std::string::npos) << desktop.log_text();
    }
    desktop.close();
  }
}

// The window: title, client size 1320 × 860, a minimum client size of
// 390 × 640 that a smaller size request cannot undercut, the icon from the
// executable's icon group, and closing ends the program with 0.
TEST(DesktopWindow, TitleSizesAndIcon) {
  TempDir tmp;
  ScopedEnv appdata(L"APPDATA", (tmp.path() / "roaming").wstring());
  Desktop desktop(tmp, Sidecar::NoLauncher);
  desktop.start();
  HWND hwnd = desktop.window();
  ASSERT_NE(hwnd, nullptr);
  wchar_t title[128] = {};
  GetWindowTextW(hwnd, title, 128);
  EXPECT_EQ(wintest::narrow(title), "Tessaly · Marrowin");
  RECT client{};
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right - client.left, 1320);
  EXPECT_EQ(client.bottom - client.top, 860);

  SetWindowPos(hwnd, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(wait_for([&] {
    GetClientRect(hwnd, &client);
    return client.right - client.left != 1320;
  }, 5s));
  EXPECT_EQ(client.right - client.left, 390);
  EXPECT_EQ(client.bottom - client.top, 640);

  // The icon from the executable's icon group at the system's large-icon
  // size, accepted by the system (the program logs it; Wine answers
  // WM_GETICON from another process with nothing, so it is not asked here).
  const int side = GetSystemMetrics(SM_CXICON) > 0 ? GetSystemMetrics(SM_CXICON) : 32;
  EXPECT_TRUE(desktop.log_has("icon " + std::to_string(side) + "x" + std::to_string(side))) << desktop.log_text();
  desktop.close();
}

// Closing the window runs the exit events: the service the program started
// is ended (exit code 1), not left running.
TEST(DesktopWindow, ClosingEndsTheServiceItStarted) {
  TempDir tmp;
  ScopedEnv appdata(L"APPDATA", (tmp.path() / "roaming").wstring());
  Desktop desktop(tmp, Sidecar::Full);
  desktop.start(L"report_then_sleep");
  ASSERT_TRUE(wait_for([&] { return fs::exists(desktop.report_file()); }, 20s)) << desktop.log_text();
  const auto pids = wintest::all_of(wintest::parse_report(wintest::read_text(desktop.report_file())), "pid");
  ASSERT_EQ(pids.size(), 1u);
  HANDLE service = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, std::stoul(pids[0]));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(WaitForSingleObject(service, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the service ended by itself";
  desktop.close();
  EXPECT_EQ(WaitForSingleObject(service, 10000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the service outlived the window";
  DWORD code = 0;
  GetExitCodeProcess(service, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(service);
}

}  // namespace
