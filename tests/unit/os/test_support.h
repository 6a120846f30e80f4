// Helpers of the platform/os tests: temporary folders, children that are
// killed when the test ends, environment variables restored afterwards.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace ostest {

// The test binary's own path, for re-running it as a child ("--child-...").
const std::filesystem::path& self_path();

using test_support::TempDir;
using test_support::ScopedEnv;

// Kills (SIGKILL) and reaps every pid handed to it that still runs.
class ChildKiller {
 public:
  ChildKiller() = default;
  ~ChildKiller();
  ChildKiller(const ChildKiller&) = delete;
  ChildKiller& operator=(const ChildKiller&) = delete;
  void own(pid_t pid) { pids_.push_back(pid); }

 private:
  std::vector<pid_t> pids_;
};

std::string read_text(const std::filesystem::path& path);

// Waits up to `seconds` for `path` to exist; true when it does.
bool wait_for_file(const std::filesystem::path& path, double seconds = 10);

}  // namespace ostest
