#include "src/main/health_probe.h"

#include <string>
#include <string_view>

#include "platform/base/utf.h"
#include "platform/os/loopback.h"
#include "src/main/service_constants.h"

namespace shell {
namespace {

std::string health_request(uint16_t port) {
  return "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

}  // namespace

// Only the status line's first 12 bytes and the marker anywhere in the reply
// count; headers, length and chunk framing are not looked at.
bool is_healthy_reply(std::string_view reply) {
  if (!base::is_valid_utf8(reply)) return false;
  return reply.size() >= 12 && reply.substr(0, 12) == "HTTP/1.1 200" &&
         reply.find("\"ok\":true") != std::string_view::npos;
}

bool probe_local_service(uint16_t port) {
  auto stream = os::TcpStream::connect_loopback(port, HEALTH_CONNECT_LIMIT);
  if (!stream) return false;
  // Without the limit a silent peer would hold the probe for good; a failure
  // to set it is still no reason to give up on the probe.
  (void)stream->set_receive_timeout(HEALTH_READ_LIMIT);
  if (!stream->send_all(health_request(port))) return false;
  std::string reply;
  stream->read_to_end(reply);
  return is_healthy_reply(reply);
}

}  // namespace shell
