// The health probe against a scripted TCP server: one table of replies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "src/main/health_probe.h"
#include "tests/integration/startup/startup_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Ending { Close, StaySilent, Reset };

struct Script {
  std::vector<std::string> chunks;  // sent one by one
  std::chrono::milliseconds pause{0};  // between chunks
  Ending ending = Ending::Close;
};

// Accepts one connection on a free port outside the service range, reads the
// request, plays the script and keeps what it was sent.
class ScriptedServer {
 public:
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    stop();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  // What the server was sent, once its thread (the writer) has ended.
  std::string request() {
    stop();
    return request_;
  }

 private:
  void stop() {
    if (!thread_.joinable()) return;
    ::shutdown(fd_, SHUT_RDWR);  // ends a pending accept
    thread_.join();
  }
  void serve() {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    char buf[1024];
    while (request_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<size_t>(n));
    }
    for (const auto& chunk : script_.chunks) {
      ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(script_.pause);
    }
    if (script_.ending == Ending::StaySilent) std::this_thread::sleep_for(3s);
    if (script_.ending == Ending::Reset) {
      std::this_thread::sleep_for(100ms);  // let the reply arrive first
      linger lg{1, 0};
      ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::close(c);
  }

  Script script_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::string request_;
  std::thread thread_;
};

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";

TEST(ProbeLocalService, RepliesTable) {
  struct Case {
    const char* name;
    Script script;
    bool healthy;
  } cases[] = {
      {"healthy", {{kHead + "{\"ok\":true}"}}, true},
      {"healthy in many small pieces", {{"HTTP/1.1 2", "00 OK\r\n\r\n{\"o", "k\":tr", "ue}"}, 50ms}, true},
      {"blank after the colon", {{kHead + "{\"ok\": true}"}}, false},
      {"HTTP/1.0", {{"HTTP/1.0 200 OK\r\n\r\n{\"ok\":true}"}}, false},
      {"204", {{"HTTP/1.1 204 No Content\r\n\r\n{\"ok\":true}"}}, false},
      {"503", {{"HTTP/1.1 503 Service Unavailable\r\n\r\n{\"ok\":true}"}}, false},
      {"marker in a header", {{"HTTP/1.1 200 OK\r\nX-Health: \"ok\":true\r\n\r\nanything"}}, true},
      {"one invalid UTF-8 byte", {{kHead + "{\"ok\":true,\"name\":\"caf\xe9\"}"}}, false},
      {"shorter than 12 bytes", {{"HTTP/1.1 20"}}, false},
      {"marker split by chunk framing",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"ok\"\r\n6\r\n:true}\r\n0\r\n\r\n"}},
       false},
      {"healthy reply, then a reset", {{kHead + "{\"ok\":true}"}, 0ms, Ending::Reset}, true},
      {"nothing at all", {{}}, false},
  };
  for (auto& c : cases) {
    ScriptedServer server(c.script);
    EXPECT_EQ(shell::probe_local_service(server.port()), c.healthy) << c.name;
    EXPECT_EQ(server.request(), "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                    "\r\nConnection: close\r\n\r\n")
        << c.name;
  }
}

TEST(ProbeLocalService, HealthyReplyThenSilenceIsHealthyAfterTheReadLimit) {
  ScriptedServer server({{kHead + "{\"ok\":true}"}, 0ms, Ending::StaySilent});
  const auto start = Clock::now();
  EXPECT_TRUE(shell::probe_local_service(server.port()));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 2900ms) << "the read limit did not end the wait";
}

TEST(ProbeLocalService, NothingListeningIsUnhealthy) {
  EXPECT_FALSE(shell::probe_local_service(startup_test::free_port_outside_range()));
}

TEST(ProbeLocalService, RealNodeServiceIsHealthy) {
  startup_test::Processes processes;
  const uint16_t port = startup_test::free_port_outside_range();
  ASSERT_TRUE(processes.start_healthy_service(port));  // waits on the probe itself
  EXPECT_TRUE(shell::probe_local_service(port));
}

}  // namespace
