// Processes in their Win32 form: command lines, the merged environment
// block, standard streams, inherited handles, termination, PATH lookup.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/os/error.h"
#include "platform/os/log_file.h"
#include "platform/os/process.h"
#include "tests/wine/os/win_test_support.h"

namespace {

namespace fs = std::filesystem;
using wintest::all_of;
using wintest::parse_report;
using wintest::ScopedEnv;
using wintest::TempDir;

struct Spawned {
  std::string text;  // the child's report
  int exit_code = -1;
};

// Runs this binary in report mode with `options` (program filled in here).
Spawned spawn_and_report(os::SpawnOptions options, const TempDir& tmp) {
  const fs::path report = tmp.path() / "report.txt";
  options.program = wintest::self_path();
  options.env_overrides.push_back({"VELKO_CHILD_MODE", "report"});
  options.env_overrides.push_back({"VELKO_CHILD_REPORT", wintest::narrow(report.wstring())});
  auto child = os::spawn_process(options);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error().text());
  Spawned s;
  if (!child.ok()) return s;
  auto code = wintest::wait_limited(*child, wintest::kChildLimit, wintest::report_so_far(report));
  EXPECT_TRUE(code.ok()) << code.error().text();
  s.exit_code = code.ok() ? *code : -1;
  s.text = wintest::read_text(report);
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(SpawnProcess, ArgumentsReachTheChildUnchanged) {
  TempDir tmp;
  const std::vector<std::string> args = {
      "plain",          "with space",       "",
      "quote\"inside",  "trailing\\",       "two\\\\",
      "back\\\"quote",  "tab\there",        "\\\\server\\share\\",
      "\"",             "\xe6\xa1\x88 \xf0\x9f\x98\x80",  "a\\b c\\",
  };
  const Spawned s = spawn_and_report({.args = args}, tmp);
  EXPECT_EQ(s.exit_code, 0);
  const auto seen = all_of(parse_report(s.text), "arg");
  ASSERT_EQ(seen.size(), args.size() + 1) << s.text;
  EXPECT_EQ(seen[0], wintest::narrow(wintest::self_path().wstring()));
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(seen[i + 1], args[i]) << "argument " << i;
}

TEST(SpawnProcess, WorkingFolderStreamsAndLog) {
  struct Case {
    const char* name;
    bool with_log;
    const char* out_type;  // GetFileType: 1 disk, 2 character device (NUL)
  } cases[] = {{"log", true, "1"}, {"no log", false, "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path folder = tmp.path() / L"\u5de5\u4f5c folder";
    fs::create_directories(folder);
    std::optional<os::LogFile> log;
    if (c.with_log) {
      auto opened = os::LogFile::create_truncated(tmp.path() / "server.log");
      ASSERT_TRUE(opened.ok()) << opened.error().text();
      log = std::move(*opened);
    }
    const Spawned s = spawn_and_report({.working_folder = folder, .output = log ? &*log : nullptr}, tmp);
    const auto report = parse_report(s.text);
    EXPECT_EQ(all_of(report, "cwd"), std::vector<std::string>{wintest::narrow(folder.wstring())});
    EXPECT_EQ(all_of(report, "stdin"), std::vector<std::string>{"eof"});
    EXPECT_EQ(all_of(report, "stdout_type"), std::vector<std::string>{c.out_type});
    EXPECT_EQ(all_of(report, "stderr_type"), std::vector<std::string>{c.out_type});
    log.reset();
    if (c.with_log) {
      EXPECT_EQ(wintest::read_text(tmp.path() / "server.log"), "to-stdout\nto-stderr\n");
    }
  }
}

TEST(SpawnProcess, OverridesReplaceVariablesWithoutRegardToCaseAndTheBlockIsSorted) {
  TempDir tmp;
  ScopedEnv lower(L"port", L"1111");
  ScopedEnv mixed(L"Velko_Data_Dir", L"old");
  ScopedEnv keep(L"VELKO_KEEP_ME", L"\u4fdd\u7559");
  const Spawned s = spawn_and_report(
      {.env_overrides = {{"PORT", "18790"}, {"VELKO_DATA_DIR", "C:\\data"}, {"VELKO_NEW", "1"}}}, tmp);
  const auto names = wintest::env_names(s.text);
  const auto report = parse_report(s.text);
  for (const char* name : {"PORT", "VELKO_DATA_DIR"}) {
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [&](const std::string& n) { return upper(n) == name; }), 1)
        << name << " in\n" << s.text;
  }
  EXPECT_EQ(all_of(report, "env:PORT"), std::vector<std::string>{"18790"});
  EXPECT_EQ(all_of(report, "env:VELKO_DATA_DIR"), std::vector<std::string>{"C:\\data"});
  EXPECT_EQ(all_of(report, "env:VELKO_NEW"), std::vector<std::string>{"1"});
  EXPECT_EQ(all_of(report, "env:VELKO_KEEP_ME"), std::vector<std::string>{"\xe4\xbf\x9d\xe7\x95\x99"});
  EXPECT_FALSE(all_of(report, "env:PATH").empty() && all_of(report, "env:Path").empty()) << "PATH was lost";
  // Windows expects the block sorted by name, case ignored. Wine appends
  // variables of its own to every child's block (WINE*, SystemDrive,
  // SystemRoot): they are left out of the check.
  std::vector<std::string> ours;
  for (const auto& n : names) {
    const std::string u = upper(n);
    if (u.rfind("WINE", 0) != 0 && u != "SYSTEMDRIVE" && u != "SYSTEMROOT") ours.push_back(u);
  }
  EXPECT_TRUE(std::is_sorted(ours.begin(), ours.end())) << s.text;
}

