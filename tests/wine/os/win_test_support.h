// Helpers of the Windows tests run under Wine: temporary folders, scoped
// environment variables, and the child mode in which a test binary started
// by a spawn test reports what it was started with.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/os/process.h"

namespace wintest {

// A fresh folder under the Windows temporary folder, removed with everything
// in it at the end; a failed removal fails the running test. Its name holds
// non-ASCII characters, the program's name and a random part: Wine gives
// every program the same pid, so pids cannot keep programs apart.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt removes) a variable for the scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::wstring name, std::optional<std::wstring> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// Removes `path` and everything below it with the system's own calls; links
// (reparse points) are removed, never followed. An entry whose deletion is
// still pending (another handle has it open with delete sharing) is waited
// for up to 10 s. Answers an empty text, or what could not be removed.
// (The C++ library's remove_all is not used: under Wine it has been seen to
// loop for ever on a deleted log file that a just-ended child had open.)
std::string remove_tree(const std::filesystem::path& path);

// A random lower-case hex text of 16 digits (the system's generator).
std::string random_hex();

// Waits at most `limit` for the child to end and answers its exit code. A
// child still running then is ended (exit code 1) and the answer is an
// error naming its pid, the limit and what `state` tells (for example a
// report file's contents so far), so a stall fails the test instead of
// hanging it.
base::Result<int> wait_limited(os::ChildProcess& child, std::chrono::milliseconds limit,
                               const std::function<std::string()>& state = {});
// The state of a child that reports to `report`: the report so far.
std::function<std::string()> report_so_far(const std::filesystem::path& report);
inline constexpr std::chrono::seconds kChildLimit{60};

std::optional<std::wstring> get_env(const std::wstring& name);
std::string narrow(const std::wstring& wide);
std::filesystem::path self_path();
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

// The child mode, chosen by VELKO_CHILD_MODE in the environment:
//   report: writes the facts below to the file named by VELKO_CHILD_REPORT,
//           then "to-stdout" to standard output and "to-stderr" to standard
//           error, and ends with 0;
//   sleep:  sleeps for 60 s;
//   report_then_sleep: reports, then sleeps for 60 s (a service that stays).
// Answers the exit code in child mode, nullopt otherwise.
std::optional<int> run_child_mode();

// A child's report, one "key=value" line per fact: "arg" (each argument
// as the system split the command line, the program first), "cwd",
// "env:NAME" (in the order of the environment block), "stdin" ("eof" when
// the first read finds nothing), "pid", "stdout_type" and "stderr_type" (GetFileType
// of the standard handles: 1 disk, 2 character device), and "probe_handle"
// ("open" or "closed", for the handle value in VELKO_CHILD_PROBE_HANDLE).
using Report = std::multimap<std::string, std::string>;
Report parse_report(const std::string& text);
std::vector<std::string> all_of(const Report& report, const std::string& key);
// The environment names of the report, in block order.
std::vector<std::string> env_names(const std::string& report_text);

}  // namespace wintest
