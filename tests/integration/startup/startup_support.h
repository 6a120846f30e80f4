// Helpers of the start-up tests: temporary folders, environment variables
// restored afterwards, real node services and port squatters that are all
// stopped when the test ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/process.h"
#include "src/main/local_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace startup_test {

using test_support::ScopedEnv;
using test_support::TempDir;

// Owns every process a test starts and kills (and reaps) them at its end.
class Processes {
 public:
  Processes() = default;
  ~Processes();
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;
  void own(os::ChildProcess child) { children_.push_back(std::move(child)); }
  void own(shell::ServiceChild child) { services_.push_back(std::move(child)); }
  // Starts the fixture service on `port` and waits until it answers healthy;
  // false when it does not within 10 s.
  bool start_healthy_service(uint16_t port);

 private:
  std::vector<os::ChildProcess> children_;
  std::vector<shell::ServiceChild> services_;
};

// Listening sockets of the test itself, held until the end.
// With a port of 0 the system picks one outside the service range.
class PortSquatters {
 public:
  PortSquatters() = default;
  ~PortSquatters();
  PortSquatters(const PortSquatters&) = delete;
  PortSquatters& operator=(const PortSquatters&) = delete;
  // Binds and listens, never accepts: connects succeed, nothing is answered.
  uint16_t hold(uint16_t port);

 private:
  std::vector<int> fds_;
};

// A port nothing listens on, outside the service range.
uint16_t free_port_outside_range();

// Empty text when every port of 18787..18886 can be bound, else a message
// naming the first port held by something else.
std::string foreign_holder_of_range();

// The node program of this machine (from PATH).
std::filesystem::path node_program();

// The fixture service script.
std::filesystem::path fixture_service();

// A service folder in `parent`: "node" linked to the system's node and
// "launcher.mjs" a copy of the fixture service.
std::filesystem::path make_service_folder(const std::filesystem::path& parent);

std::string read_text(const std::filesystem::path& path);

// Waits until `pred` holds or `limit` passes; answers the last value.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

}  // namespace startup_test

// Fails the test at once when something foreign holds a port of the range.
#define REQUIRE_SERVICE_RANGE_FREE()                                       \
  do {                                                                     \
    const std::string held_ = ::startup_test::foreign_holder_of_range();   \
    ASSERT_TRUE(held_.empty()) << held_;                                   \
  } while (0)
