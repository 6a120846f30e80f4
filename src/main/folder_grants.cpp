#include "src/main/folder_grants.h"

#include <nlohmann/json.hpp>

#include "platform/base/json_write.h"
#include "platform/base/path_rules.h"
#include "platform/base/utf.h"
#include "platform/framework/command.h"
#include "platform/framework/dialogs.h"
#include "platform/os/file_system.h"
#include "src/main/commands.h"

namespace shell {
namespace {

// Adds the canonical form of `chosen` to the store unless it is there;
// every failure leaves the store as it was.
void record_grant(const fw::AppHandle& app, const std::string& chosen) {
  auto item = os::OpenItem::open(chosen);
  if (!item) return;
  auto canonical = item->final_path();
  if (!canonical) return;
  auto grants = load_folder_grants(app);
  for (const auto& g : grants)
    if (paths_equal(g, *canonical)) return;
  grants.push_back(std::move(*canonical));
  const auto store = folder_grants_path(app);
  if (!store) return;
  if (!os::create_folder_all(store->parent_path(), os::FolderAccess::OwnerOnly)) return;
  const std::string text = grants_store_text(collect_grant_strings(grants));
  // A temporary file renamed over the store: a reader never sees it partial.
  (void)os::replace_file_atomically(*store, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

void show_folder_dialog(const fw::AppHandle& app, base::OneshotSender<DialogReply> reply) {
  reply.send(fw::show_folder_dialog_native(app, std::string(kFolderDialogTitle)));
}

void pick_folder(fw::CommandCall call) {
  const fw::AppHandle app = fw::command_app_handle(call);
  auto [sender, receiver] = base::oneshot_channel<DialogReply>();
  // std::function needs a copyable closure; the sender is shared by its
  // copies and dropped with the last one, which closes the channel.
  auto shared_sender = std::make_shared<base::OneshotSender<DialogReply>>(std::move(sender));
  auto handed = fw::send_to_event_loop(app, [app, shared_sender]() mutable {
    show_folder_dialog(app, std::move(*shared_sender));
  });
  shared_sender.reset();
  if (!handed) return fw::respond_to_page(std::move(call), fw::Answer::error(fw::framework_error_text(handed.error())));
  const auto reply = receiver.recv();
  if (!reply) return fw::respond_to_page(std::move(call), fw::Answer::error(base::kClosedChannelText));
  if (!*reply) return fw::respond_to_page(std::move(call), fw::Answer::null());
  record_grant(app, **reply);
  fw::respond_to_page(std::move(call), fw::Answer::string(**reply));
}

base::Result<GrantedItem> open_granted_item(const fw::AppHandle& app, std::string_view path) {
  auto item = os::OpenItem::open(path);
  if (!item) return base::Error(std::string(kLocationNotFound));
  // The opened object's own path, not the name given: a link swapped in
  // after the open cannot change what is checked or used.
  auto canonical = item->final_path();
  if (!canonical) return base::Error(std::string(kLocationNotFound));
  if (!path_is_granted(*canonical, load_folder_grants(app))) return base::Error(std::string(kFolderNotGranted));
  return GrantedItem{.item = std::move(*item), .path = std::move(*canonical)};
}

base::Result<std::string> check_folder_grant(const fw::AppHandle& app, std::string_view path) {
  auto granted = open_granted_item(app, path);
  if (!granted) return granted.error();
  return std::move(granted->path);
}

std::optional<std::filesystem::path> folder_grants_path(const fw::AppHandle& app) {
  auto data = fw::application_data_folder(app);
  if (!data) return std::nullopt;
  return *data / std::string(kGrantsStoreName);
}

std::vector<std::string> load_folder_grants(const fw::AppHandle& app) {
  const auto store = folder_grants_path(app);
  if (!store) return {};
  auto bytes = os::read_whole_file(*store);
  if (!bytes) return {};
  return parse_grants_store(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::vector<std::string> collect_grant_strings(const std::vector<std::string>& grants) {
  std::vector<std::string> out;
  out.reserve(grants.size());
  for (const auto& g : grants) out.push_back(base::utf8_lossy(g));
  return out;
}

std::vector<std::string> parse_grants_store(std::string_view text) {
  if (!base::is_valid_utf8(text)) return {};
  // The JSON reader would skip a byte-order mark; the store must not have one.
  if (text.starts_with("\xEF\xBB\xBF")) return {};
  // The reader takes a NUL byte for the end of its input; the store's text
  // ends where the file does.
  if (text.find('\0') != std::string_view::npos) return {};
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return {};
  std::vector<std::string> out;
  out.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_string()) return {};
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::string grants_store_text(const std::vector<std::string>& strings) {
  std::string out = "[";
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i) out += ',';
    base::append_json_string(out, strings[i]);
  }
  out += ']';
  return out;
}

bool paths_equal(std::string_view a, std::string_view b) { return base::path_rules::paths_equal(a, b); }

bool path_starts_with(std::string_view path, std::string_view prefix) {
  return base::path_rules::path_starts_with(path, prefix);
}

bool path_is_granted(std::string_view canonical, const std::vector<std::string>& grants) {
  for (const auto& g : grants)
    if (path_starts_with(canonical, g)) return true;
  return false;
}

}  // namespace shell
