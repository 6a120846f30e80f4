#include "tests/integration/startup/startup_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/loopback.h"
#include "src/main/health_probe.h"
#include "src/main/service_constants.h"

namespace startup_test {

Processes::~Processes() {
  for (auto& c : children_) (void)c.terminate(1);
  for (auto& s : services_) (void)s.terminate_service();
}

bool Processes::start_healthy_service(uint16_t port) {
  os::SpawnOptions options{
      .program = node_program(),
      .args = {fixture_service().string()},
      .env_overrides = {{"PORT", std::to_string(port)},
                        {"VELKO_PARENT_PID", std::to_string(::getpid())},
                        {"VELKO_TEST_REPORT", ""}},
  };
  auto child = os::spawn_process(options);
  if (!child) return false;
  own(std::move(*child));
  return eventually([&] { return shell::probe_local_service(port); });
}

PortSquatters::~PortSquatters() {
  for (int fd : fds_) ::close(fd);
}

uint16_t PortSquatters::hold(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // So that TIME_WAIT left by earlier tests on the port does not stop us; a
  // listener holds the port against every later bind all the same.
  const int on = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  fds_.push_back(fd);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

uint16_t free_port_outside_range() {
  for (;;) {
    PortSquatters once;
    const uint16_t p = once.hold(0);
    if (p < shell::SERVICE_PORT_FIRST || p > shell::SERVICE_PORT_LAST) return p;
  }
}

std::string foreign_holder_of_range() {
  for (uint32_t p = shell::SERVICE_PORT_FIRST; p <= shell::SERVICE_PORT_LAST; ++p) {
    if (!os::can_bind_loopback(static_cast<uint16_t>(p))) {
      return "port " + std::to_string(p) +
             " of the service range 18787-18886 is held by another program; stop it (or run the "
             "tests under `flock /tmp/velko-ports.lock`) and try again";
    }
  }
  return {};
}

std::filesystem::path node_program() {
  static const auto node = os::find_program_in_path("node");
  if (!node) {
    std::fprintf(stderr, "node is not in PATH\n");
    std::abort();
  }
  return *node;
}

std::filesystem::path fixture_service() {
  return std::filesystem::path(VELKO_FIXTURES_DIR) / "startup" / "service.mjs";
}

std::filesystem::path make_service_folder(const std::filesystem::path& parent) {
  const auto folder = parent / "sidecar";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(node_program(), folder / "node");
  std::filesystem::copy_file(fixture_service(), folder / "launcher.mjs");
  return folder;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace startup_test