TEST(SpawnProcess, OnlyTheStandardStreamsAreInherited) {
  TempDir tmp;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE event = CreateEventW(&inherit, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const Spawned s = spawn_and_report(
      {.env_overrides = {{"VELKO_CHILD_PROBE_HANDLE", std::to_string(reinterpret_cast<uintptr_t>(event))}}}, tmp);
  CloseHandle(event);
  EXPECT_EQ(all_of(parse_report(s.text), "probe_handle"), std::vector<std::string>{"closed"});
}

TEST(SpawnProcess, MissingProgramFailsWithTheSystemTextForErrorTwo) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "sidecar");
  auto child = os::spawn_process({.program = tmp.path() / "sidecar" / "node.exe"});
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().native_code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(child.error().text(), os::os_error_text(ERROR_FILE_NOT_FOUND));
  const std::string tail = " (os error 2)";
  ASSERT_GT(child.error().text().size(), tail.size());
  EXPECT_EQ(child.error().text().substr(child.error().text().size() - tail.size()), tail);
}

TEST(ChildProcess, TerminateEndsTheChildWithTheGivenExitCode) {
  auto child = os::spawn_process({.program = wintest::self_path(), .env_overrides = {{"VELKO_CHILD_MODE", "sleep"}}});
  ASSERT_TRUE(child.ok()) << child.error().text();
  const auto start = std::chrono::steady_clock::now();
  const base::Status stopped = child->terminate(1);
  EXPECT_TRUE(stopped.ok()) << stopped.error().text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  auto code = wintest::wait_limited(*child, wintest::kChildLimit);
  ASSERT_TRUE(code.ok()) << code.error().text();
  EXPECT_EQ(*code, 1);
  // Ending an ended child again does not block (Windows refuses it, Wine
  // lets it pass) and changes nothing.
  (void)child->terminate(7);
  EXPECT_EQ(*child->wait(), 1);
}

TEST(ChildProcess, ReleasingTheHandlesLeavesTheChildRunning) {
  DWORD pid = 0;
  {
    auto child =
        os::spawn_process({.program = wintest::self_path(), .env_overrides = {{"VELKO_CHILD_MODE", "sleep"}}});
    ASSERT_TRUE(child.ok()) << child.error().text();
    pid = child->pid();
  }
  const HANDLE again = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(WaitForSingleObject(again, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child ended with our handles";
  TerminateProcess(again, 1);
  WaitForSingleObject(again, 10000);
  CloseHandle(again);
}

TEST(SpawnProcess, InheritedStandardStreamsAreOurs) {
  TempDir tmp;
  const Spawned s = spawn_and_report({.inherit_standard_streams = true}, tmp);
  const auto report = parse_report(s.text);
  EXPECT_EQ(all_of(report, "stdout_type"),
            std::vector<std::string>{std::to_string(GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)))});
  EXPECT_EQ(all_of(report, "stderr_type"),
            std::vector<std::string>{std::to_string(GetFileType(GetStdHandle(STD_ERROR_HANDLE)))});
}

TEST(SpawnDetached, ChildRunsOnItsOwn) {
  TempDir tmp;
  const fs::path report = tmp.path() / "report.txt";
  const base::Status s = os::spawn_detached({.program = wintest::self_path(),
                                             .env_overrides = {{"VELKO_CHILD_MODE", "report"},
                                                               {"VELKO_CHILD_REPORT", wintest::narrow(report.wstring())}}});
  ASSERT_TRUE(s.ok()) << s.error().text();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) Sleep(20);
  EXPECT_TRUE(fs::exists(report));
  Sleep(200);  // lets the child end before the folder is removed
}

TEST(CurrentProcess, ExecutablePathAndId) {
  auto path = os::current_executable_path();
  ASSERT_TRUE(path.ok()) << path.error().text();
  EXPECT_EQ(*path, wintest::self_path());
  EXPECT_TRUE(path->is_absolute());
  EXPECT_TRUE(fs::is_regular_file(*path));
  EXPECT_EQ(os::current_process_id(), GetCurrentProcessId());
}

TEST(FindProgramInPath, BareNamesGetExeAndOnlyAbsoluteFoldersAreSearched) {
  TempDir tmp;
  const fs::path first = tmp.path() / "first";
  const fs::path second = tmp.path() / L"second \u6587";
  fs::create_directories(first / "prog.exe");  // a folder, not a program
  fs::create_directories(second);
  wintest::write_text(second / "prog.exe", "MZ");
  wintest::write_text(second / "tool.cmd", "@echo off");
  ScopedEnv path(L"PATH", L"relative;;" + first.wstring() + L";\"" + second.wstring() + L"\"");
  struct Case {
    std::string name;
    std::optional<fs::path> found;
  } cases[] = {
      {"prog", second / "prog.exe"},
      {"prog.exe", second / "prog.exe"},
      {"tool.cmd", second / "tool.cmd"},
      {"tool", std::nullopt},  // PATHEXT is not consulted
      {"missing", std::nullopt},
      {"second\\prog", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os::find_program_in_path(c.name), c.found) << c.name;
}

}  // namespace
