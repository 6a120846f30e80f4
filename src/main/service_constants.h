// Fixed values of the local service: its ports, its time limits, and the
// identifier that names the per-user data folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "config/identity.h"

namespace shell {

// The loopback ports the service may use: 100 ports, 18787 to 18886.
inline constexpr uint16_t SERVICE_PORT_FIRST = 18787;
inline constexpr uint16_t SERVICE_PORT_LAST = 18886;

// How long a watch waits for the service to become healthy, and its pause
// after each unhealthy probe.
inline constexpr std::chrono::seconds SERVICE_WAIT_LIMIT{90};
inline constexpr std::chrono::milliseconds SERVICE_POLL_INTERVAL{400};

// The health probe's connect limit and the receive limit of each read.
inline constexpr std::chrono::milliseconds HEALTH_CONNECT_LIMIT{500};
inline constexpr std::chrono::milliseconds HEALTH_READ_LIMIT{2000};

// The service program's file name inside the sidecar folder.
#ifdef _WIN32
inline constexpr std::string_view kServiceProgram = "node.exe";
#else
inline constexpr std::string_view kServiceProgram = "node";
#endif

// Names the per-user data folder inside the roaming application-data folder.
inline constexpr std::string_view kBundleIdentifier = config::identity::kBundleIdentifier;

}  // namespace shell
