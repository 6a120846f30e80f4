// The health probe of the local service.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell {

// True when a service on 127.0.0.1:port answers "GET /api/health" healthy:
// the whole reply is valid UTF-8, begins "HTTP/1.1 200" and holds "\"ok\":true".
// False on every failure. Blocks: up to 0.5 s to connect, then up to 2 s for
// each read. Safe to call from several threads at once.
bool probe_local_service(uint16_t port);

// The test of a whole reply that probe_local_service applies.
bool is_healthy_reply(std::string_view reply);

}  // namespace shell
