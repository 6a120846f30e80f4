// open_external with a stub xdg-open that records its arguments.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "src/main/external_links.h"
#include "tests/cases/command_cases.h"
#include "tests/integration/files/files_fixture.h"

namespace files_test {
namespace {

class OpenExternal : public FilesWorld {
 protected:
  void SetUp() override {
    FilesWorld::SetUp();
    bin_ = make_dir("bin");
    record_ = root_.path() / "record";
    // Writes argc and each argument on a line of its own, then renames, so
    // the test sees the record whole or not at all.
    write_text(bin_ / "xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$XDG_OPEN_RECORD.part\"\n"
               "mv \"$XDG_OPEN_RECORD.part\" \"$XDG_OPEN_RECORD\"\n");
    fs::permissions(bin_ / "xdg-open", fs::perms(0755));
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
    ::setenv("XDG_OPEN_RECORD", record_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv("XDG_OPEN_RECORD");
  }
  Reply open(const std::string& url) { return call(shell::open_external, "open_external", {{"url", url}}); }
  std::optional<std::string> wait_record() {
    for (int i = 0; i < 100; ++i) {
      if (fs::exists(record_)) return read_text(record_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  fs::path bin_, record_;
  std::string saved_path_;
};

TEST_F(OpenExternal, AcceptedUrlIsPassedUnchangedAsTheOneArgument) {
  const std::string url = "https://WWW.GOV.CN/政策/a%20b?q=1&x=$(id)#frag";
  EXPECT_EQ(open(url), ok_json("null"));
  const auto record = wait_record();
  ASSERT_TRUE(record.has_value()) << "xdg-open was not started";
  EXPECT_EQ(*record, "1\n" + url + "\n");
  // Started detached: no child of ours is left to reap.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(OpenExternal, RefusedUrlsStartNothing) {
  for (const auto& c : command_cases::kUrlRefusalRows) {
    EXPECT_EQ(open(std::string(c.url)), error(std::string(c.answer))) << c.url;
  }
  EXPECT_EQ(call(shell::open_external, "open_external", {{"url", nullptr}}).ok, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(OpenExternal, OnlyPathIsSearchedNeverTheCurrentFolder) {
  const auto empty = make_dir("empty-bin");
  ::setenv("PATH", empty.c_str(), 1);
  const auto cwd = fs::current_path();
  fs::current_path(bin_);  // holds an xdg-open, but is not on PATH
  const Reply r = open("https://www.gov.cn/");
  fs::current_path(cwd);
  EXPECT_EQ(r, error("program not found"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace files_test
