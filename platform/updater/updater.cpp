#include "platform/updater/updater.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "platform/updater/minisign.h"

namespace updater {
namespace {

// Progress chunks of a download: pieces closer together than kChunkGap are
// reported together, up to kChunkBytes.
constexpr size_t kChunkBytes = size_t{64} << 10;
constexpr auto kChunkGap = std::chrono::milliseconds(10);

constexpr char kNoValidRelease[] = "Could not fetch a valid release JSON from the remote";

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string current_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#else
  return "unknown";
#endif
}

std::string endpoint_url(const Updater& updater, std::string url) {
  replace_all(url, "{{current_version}}", updater.config().current_version.to_string());
  replace_all(url, "{{target}}", updater.targets().front());
  replace_all(url, "{{arch}}", current_arch());
  return url;
}

struct Fetched {
  long status = 0;
  std::string body;
};

base::Result<Fetched> fetch_manifest(const std::string& url) {
  Fetched f;
  HttpHandlers handlers;
  handlers.on_head = [&](const HttpHead& head) {
    f.status = head.status;
    return true;
  };
  handlers.on_chunk = [&](std::string_view chunk) {
    f.body.append(chunk);
    return true;
  };
  if (auto s = http_get(url, {{"Accept", "application/json"}}, handlers); !s) return s.error();
  return f;
}

// One endpoint's answer: no update, an update, or an error.
base::Result<std::optional<AvailableUpdate>> check_endpoint(const Updater& updater, const std::string& url) {
  auto fetched = fetch_manifest(url);
  if (!fetched) return fetched.error();
  if (fetched->status == 204) return std::optional<AvailableUpdate>();
  if (fetched->status < 200 || fetched->status > 299) return base::Error(kNoValidRelease);
  auto manifest = parse_manifest(fetched->body);
  if (!manifest) return manifest.error();
  if (manifest->version <= updater.config().current_version) return std::optional<AvailableUpdate>();
  auto entry = select_platform(*manifest, updater.targets());
  if (!entry) return entry.error();
  AvailableUpdate u;
  u.version = manifest->version.to_string();
  u.notes = manifest->notes;
  u.date = manifest->pub_date;
  u.target = entry->target;
  u.download_url = entry->url;
  u.signature = entry->signature;
  return std::optional<AvailableUpdate>(std::move(u));
}

}  // namespace

std::string current_target() {
#ifdef _WIN32
  return "windows-" + current_arch();
#else
  return "linux-" + current_arch();
#endif
}

base::Result<UpdaterSettings> parse_updater_settings(std::string_view text) {
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!doc.is_object()) return base::Error("the updater settings are not a JSON object");
  UpdaterSettings s;
  if (auto it = doc.find("endpoints"); it != doc.end()) {
    if (!it->is_array()) return base::Error("the updater setting `endpoints` is not an array of URLs");
    for (const auto& e : *it) {
      if (!e.is_string()) return base::Error("the updater setting `endpoints` is not an array of URLs");
      s.endpoints.push_back(e.get<std::string>());
    }
  }
  if (auto it = doc.find("pubkey"); it != doc.end() && it->is_string()) s.pubkey = it->get<std::string>();
  if (auto it = doc.find("windows"); it != doc.end() && it->is_object()) {
    if (auto mode = it->find("installMode"); mode != it->end() && mode->is_string())
      s.install_mode = mode->get<std::string>();
  }
  if (auto it = doc.find("target"); it != doc.end()) {
    if (it->is_string()) s.targets.push_back(it->get<std::string>());
    else if (it->is_array())
      for (const auto& t : *it)
        if (t.is_string()) s.targets.push_back(t.get<std::string>());
  }
  return s;
}

base::Result<Updater> build_updater(UpdaterConfig config) {
  if (config.settings.endpoints.empty()) return base::Error("no update endpoint is configured");
  if (config.settings.targets.empty()) config.settings.targets.push_back(current_target());
  return Updater(std::move(config));
}

base::Result<std::optional<AvailableUpdate>> check_for_update(const Updater& updater) {
  base::Error last(kNoValidRelease);
  for (const auto& endpoint : updater.config().settings.endpoints) {
    auto answer = check_endpoint(updater, endpoint_url(updater, endpoint));
    if (answer) return answer;
    last = answer.error();
  }
  return last;
}

UpdatePackage::UpdatePackage(std::string_view bytes) {
  if (!bytes_.append(bytes)) base::panic("out of memory");
  MinisignPrehasher hasher;
  hasher.update(bytes);
  prehash_ = hasher.finish();
}

base::Result<UpdatePackage> download_update(const Updater&, const AvailableUpdate& update,
                                            const ChunkCallback& on_chunk) {
  HttpHeaders headers = update.request_headers;
  const bool has_accept = std::any_of(headers.begin(), headers.end(), [](const auto& h) {
    return HttpHead{0, {h}}.header("Accept").has_value();
  });
  if (!has_accept) headers.emplace_back("Accept", "application/octet-stream");
  PackageBuffer bytes;
  std::optional<BackgroundPrehasher> hasher;
  hasher.emplace(bytes);
  std::optional<uint64_t> total;
  bool out_of_memory = false;
  long failed_status = 0;
  HttpHandlers handlers;
  handlers.on_head = [&](const HttpHead& head) {
    if (head.status < 200 || head.status > 299) {
      failed_status = head.status;
      return false;
    }
    if (auto cl = head.header("Content-Length")) total = parse_content_length(*cl);
    // A hint only; a lying header costs address space, not memory.
    if (total) (void)bytes.reserve(static_cast<size_t>(std::min<uint64_t>(*total, uint64_t{1} << 30)));
    return true;
  };
  // Received bytes not reported yet, and when the last report was made.
  size_t unreported = 0;
  auto reported_at = std::chrono::steady_clock::now() - kChunkGap;  // the first piece is reported at once
  const auto report = [&] {
    if (on_chunk && unreported > 0) on_chunk(unreported, total);
    unreported = 0;
  };
  handlers.on_chunk = [&](std::string_view piece) {
    out_of_memory = !hasher->append(piece);
    if (out_of_memory) return false;
    unreported += piece.size();
    const auto now = std::chrono::steady_clock::now();
    if (unreported >= kChunkBytes || now - reported_at >= kChunkGap) {
      report();
      reported_at = now;
    }
    return true;
  };
  const base::Status got = http_get(update.download_url, headers, handlers);
  report();
  const MinisignPrehash prehash = hasher->finish();
  hasher.reset();
  if (!got) return got.error();
  if (out_of_memory) return base::Error("out of memory while collecting the package");
  if (failed_status != 0) {
    const std::string_view reason = http_reason_phrase(failed_status);
    return base::Error("Download request failed with status: " + std::to_string(failed_status) + " " +
                       std::string(reason.empty() ? "<unknown status code>" : reason));
  }
  return UpdatePackage(std::move(bytes), prehash);
}

base::Status verify_update_signature(const Updater& updater, const AvailableUpdate& update,
                                     const UpdatePackage& package) {
  return verify_release_signature(updater.config().settings.pubkey, update.signature, package.bytes(), update.version,
                                  &package.prehash());
}

}  // namespace updater
