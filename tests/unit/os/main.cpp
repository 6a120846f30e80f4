// The unit tests of platform/os. Run with "--child-..." the binary acts as
// the child process of the spawn tests instead (no outside programs needed).
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/unit/os/test_support.h"

extern char** environ;

namespace ostest {
namespace {
std::filesystem::path g_self;

std::string link_target(const std::string& link) {
  char buf[4096];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n < 0 ? std::string("?") : std::string(buf, static_cast<size_t>(n));
}

// Writes what the child sees to the file named by VELKO_CHILD_REPORT:
// one "key=value" line per fact.
int child_report(int argc, char** argv) {
  std::ostringstream out;
  for (int i = 0; i < argc; ++i) out << "arg=" << argv[i] << "\n";
  char cwd[4096];
  out << "cwd=" << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
  out << "pid=" << ::getpid() << "\n";
  out << "ppid=" << ::getppid() << "\n";
  out << "sid=" << ::getsid(0) << "\n";
  for (char** e = environ; *e; ++e) out << "env:" << *e << "\n";
  DIR* dir = ::opendir("/proc/self/fd");
  const int own = ::dirfd(dir);
  while (dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.' || std::atoi(d->d_name) == own) continue;
    out << "fd" << d->d_name << "=" << link_target(std::string("/proc/self/fd/") + d->d_name) << "\n";
  }
  ::closedir(dir);
  std::fputs("to-stdout\n", stdout);
  std::fflush(stdout);
  std::fputs("to-stderr\n", stderr);
  const char* report = std::getenv("VELKO_CHILD_REPORT");
  if (report == nullptr) return 2;
  // Written to a side name and renamed, so a waiting test never reads half.
  const std::string part = std::string(report) + ".part";
  std::ofstream(part) << out.str();
  return std::rename(part.c_str(), report) == 0 ? 0 : 3;
}

int run_child_mode(int argc, char** argv) {
  const std::string mode = argv[1];
  if (mode == "--child-report") return child_report(argc, argv);
  if (mode == "--child-sleep") {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (mode == "--child-exit") return argc > 2 ? std::atoi(argv[2]) : 0;
  return 99;
}
}  // namespace

const std::filesystem::path& self_path() { return g_self; }

ChildKiller::~ChildKiller() {
  for (pid_t pid : pids_) {
    if (::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
  }
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool wait_for_file(const std::filesystem::path& path, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(path);
}

}  // namespace ostest

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--child-", 8) == 0) return ostest::run_child_mode(argc, argv);
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  ostest::g_self = std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
