// check_app_update and install_app_update. Both run as tasks on the worker
// pool (the dispatch hands them over with spawn_command_task) and settle
// their call themselves; a successful install never settles it.
#include "src/main/update_commands.h"

#include <memory>

#include "platform/base/json_write.h"
#include "src/main/commands.h"

namespace shell {
namespace {

// The updater from the application: the "updater" facility settings and the
// package version of its context; the pre-exit hook runs the framework's
// clean-up.
base::Result<updater::Updater> updater_of_app(const fw::AppHandle& app) {
  const fw::Context& context = fw::app_context(app);
  const auto it = context.config.facility_settings.find("updater");
  if (it == context.config.facility_settings.end()) return base::Error("no update endpoint is configured");
  auto settings = updater::parse_updater_settings(it->second);
  if (!settings) return settings.error();
  updater::UpdaterConfig config;
  config.settings = std::move(*settings);
  config.current_version = context.package.version;
  config.pre_exit_hook = [app] { fw::run_pre_exit_cleanup(app); };
  return updater::build_updater(std::move(config));
}

void append_optional_string(std::string& out, const std::optional<std::string>& s) {
  if (s) base::append_json_string(out, *s);
  else out += "null";
}

void append_optional_number(std::string& out, std::optional<uint64_t> n) {
  out += n ? std::to_string(*n) : "null";
}

std::string two_digits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string fraction_text(uint32_t nanos) {
  std::string digits = std::to_string(nanos);
  digits.insert(0, 9 - std::min<size_t>(9, digits.size()), '0');
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

}  // namespace

std::string update_info_json(const UpdateInfo& info) {
  std::string out = "{\"available\":";
  out += info.available ? "true" : "false";
  out += ",\"currentVersion\":";
  base::append_json_string(out, info.current_version);
  out += ",\"version\":";
  append_optional_string(out, info.version);
  out += ",\"notes\":";
  append_optional_string(out, info.notes);
  out += ",\"pubDate\":";
  append_optional_string(out, info.pub_date);
  out += ",\"skipped\":";
  out += info.skipped ? "true" : "false";
  out += "}";
  return out;
}

std::string update_date_text(const updater::OffsetDateTime& d) {
  std::string year = std::to_string(d.year);
  year.insert(0, 4 - std::min<size_t>(4, year.size()), '0');
  const int32_t offset = d.offset_seconds;
  const int32_t magnitude = offset < 0 ? -offset : offset;
  return year + "-" + two_digits(d.month) + "-" + two_digits(d.day) + " " + std::to_string(d.hour) + ":" +
         two_digits(d.minute) + ":" + two_digits(d.second) + "." + fraction_text(d.nanosecond) + " " +
         (offset < 0 ? "-" : "+") + two_digits(magnitude / 3600) + ":" + two_digits(magnitude / 60 % 60) + ":" +
         two_digits(magnitude % 60);
}

std::optional<uint64_t> update_percent(uint64_t downloaded, std::optional<uint64_t> total) {
  if (!total || *total == 0) return std::nullopt;
  const uint64_t scaled = downloaded > UINT64_MAX / 100 ? UINT64_MAX : downloaded * 100;
  return std::min<uint64_t>(scaled / *total, 100);
}

std::string update_progress_json(uint64_t downloaded, std::optional<uint64_t> total) {
  std::string out = "{\"downloaded\":" + std::to_string(downloaded) + ",\"total\":";
  append_optional_number(out, total);
  out += ",\"percent\":";
  append_optional_number(out, update_percent(downloaded, total));
  out += "}";
  return out;
}

updater::ChunkCallback report_update_progress(const fw::AppHandle& app) {
  struct Progress {
    fw::AppHandle app;
    uint64_t downloaded = 0;
  };
  auto state = std::make_shared<Progress>(Progress{fw::clone_app_handle(app)});
  return [state](size_t chunk_length, std::optional<uint64_t> total) {
    state->downloaded += chunk_length;  // wraps; no real download gets there
    (void)fw::emit_event(state->app, "updater:progress", update_progress_json(state->downloaded, total));
  };
}

// The command never rejects: an exception from the facility counts as a
// failed check.
void check_app_update(fw::CommandCall call) {
  const fw::AppHandle app = fw::command_app_handle(call);
  UpdateInfo info;
  info.current_version = fw::app_context(app).package.version.to_string();
  try {
    auto built = updater_of_app(app);
    auto found = built ? updater::check_for_update(*built)
                       : base::Result<std::optional<updater::AvailableUpdate>>(built.error());
    if (!found) {
      info.skipped = true;
    } else if (found->has_value()) {
      const updater::AvailableUpdate& update = **found;
      info.available = true;
      info.version = update.version;
      info.notes = update.notes;
      if (update.date) info.pub_date = update_date_text(*update.date);
    }
  } catch (const std::exception&) {
    info = UpdateInfo{.current_version = info.current_version, .skipped = true};
  }
  fw::respond_to_page(std::move(call), fw::Answer::json(update_info_json(info)));
}

// An exception from a step rejects the call with that step's prefix and
// the exception's text.
void install_app_update(fw::CommandCall call) {
  const fw::AppHandle app = fw::command_app_handle(call);
  const auto reject = [&call](const char* prefix, const base::Error& error) {
    fw::respond_to_page(std::move(call), fw::Answer::error(prefix + updater::updater_error_text(error)));
  };
  constexpr const char* kBuildFailed = "初始化更新器失败：";
  constexpr const char* kCheckFailed = "检查更新失败：";
  constexpr const char* kDownloadFailed = "下载或校验更新包失败：";
  const char* step = kBuildFailed;
  try {
    auto built = updater_of_app(app);
    if (!built) return reject(kBuildFailed, built.error());
    step = kCheckFailed;
    auto found = updater::check_for_update(*built);
    if (!found) return reject(kCheckFailed, found.error());
    if (!found->has_value()) return fw::respond_to_page(std::move(call), fw::Answer::json("false"));
    const updater::AvailableUpdate& update = **found;
    step = kDownloadFailed;
    auto bytes = updater::download_update(*built, update, report_update_progress(app));
    if (!bytes) return reject(kDownloadFailed, bytes.error());
    if (auto verified = updater::verify_update_signature(*built, update, *bytes); !verified)
      return reject(kDownloadFailed, verified.error());
    if (auto installed = updater::install_update(*built, update, *bytes); !installed)
      return reject(kDownloadFailed, installed.error());
  } catch (const std::exception& e) {
    return reject(step, base::Error(e.what()));
  }
  fw::restart_app(app);
}

}  // namespace shell
