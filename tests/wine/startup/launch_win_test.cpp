// The service launch and the early start in the Windows build, under Wine:
// sidecar\node.exe is a copy of this test binary, which reports what it was
// started with. Binds ports of the shared service range: run under
// `flock /tmp/velko-ports.lock`.
#include <windows.h>

#include <gtest/gtest.h>

#include <variant>

#include "platform/os/error.h"
#include "platform/os/loopback.h"
#include "src/main/early_service.h"
#include "src/main/local_service.h"
#include "src/main/service_constants.h"
#include "tests/wine/os/win_test_support.h"

namespace {

namespace fs = std::filesystem;
using wintest::all_of;
using wintest::parse_report;
using wintest::ScopedEnv;
using wintest::TempDir;

// Empty when every port of the range can be bound, else names the first held.
std::string foreign_holder_of_range() {
  for (uint32_t p = shell::SERVICE_PORT_FIRST; p <= shell::SERVICE_PORT_LAST; ++p) {
    if (!os::can_bind_loopback(static_cast<uint16_t>(p))) {
      return "port " + std::to_string(p) + " of the service range is held by another program";
    }
  }
  return {};
}

#define REQUIRE_SERVICE_RANGE_FREE()                  \
  do {                                                \
    const std::string held_ = foreign_holder_of_range(); \
    ASSERT_TRUE(held_.empty()) << held_;              \
  } while (0)

// sidecar\ with launcher.mjs and, unless told otherwise, node.exe.
fs::path make_service_folder(const fs::path& parent, bool with_node = true) {
  const fs::path folder = parent / L"sidecar \u670d\u52a1";
  fs::create_directories(folder);
  wintest::write_text(folder / "launcher.mjs", "// not run\n");
  if (with_node) fs::copy_file(wintest::self_path(), folder / "node.exe");
  return folder;
}

fs::path extended(const fs::path& p) { return fs::path(L"\\\\?\\" + p.wstring()); }

std::string text(const fs::path& p) { return wintest::narrow(p.wstring()); }

TEST(SpawnLocalService, ChildGetsLauncherFolderEnvironmentAndLog) {
  REQUIRE_SERVICE_RANGE_FREE();
  struct Case {
    const char* name;
    bool prefixed;
    bool earlier_log;  // else the data folder and its parent are made
  } cases[] = {
      {"plain folders, new data folder", false, false},
      {"\\\\?\\ folders, an earlier log", true, true},
      {"\\\\?\\ folders, new data folder", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool prefixed = c.prefixed;
    TempDir tmp;
    const fs::path service = make_service_folder(tmp.path());
    const fs::path data = tmp.path() / "data" / L"\u6570\u636e";
    if (c.earlier_log) {  // emptied by the start
      fs::create_directories(data);
      wintest::write_text(data / "server.log", "an earlier run\n");
    }
    const fs::path report_file = tmp.path() / "report.txt";
    ScopedEnv mode(L"VELKO_CHILD_MODE", L"report");
    ScopedEnv report_to(L"VELKO_CHILD_REPORT", report_file.wstring());
    ScopedEnv lower_port(L"port", L"1");

    const fs::path service_arg = prefixed ? extended(service) : service;
    auto started = shell::spawn_local_service(service_arg, prefixed ? extended(data) : data);
    ASSERT_TRUE(started.ok()) << started.error().text();
    EXPECT_EQ(started->second, shell::SERVICE_PORT_FIRST);
    auto code = wintest::wait_limited(started->first.process(), wintest::kChildLimit,
                                      wintest::report_so_far(report_file));
    ASSERT_TRUE(code.ok()) << code.error().text();
    EXPECT_EQ(*code, 0);

    const auto report = parse_report(wintest::read_text(report_file));
    // The program keeps the prefix; what the service reads has none.
    EXPECT_EQ(all_of(report, "arg"),
              (std::vector<std::string>{text(service_arg / "node.exe"), text(service / "launcher.mjs")}));
    EXPECT_EQ(all_of(report, "cwd"), std::vector<std::string>{text(service)});
    EXPECT_EQ(all_of(report, "env:VELKO_DATA_DIR"), std::vector<std::string>{text(data)});
    EXPECT_EQ(all_of(report, "env:VELKO_PARENT_PID"), std::vector<std::string>{std::to_string(GetCurrentProcessId())});
    EXPECT_EQ(all_of(report, "env:PORT"), std::vector<std::string>{"18787"});
    EXPECT_TRUE(all_of(report, "env:port").empty());
    EXPECT_EQ(all_of(report, "env:NODE_SKIP_PLATFORM_CHECK"), std::vector<std::string>{"1"});
    EXPECT_EQ(all_of(report, "stdin"), std::vector<std::string>{"eof"});
    EXPECT_EQ(wintest::read_text(data / "server.log"), "to-stdout\nto-stderr\n");
  }
}

TEST(SpawnLocalService, MissingNodeExeIsTheSystemTextForErrorTwoAndTheLogIsEmptied) {
  TempDir tmp;
  const fs::path service = make_service_folder(tmp.path(), /*with_node=*/false);
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  wintest::write_text(data / "server.log", "an earlier run\n");
  auto started = shell::spawn_local_service(service, data);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text(), os::os_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(fs::file_size(data / "server.log"), 0u);
}

TEST(SpawnLocalService, ADataFolderThatCannotBeMadeCostsOnlyTheLog) {
  TempDir tmp;
  const fs::path service = make_service_folder(tmp.path());
  wintest::write_text(tmp.path() / "a file", "x");
  const fs::path report_file = tmp.path() / "report.txt";
  ScopedEnv mode(L"VELKO_CHILD_MODE", L"report");
  ScopedEnv report_to(L"VELKO_CHILD_REPORT", report_file.wstring());
  auto started = shell::spawn_local_service(service, tmp.path() / "a file" / "data");
  ASSERT_TRUE(started.ok()) << started.error().text();
  auto code = wintest::wait_limited(started->first.process(), wintest::kChildLimit,
                                    wintest::report_so_far(report_file));
  ASSERT_TRUE(code.ok()) << code.error().text();
  EXPECT_EQ(*code, 0);
  const auto report = parse_report(wintest::read_text(report_file));
  EXPECT_EQ(all_of(report, "stdout_type"), std::vector<std::string>{"2"});  // the null device
}

TEST(ServiceChild, TerminationEndsTheServiceWithExitCodeOne) {
  TempDir tmp;
  const fs::path service = make_service_folder(tmp.path());
  ScopedEnv mode(L"VELKO_CHILD_MODE", L"sleep");
  auto started = shell::spawn_local_service(service, tmp.path() / "data");
  ASSERT_TRUE(started.ok()) << started.error().text();
  EXPECT_TRUE(started->first.terminate_service().ok());
  auto code = wintest::wait_limited(started->first.process(), wintest::kChildLimit);
  ASSERT_TRUE(code.ok()) << code.error().text();
  EXPECT_EQ(*code, 1);
}

TEST(StartServiceEarly, DataFolderFollowsAppData) {
  REQUIRE_SERVICE_RANGE_FREE();
  struct Case {
    const char* name;
    std::optional<std::wstring> appdata;  // relative to the temporary folder
    bool spawned;
  } cases[] = {
      {"APPDATA set", L"roaming", true},
      {"APPDATA empty: a folder relative to the working folder", L"", true},
      {"APPDATA unset", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path app = tmp.path() / "app";
    make_service_folder(app);
    fs::rename(app / L"sidecar \u670d\u52a1", app / "sidecar");
    const fs::path report_file = tmp.path() / "report.txt";
    std::optional<std::wstring> appdata;
    if (c.appdata) appdata = c.appdata->empty() ? L"" : (tmp.path() / *c.appdata).wstring();
    ScopedEnv appdata_env(L"APPDATA", appdata);
    ScopedEnv mode(L"VELKO_CHILD_MODE", L"report");
    ScopedEnv report_to(L"VELKO_CHILD_REPORT", report_file.wstring());
    const fs::path old_cwd = fs::current_path();
    fs::current_path(tmp.path());

    shell::start_service_early_at(app);
    shell::EarlyService taken = shell::take_early_service();
    fs::current_path(old_cwd);

    auto* spawned = std::get_if<shell::EarlySpawned>(&taken);
    ASSERT_EQ(spawned != nullptr, c.spawned);
    if (!spawned) continue;
    EXPECT_EQ(spawned->port, shell::SERVICE_PORT_FIRST);
    auto code = wintest::wait_limited(spawned->child.process(), wintest::kChildLimit,
                                      wintest::report_so_far(report_file));
    ASSERT_TRUE(code.ok()) << code.error().text();
    EXPECT_EQ(*code, 0);
    const fs::path base = c.appdata->empty() ? fs::path(L"") : fs::path(*appdata);
    const fs::path data = base / "com.brackenfol.velko.workbench";
    EXPECT_EQ(all_of(parse_report(wintest::read_text(report_file)), "env:VELKO_DATA_DIR"),
              std::vector<std::string>{text(data)});
    EXPECT_EQ(wintest::read_text(tmp.path() / data / "server.log"), "to-stdout\nto-stderr\n");
  }
}

}  // namespace
