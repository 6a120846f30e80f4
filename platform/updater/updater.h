// The update facility: builds an updater from plain settings (the shell
// hands over its facility settings and version),
// checks the release endpoint, downloads the package with a callback per
// chunk, verifies its minisign signature and installs it.
//
// Settings (JSON, the "updater" entry of the facility settings):
//   "endpoints": ["https://.../latest.json"]   required, tried in order;
//       "{{current_version}}", "{{target}}" and "{{arch}}" are replaced
//   "pubkey": Base64 of a minisign public-key file
//   "windows": {"installMode": "passive" | "basicUi" | "quiet"}
//   "target": optional; a platform key, or an array of fallback keys, that
//       replaces the default key of this machine ("linux-x86_64",
//       "windows-x86_64")
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/semver.h"
#include "platform/updater/http.h"
#include "platform/updater/manifest.h"
#include "platform/updater/minisign.h"
#include "platform/updater/package_buffer.h"

namespace updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode = "passive";
  std::vector<std::string> targets;  // empty: {current_target()}
};

// Reads the settings JSON; fails with a text naming the bad key.
base::Result<UpdaterSettings> parse_updater_settings(std::string_view json);

struct UpdaterConfig {
  UpdaterSettings settings;
  base::Version current_version;
  std::function<void()> pre_exit_hook;  // runs just before the installer starts
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}
  const UpdaterConfig& config() const { return config_; }
  const std::vector<std::string>& targets() const { return config_.settings.targets; }

 private:
  UpdaterConfig config_;
};

// Fails with "no update endpoint is configured" when there is none.
base::Result<Updater> build_updater(UpdaterConfig config);

struct AvailableUpdate {
  std::string version;  // semantic-version text
  std::optional<std::string> notes;
  std::optional<OffsetDateTime> date;
  std::string target;  // the platform key chosen
  std::string download_url;
  std::string signature;  // Base64 of the .minisig file
  HttpHeaders request_headers;
};

// Fetches the manifest (Accept: application/json). nullopt when the
// endpoint answers 204 or its version is not above the current one.
// Blocks until the server answers; there is no time limit.
base::Result<std::optional<AvailableUpdate>> check_for_update(const Updater& updater);

// Called once per received chunk with its length and the announced total,
// before the next chunk is read. Pieces that the HTTP client hands over in
// quick succession (less than 10 ms apart, up to 64 KiB together) make one
// chunk: a fast download is reported every 64 KiB rather than every network
// read, a slow one piece by piece.
using ChunkCallback = std::function<void(size_t chunk_length, std::optional<uint64_t> total)>;

// The collected bytes of a package, immutable, with their BLAKE2b-512
// prehash (computed while a download arrives, so verifying a large package
// does not read it all again).
class UpdatePackage {
 public:
  explicit UpdatePackage(std::string_view bytes);  // copies and hashes `bytes`
  UpdatePackage(PackageBuffer bytes, const MinisignPrehash& prehash) : bytes_(std::move(bytes)), prehash_(prehash) {}
  std::string_view bytes() const { return bytes_.view(); }
  const MinisignPrehash& prehash() const { return prehash_; }

 private:
  PackageBuffer bytes_;
  MinisignPrehash prehash_;
};

// Downloads the package into memory (Accept: application/octet-stream
// unless the update's headers carry an Accept). A status outside 2xx fails
// with "Download request failed with status: 404 Not Found"; a broken
// stream with the HTTP client's text (the bytes so far are dropped).
base::Result<UpdatePackage> download_update(const Updater& updater, const AvailableUpdate& update,
                                            const ChunkCallback& on_chunk);

// Checks the package against the update's signature and the configured key.
base::Status verify_update_signature(const Updater& updater, const AvailableUpdate& update,
                                     const UpdatePackage& package);

// Writes the verified package into a fresh temporary folder, runs the
// pre-exit hook, starts it detached with the install mode's argument and
// ends the process with exit code 0. Returns only on failure.
base::Status install_update(const Updater& updater, const AvailableUpdate& update, const UpdatePackage& package);

// The display text of an update-facility error (English).
inline const std::string& updater_error_text(const base::Error& error) { return error.text(); }

// The announced size: visible ASCII and tabs only, one optional '+', then
// decimal digits only, fitting 64 bits; otherwise nullopt.
std::optional<uint64_t> parse_content_length(std::string_view value);

// This machine's platform key: "linux-x86_64", "linux-aarch64",
// "windows-x86_64"...
std::string current_target();

}  // namespace updater
