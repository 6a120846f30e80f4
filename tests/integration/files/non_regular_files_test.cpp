// FIFOs and links to them in and around granted folders: no command may
// block on one, and nothing outside a grant is ever opened for writing.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/integration/files/files_fixture.h"

namespace files_test {
namespace {

using namespace std::chrono_literals;

const std::string kNotAFile = "找不到这个文件";
const std::string kNotAFolder = "这不是一个文件夹";
// What the system answers for writing an object that is no regular file.
const std::string kNoDevice = "No such device or address (os error 6)";

class NonRegularFiles : public GrantedAndOutside {
 protected:
  void SetUp() override {
    GrantedAndOutside::SetUp();
    make_fifo(granted_ / "fifo");
    make_fifo(outside_ / "fifo");
    fs::create_symlink(outside_ / "fifo", granted_ / "to-outside-fifo");
    fs::create_symlink(granted_ / "fifo", granted_ / "to-inside-fifo");
  }

  void make_fifo(const fs::path& p) {
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
    fifos_.push_back(p);
  }

  // Runs one command call with a limit: a call that blocks is reported, and
  // the FIFOs are then opened both ways (O_RDWR never blocks), which lets a
  // blocked open return, and closed again, which ends a blocked read; so
  // the test ends either way.
  Reply bounded(const std::function<Reply()>& command) {
    auto answer = std::async(std::launch::async, command);
    if (answer.wait_for(5s) == std::future_status::ready) return answer.get();
    ADD_FAILURE() << "the call blocked on a FIFO";
    std::vector<int> fds;
    for (const auto& f : fifos_) fds.push_back(::open(f.c_str(), O_RDWR | O_NONBLOCK));
    answer.wait_for(1s);
    for (int fd : fds) ::close(fd);
    return answer.get();
  }

  std::vector<fs::path> fifos_;
};

TEST_F(NonRegularFiles, ReadingAndListingAFifoAnswerAsForANonFile) {
  struct Case {
    const char* name;
    std::function<Reply()> call;
    Reply answer;
  } table[] = {
      {"read_fifo_in_grant", [&] { return read((granted_ / "fifo").string()); }, error(kNotAFile)},
      {"read_link_to_fifo_in_grant", [&] { return read((granted_ / "to-inside-fifo").string()); }, error(kNotAFile)},
      {"read_link_to_fifo_outside", [&] { return read((granted_ / "to-outside-fifo").string()); }, error(kNotGranted)},
      {"list_fifo_in_grant", [&] { return list((granted_ / "fifo").string()); }, error(kNotAFolder)},
  };
  for (const auto& c : table) EXPECT_EQ(bounded(c.call), c.answer) << c.name;
}

TEST_F(NonRegularFiles, WritingNeverOpensAFifoOrAnythingOutsideAGrant) {
  // A reader on each FIFO: a writer's open would then succeed at once, and
  // inotify sees every open for writing (IN_CLOSE_WRITE when it is closed).
  std::vector<int> readers;
  for (const auto& f : fifos_) readers.push_back(::open(f.c_str(), O_RDONLY | O_NONBLOCK));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const auto& f : fifos_) ASSERT_GE(::inotify_add_watch(watch, f.c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);

  struct Case {
    const char* name;
    const char* target;
    Reply answer;
  } table[] = {
      {"existing_fifo_in_grant", "fifo", error(kNoDevice)},
      {"link_to_fifo_in_grant", "to-inside-fifo", error(kNoDevice)},
      {"link_to_fifo_outside", "to-outside-fifo", error(kNotGranted)},
  };
  for (const auto& c : table) {
    EXPECT_EQ(bounded([&] { return write(granted_.string(), c.target, {1, 2, 3}); }), c.answer) << c.name;
  }
  // Each FIFO still a FIFO, none opened for writing.
  for (const auto& f : fifos_) EXPECT_TRUE(fs::is_fifo(f)) << f;
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a FIFO was opened for writing";
  ::close(watch);
  for (int fd : readers) ::close(fd);
}

TEST_F(NonRegularFiles, RegularFilesAroundThemStillWork) {
  write_text(granted_ / "plain.txt", "abc");
  EXPECT_EQ(bounded([&] { return read((granted_ / "plain.txt").string()); }), ok_json("[97,98,99]"));
  EXPECT_EQ(bounded([&] { return write(granted_.string(), "plain.txt", {100}); }),
            ok_string((granted_ / "plain.txt").string()));
  EXPECT_EQ(read_text(granted_ / "plain.txt"), "d");
  // A folder as the target keeps the system's text for writing a folder.
  make_dir("granted/sub");
  EXPECT_EQ(bounded([&] { return write(granted_.string(), "sub", {1}); }),
            error("Is a directory (os error 21)"));
}

}  // namespace
}  // namespace files_test
