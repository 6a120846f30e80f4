#include "platform/os/loopback.h"

#ifdef _WIN32
#error "loopback_posix.cpp is the POSIX form"
#endif

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/error.h"
#include "platform/os/unique_fd_posix.h"

namespace os {
namespace {

sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

UniqueFd tcp_socket() { return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

base::Status set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return last_os_error();
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (::fcntl(fd, F_SETFL, wanted) < 0) return last_os_error();
  return {};
}

// Waits until a connect in progress completes or `limit` passes; EINTR
// resumes the wait with the time that is left.
base::Status wait_connected(int fd, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLOUT, 0};
    const int rc = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return last_os_error();
    if (rc == 0) return os_error(ETIMEDOUT);
    break;
  }
  int pending = 0;
  socklen_t len = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) < 0) return last_os_error();
  if (pending != 0) return os_error(pending);
  return {};
}

}  // namespace

bool can_bind_loopback(uint16_t port) {
  UniqueFd fd = tcp_socket();
  if (!fd.valid()) return false;
  // SO_REUSEADDR, measured here on Linux: with it, bind still fails on a port
  // that any socket listens on (ours, another program's, a 0.0.0.0 listener),
  // but it succeeds when the port only has connections in TIME_WAIT. Without
  // it a port counts as taken for 60 s after its service closed a connection
  // (every health probe leaves one, as the service closes first), so a
  // restarted shell would move its service to another port although the
  // service (node sets SO_REUSEADDR too) could listen on the old one. Windows
  // lets such a bind through without any option; this keeps the two alike.
  const int on = 1;
  (void)::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in addr = loopback_address(port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  return ::listen(fd.get(), 128) == 0;
}

TcpStream::TcpStream(TcpStream&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    UniqueFd(static_cast<int>(native_));  // closes the old stream
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

TcpStream::~TcpStream() { UniqueFd(static_cast<int>(std::exchange(native_, -1))); }

base::Result<TcpStream> TcpStream::connect_loopback(uint16_t port, std::chrono::milliseconds limit) {
  UniqueFd fd = tcp_socket();
  if (!fd.valid()) return last_os_error();
  if (auto s = set_blocking(fd.get(), false); !s) return s.error();
  const sockaddr_in addr = loopback_address(port);
  const int rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int connect_errno = errno;
  if (auto s = set_blocking(fd.get(), true); !s) return s.error();
  if (rc != 0) {
    // EINTR on a non-blocking connect leaves it going on, like EINPROGRESS.
    if (connect_errno != EINPROGRESS && connect_errno != EINTR) return os_error(connect_errno);
    if (auto s = wait_connected(fd.get(), limit); !s) return s.error();
  }
  return TcpStream(fd.release());
}

base::Status TcpStream::set_receive_timeout(std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (::setsockopt(static_cast<int>(native_), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    return last_os_error();
  }
  return {};
}

base::Status TcpStream::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that went away is an EPIPE error, not a SIGPIPE.
    const ssize_t n = ::send(static_cast<int>(native_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    if (n == 0) return base::Error("send took no bytes");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void TcpStream::read_to_end(std::string& out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(native_), buf, sizeof buf, 0);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end, ESHUTDOWN, the receive time-out (EAGAIN) or any other error:
    // reading stops and what arrived stays.
    return;
  }
}

}  // namespace os
