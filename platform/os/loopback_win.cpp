#include "platform/os/loopback.h"

#ifndef _WIN32
#error "loopback_win.cpp is the Windows form"
#endif

#include <winsock2.h>
#include <windows.h>

#include <climits>
#include <mutex>
#include <utility>

#include "platform/os/error.h"
#include "platform/os/unique_socket_win.h"

namespace os {
namespace {

// Winsock is started once per process, before its first socket, and left
// running until the process ends. A failed start shows up as the first
// socket call's error (WSANOTINITIALISED).
void ensure_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    (void)WSAStartup(MAKEWORD(2, 2), &data);
  });
}

base::Error last_socket_error() { return os_error(WSAGetLastError()); }

// Overlapped, as socket() makes them (without it Wine's blocking recv
// ignores SO_RCVTIMEO), and not inheritable: a child started meanwhile must
// not keep our sockets open.
UniqueSocket tcp_socket() {
  ensure_winsock();
  return UniqueSocket(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                 WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

base::Status set_blocking(SOCKET s, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) return last_socket_error();
  return {};
}

// Waits until a connect in progress completes or `limit` passes. A failed
// connect shows in the exception set; its error is the socket's pending one.
base::Status wait_connected(SOCKET s, std::chrono::milliseconds limit) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval tv{};
  tv.tv_sec = static_cast<long>(limit.count() / 1000);
  tv.tv_usec = static_cast<long>((limit.count() % 1000) * 1000);
  const int rc = select(0, nullptr, &writable, &failed, &tv);
  if (rc == SOCKET_ERROR) return last_socket_error();
  if (rc == 0) return os_error(WSAETIMEDOUT);
  if (FD_ISSET(s, &writable)) return {};
  int pending = 0;
  int len = sizeof pending;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &len) != 0) return last_socket_error();
  return os_error(pending != 0 ? pending : WSAECONNREFUSED);
}

}  // namespace

bool can_bind_loopback(uint16_t port) {
  UniqueSocket s = tcp_socket();
  if (!s.valid()) return false;
  const sockaddr_in addr = loopback_address(port);
  if (bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  return listen(s.get(), 128) == 0;
}

TcpStream::TcpStream(TcpStream&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    UniqueSocket(static_cast<SOCKET>(native_));  // closes the old stream
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

TcpStream::~TcpStream() { UniqueSocket(static_cast<SOCKET>(std::exchange(native_, -1))); }

base::Result<TcpStream> TcpStream::connect_loopback(uint16_t port, std::chrono::milliseconds limit) {
  UniqueSocket s = tcp_socket();
  if (!s.valid()) return last_socket_error();
  if (auto st = set_blocking(s.get(), false); !st) return st.error();
  const sockaddr_in addr = loopback_address(port);
  const int rc = connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int connect_error = rc != 0 ? WSAGetLastError() : 0;
  if (auto st = set_blocking(s.get(), true); !st) return st.error();
  if (rc != 0) {
    if (connect_error != WSAEWOULDBLOCK) return os_error(connect_error);
    if (auto st = wait_connected(s.get(), limit); !st) return st.error();
  }
  return TcpStream(static_cast<intptr_t>(s.release()));
}

base::Status TcpStream::set_receive_timeout(std::chrono::milliseconds limit) {
  // Winsock takes the limit as a DWORD of milliseconds.
  const DWORD ms = static_cast<DWORD>(limit.count());
  if (setsockopt(static_cast<SOCKET>(native_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms),
                 sizeof ms) != 0) {
    return last_socket_error();
  }
  return {};
}

base::Status TcpStream::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const int chunk = bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size());
    const int n = send(static_cast<SOCKET>(native_), bytes.data(), chunk, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
    if (n == SOCKET_ERROR) return last_socket_error();
    if (n == 0) return base::Error("send took no bytes");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void TcpStream::read_to_end(std::string& out) {
  char buf[4096];
  for (;;) {
    const int n = recv(static_cast<SOCKET>(native_), buf, sizeof buf, 0);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
    // The end, WSAESHUTDOWN, the receive time-out (WSAETIMEDOUT) or any other
    // error: reading stops and what arrived stays.
    return;
  }
}

}  // namespace os
