// The start-up outcomes whose layout and page text are the same on every
// system: the Linux tier (tests/integration/shell, the headless backend) and
// the Wine tier (tests/wine/desktop, velko_desktop.exe itself) both iterate
// these rows. Each tier lays out the program folder its own way (a sidecar
// folder with launcher.mjs and node or node.exe) and checks the outcome
// with its own means; where the data folder comes from (XDG_DATA_HOME,
// APPDATA) stays in each tier's own rows.
#pragma once

#include <string_view>

namespace startup_cases {

enum class Sidecar { Full, NoNode, NoLauncher };

enum class Outcome {
  Adopted,         // a healthy service already listens on the first port:
                   // the page goes there and nothing is started
  Spawned,         // node gets the launcher and the data folder, and the
                   // page goes to the service it started
  StartFailure,    // the start-up page shows kStartFailurePrefix followed
                   // by the system's text for a missing file
  NothingStarted,  // no launcher: nothing is started, the page stays
};

// The start-up page's text when the service cannot be started.
inline constexpr std::string_view kStartFailurePrefix = "无法启动本机服务：";

// The page's address for a service on the first port.
inline constexpr std::string_view kFirstPortUrl = "http://127.0.0.1:18787/";

struct Row {
  const char* name;
  bool service_running;  // a healthy service listens on the first port first
  Sidecar sidecar;
  Outcome outcome;
};
inline constexpr Row kRows[] = {
    {"adopted: a running service is used, node is not needed", true, Sidecar::NoNode, Outcome::Adopted},
    {"spawned: node gets the launcher and the data folder", false, Sidecar::Full, Outcome::Spawned},
    {"node missing: the start-up page reports it", false, Sidecar::NoNode, Outcome::StartFailure},
    {"launcher missing: nothing is started", false, Sidecar::NoLauncher, Outcome::NothingStarted},
};

}  // namespace startup_cases
