// The setup hook, the service watch and the stop on exit, on the headless
// backend with real node services on the service ports.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "config/app_context.h"
#include "platform/framework/headless/headless.h"
#include "platform/os/error.h"
#include "platform/os/loopback.h"
#include "platform/os/process.h"
#include "src/main/app.h"
#include "src/main/early_service.h"
#include "src/main/health_probe.h"
#include "src/main/service_constants.h"
#include "src/main/service_messages.h"
#include "src/main/service_watch.h"
#include "tests/cases/startup_cases.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kFirst = shell::SERVICE_PORT_FIRST;

using TempFolder = test_support::TempDir;

// A program folder with sidecar/launcher.mjs and, unless told otherwise, a
// sidecar/node that is the system's node.
fs::path make_program_folder(const fs::path& root, bool with_node = true) {
  const fs::path sidecar = root / "sidecar";
  fs::create_directories(sidecar);
  fs::copy_file(VELKO_TEST_LAUNCHER, sidecar / "launcher.mjs");
  if (with_node) fs::create_symlink(VELKO_TEST_NODE, sidecar / "node");
  return root;
}

bool process_alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// The pid a fixture service wrote into its data folder (waits for it).
pid_t service_pid(const fs::path& data_folder) {
  const fs::path file = data_folder / "service.pid";
  for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(50ms);
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

bool wait_healthy(uint16_t port, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (shell::probe_local_service(port)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// A fixture service that the test starts by hand; ended with the test.
class HandStartedService {
 public:
  HandStartedService(uint16_t port, const fs::path& data_folder, const char* mode = "healthy") {
    os::SpawnOptions options;
    options.program = VELKO_TEST_NODE;
    options.args = {VELKO_TEST_LAUNCHER};
    options.env_overrides = {{"PORT", std::to_string(port)},
                             {"VELKO_DATA_DIR", data_folder.string()},
                             {"VELKO_TEST_SERVICE_MODE", mode}};
    auto child = os::spawn_process(options);
    if (!child) {
      ADD_FAILURE() << "cannot start node: " << child.error().text();
      return;
    }
    child_ = std::move(child).value();
  }
  ~HandStartedService() {
    if (child_.valid()) (void)child_.terminate(1);
  }
  pid_t pid() const { return static_cast<pid_t>(child_.pid()); }

 private:
  os::ChildProcess child_;
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Something foreign on the range would make every outcome meaningless.
    for (uint32_t p = kFirst; p <= shell::SERVICE_PORT_LAST; ++p) {
      ASSERT_TRUE(os::can_bind_loopback(static_cast<uint16_t>(p)))
          << "port " << p << " of the service range is held by another program; "
          << "free 18787-18886 (and run under flock /tmp/velko-ports.lock)";
    }
    setenv("VELKO_TEST_SERVICE_MODE", "healthy", 1);
    shell::set_watch_timing_for_testing({1500ms, 100ms});
    (void)shell::take_early_service();
  }
  void TearDown() override {
    app_.reset();
    (void)shell::take_early_service();
    shell::set_watch_timing_for_testing({shell::SERVICE_WAIT_LIMIT, shell::SERVICE_POLL_INTERVAL});
  }

  // Starts the application as start_app builds it, with the exit callback.
  fw::headless::TestApp& start(std::optional<fs::path> program_folder, std::optional<fs::path> data_folder) {
    fw::headless::Options options;
    options.program_folder = std::move(program_folder);
    options.data_folder = std::move(data_folder);
    app_ = fw::headless::TestApp::start(shell::app_builder(),
                                        shell::build_context_on_config_thread(config::embedded_assets()),
                                        shell::stop_local_service_on_exit, options);
    return *app_;
  }

  bool wait_for_navigation(std::chrono::milliseconds limit) {
    return app_->wait_until([&] { return !app_->navigations().empty(); }, limit);
  }
  bool wait_for_failure(std::chrono::milliseconds limit) {
    return app_->wait_until([&] { return !app_->failure_messages().empty(); }, limit);
  }
  // Nothing reaches the page for longer than the shortened wait limit.
  void expect_page_untouched_for(std::chrono::milliseconds span) {
    std::this_thread::sleep_for(span);
    EXPECT_TRUE(app_->navigations().empty());
    EXPECT_TRUE(app_->evaluated_scripts().empty());
  }

  TempFolder temp_;
  std::unique_ptr<fw::headless::TestApp> app_;
};

TEST_F(Startup, UnresolvableProgramFolderLeavesTheStartupPage) {
  auto& app = start(fs::path(), temp_.path() / "data");
  expect_page_untouched_for(2500ms);
  EXPECT_EQ(fw::managed_state<shell::LocalServiceChild>(app.handle()), nullptr);
}

TEST_F(Startup, NoLauncherAndNothingOnTheFirstPortReportsThatPort) {
  auto& app = start(temp_.path(), temp_.path() / "data");
  ASSERT_TRUE(wait_for_failure(5s));
  EXPECT_EQ(app.failure_messages(), (std::vector<std::string>{"等待本机服务超过 90 秒（端口 18787）"}));
  EXPECT_TRUE(app.navigations().empty());
}

TEST_F(Startup, NoLauncherThenAServiceStartedByHandOnTheFirstPort) {
  shell::set_watch_timing_for_testing({20s, 100ms});
  auto& app = start(temp_.path(), temp_.path() / "data");
  std::this_thread::sleep_for(500ms);  // the watch is polling by now
  fs::create_directories(temp_.path() / "hand");
  HandStartedService service(kFirst, temp_.path() / "hand");
  ASSERT_TRUE(wait_for_navigation(15s));
  EXPECT_EQ(app.navigations(), (std::vector<std::string>{"http://127.0.0.1:18787/"}));
  EXPECT_TRUE(app.failure_messages().empty());
}

TEST_F(Startup, UnresolvableDataFolderReportsTheFrameworkTextAtOnce) {
  auto& app = start(make_program_folder(temp_.path()), fs::path());
  auto expected = fw::application_data_folder(app.handle());
  ASSERT_FALSE(expected.ok());
  ASSERT_TRUE(wait_for_failure(1000ms));
  EXPECT_EQ(app.failure_messages(), (std::vector<std::string>{expected.error().text()}));
}

// The outcome rows shared with the Wine tier, each in a fresh program
// folder and application.
TEST_F(Startup, SharedOutcomeRows) {
  using startup_cases::Outcome;
  using startup_cases::Sidecar;
  const std::string first_url(startup_cases::kFirstPortUrl);
  int index = 0;
  for (const auto& row : startup_cases::kRows) {
    SCOPED_TRACE(row.name);
    (void)shell::take_early_service();
    const fs::path root = temp_.path() / ("row" + std::to_string(index++));
    fs::create_directories(root);
    make_program_folder(root, row.sidecar != Sidecar::NoNode);
    if (row.sidecar == Sidecar::NoLauncher) fs::remove(root / "sidecar" / "launcher.mjs");
    std::optional<HandStartedService> running;
    if (row.service_running) {
      fs::create_directories(root / "hand");
      running.emplace(kFirst, root / "hand");
      ASSERT_TRUE(wait_healthy(kFirst, 5s));
    }
    auto& app = start(root, root / "data");
    switch (row.outcome) {
      case Outcome::Adopted:
        ASSERT_TRUE(wait_for_navigation(5s));
        EXPECT_EQ(app.navigations(), (std::vector<std::string>{first_url}));
        EXPECT_TRUE(app.failure_messages().empty());
        EXPECT_EQ(fw::managed_state<shell::LocalServiceChild>(app.handle()), nullptr);
        break;
      case Outcome::Spawned:
        ASSERT_TRUE(wait_for_navigation(10s));
        EXPECT_EQ(app.navigations(), (std::vector<std::string>{first_url}));
        EXPECT_TRUE(process_alive(service_pid(root / "data")));
        EXPECT_NE(fw::managed_state<shell::LocalServiceChild>(app.handle()), nullptr);
        break;
      case Outcome::StartFailure:
        ASSERT_TRUE(wait_for_failure(1000ms));
        EXPECT_EQ(app.failure_messages(),
                  (std::vector<std::string>{std::string(startup_cases::kStartFailurePrefix) + os::os_error_text(ENOENT)}));
        EXPECT_EQ(fw::managed_state<shell::LocalServiceChild>(app.handle()), nullptr);
        EXPECT_EQ(app.evaluated_scripts().size(), 1u);
        break;
      case Outcome::NothingStarted:
        // Here the shortened watch gives up on the first port.
        ASSERT_TRUE(wait_for_failure(5s));
        EXPECT_EQ(app.failure_messages(), (std::vector<std::string>{"等待本机服务超过 90 秒（端口 18787）"}));
        EXPECT_TRUE(app.navigations().empty());
        EXPECT_EQ(fw::managed_state<shell::LocalServiceChild>(app.handle()), nullptr);
        EXPECT_FALSE(fs::exists(root / "data" / "server.log"));
        break;
    }
    app.close_window();
    app_.reset();
    running.reset();
    for (int i = 0; i < 100 && shell::probe_local_service(kFirst); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(shell::probe_local_service(kFirst)) << "the row left a service on the first port";
  }
}

TEST_F(Startup, AdoptedServiceNeverHealthyReportsItsPort) {
  shell::store_early_service(shell::EarlyAdopted{18790});
  auto& app = start(make_program_folder(temp_.path()), temp_.path() / "data");
  ASSERT_TRUE(wait_for_failure(5s));
  EXPECT_EQ(app.failure_messages(), (std::vector<std::string>{"等待本机服务超过 90 秒（端口 18790）"}));
  EXPECT_FALSE(fs::exists(temp_.path() / "data" / "server.log")) << "the hook started nothing";
}

TEST_F(Startup, EarlyStartedServiceNeverHealthyReportsItsPortAndIsEndedAtExit) {
  setenv("VELKO_TEST_SERVICE_MODE", "unhealthy", 1);
  setenv("XDG_DATA_HOME", (temp_.path() / "xdg").c_str(), 1);
  const fs::path early_data = temp_.path() / "xdg" / config::kBundleIdentifier;
  const fs::path program = make_program_folder(temp_.path());
  shell::start_service_early_at(program);
  const pid_t pid = service_pid(early_data);
  ASSERT_TRUE(process_alive(pid));

  auto& app = start(program, temp_.path() / "data");
  ASSERT_TRUE(wait_for_failure(6s));
  EXPECT_EQ(app.failure_messages(), (std::vector<std::string>{"等待本机服务超过 90 秒（端口 18787）"}));
  ASSERT_NE(fw::managed_state<shell::LocalServiceChild>(app.handle()), nullptr);
  app.close_window();
  EXPECT_FALSE(process_alive(pid)) << "the early-started service outlived the shell";
}

TEST_F(Startup, ServiceStartedByTheHookNeverHealthyReportsTheLogPath) {
  setenv("VELKO_TEST_SERVICE_MODE", "unhealthy", 1);
  const fs::path data = temp_.path() / "data";
  auto& app = start(make_program_folder(temp_.path()), data);
  ASSERT_TRUE(wait_for_failure(6s));
  EXPECT_EQ(app.failure_messages(), (std::vector<std::string>{"等待超过 90 秒。日志：" + (data / "server.log").string()}));
}

TEST_F(Startup, ServiceStartedByTheHookIsNavigatedToAndEndedAtExit) {
  const fs::path data = temp_.path() / "data";
  auto& app = start(make_program_folder(temp_.path()), data);
  ASSERT_TRUE(wait_for_navigation(10s));
  EXPECT_EQ(app.navigations(), (std::vector<std::string>{"http://127.0.0.1:18787/"}));
  const pid_t pid = service_pid(data);
  ASSERT_TRUE(process_alive(pid));
  app.close_window();
  EXPECT_FALSE(process_alive(pid)) << "the started service outlived the shell";
  EXPECT_FALSE(shell::probe_local_service(kFirst));
}

TEST_F(Startup, OnlyTheExitEventEndsTheService) {
  const fs::path data = temp_.path() / "data";
  auto& app = start(make_program_folder(temp_.path()), data);
  const pid_t pid = service_pid(data);
  ASSERT_TRUE(process_alive(pid));
  for (auto kind : {fw::RunEventKind::Ready, fw::RunEventKind::ExitRequested}) {
    shell::stop_local_service_on_exit(app.handle(), fw::RunEvent{kind});
  }
  EXPECT_TRUE(process_alive(pid));
  shell::stop_local_service_on_exit(app.handle(), fw::RunEvent{fw::RunEventKind::Exit});
  EXPECT_FALSE(process_alive(pid));
  // A second exit event (the loop's own, at close) finds the record empty.
  app.close_window();
}

TEST_F(Startup, ServiceThatEndedByItselfIsPassedOverAtExit) {
  const fs::path data = temp_.path() / "data";
  auto& app = start(make_program_folder(temp_.path()), data);
  const pid_t pid = service_pid(data);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(app.wait_until([&] { return !shell::probe_local_service(kFirst); }, 5s));
  app.close_window();
  EXPECT_EQ(app.run_events().back(), fw::RunEventKind::Exit);
}

TEST_F(Startup, PoisonedRecordIsPassedOverAtExit) {
  const fs::path data = temp_.path() / "data";
  auto& app = start(make_program_folder(temp_.path()), data);
  const pid_t pid = service_pid(data);
  auto record = fw::managed_state<shell::LocalServiceChild>(app.handle());
  ASSERT_NE(record, nullptr);
  try {
    auto guard = record->lock();
    throw std::runtime_error("a holder that failed");
  } catch (const std::runtime_error&) {
  }
  app.close_window();
  EXPECT_TRUE(process_alive(pid)) << "a poisoned record is left alone";
  // Gone before the next test looks at the port range: a kill is only sent,
  // the child is ours to reap.
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(Startup, AdoptedServiceIsNavigatedToAndKeepsRunningAfterExit) {
  fs::create_directories(temp_.path() / "hand");
  HandStartedService service(18790, temp_.path() / "hand");
  ASSERT_TRUE(wait_healthy(18790, 5s));
  auto& app = start(make_program_folder(temp_.path()), temp_.path() / "data");
  ASSERT_TRUE(wait_for_navigation(5s));
  EXPECT_EQ(app.navigations(), (std::vector<std::string>{"http://127.0.0.1:18790/"}));
  EXPECT_EQ(fw::managed_state<shell::LocalServiceChild>(app.handle()), nullptr) << "an adopted service is never kept";
  app.close_window();
  EXPECT_TRUE(process_alive(service.pid()));
  EXPECT_TRUE(shell::probe_local_service(18790));
}

TEST_F(Startup, NothingStoredMeansNothingAtExit) {
  auto& app = start(make_program_folder(temp_.path(), /*with_node=*/false), temp_.path() / "data");
  ASSERT_TRUE(wait_for_failure(1000ms));
  app.close_window();
  EXPECT_EQ(app.run_events().back(), fw::RunEventKind::Exit);
}

TEST_F(Startup, WindowGoneMeansNothingIsShown) {
  auto& app = start(temp_.path(), temp_.path() / "data");
  app.destroy_window_silently();
  expect_page_untouched_for(2500ms);
}

TEST_F(Startup, MessageWithQuotesBackslashesAndLineBreaksArrivesIntact) {
  setenv("VELKO_TEST_SERVICE_MODE", "unhealthy", 1);
  const fs::path data = temp_.path() / "da\"ta \\ with\nline\r\nbreaks\t和中文";
  fs::create_directories(data);
  auto& app = start(make_program_folder(temp_.path()), data);
  ASSERT_TRUE(wait_for_failure(6s));
  ASSERT_EQ(app.failure_messages().size(), 1u);
  EXPECT_EQ(app.failure_messages()[0], "等待超过 90 秒。日志：" + (data / "server.log").string());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Never the real HOME or data folder.
  char home_pattern[] = "/tmp/velko-shell-home-XXXXXX";
  if (!mkdtemp(home_pattern)) return 2;
  setenv("HOME", home_pattern, 1);
  setenv("XDG_DATA_HOME", (fs::path(home_pattern) / "share").c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove_all(home_pattern, ignored);
  return rc;
}
