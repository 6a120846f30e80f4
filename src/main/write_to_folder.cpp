#include "src/main/write_to_folder.h"

#include "platform/base/utf.h"
#include "platform/framework/command.h"
#include "platform/os/file_system.h"
#include "src/main/commands.h"
#include "src/main/folder_grants.h"
#include "src/main/folder_listing.h"

namespace shell {
namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Opens the target through the folder, never following a link at `name`
// unless the link's final target lies in a granted folder. The decision is
// made on the opened file itself, so nothing can be swapped in between.
base::Result<os::WritableFile> open_target(const fw::AppHandle& app, const os::OpenFolder& folder,
                                           const std::string& name) {
  auto created = folder.create_or_truncate_no_follow(name);
  if (!created) return created.error();
  if (*created) return std::move(**created);
  // A link: its target is opened without being written or read, checked,
  // and only then opened for writing.
  auto target = folder.open_child(name);
  if (!target) return base::Error(std::string(kFolderNotGranted));
  auto final_path = target->final_path();
  if (!final_path || !path_is_granted(*final_path, load_folder_grants(app)))
    return base::Error(std::string(kFolderNotGranted));
  auto writable = target->open_for_write();
  if (!writable) return writable.error();
  if (auto emptied = writable->truncate(); !emptied) return emptied.error();
  return std::move(*writable);
}

fw::Answer write_answer(const fw::CommandCall& call) {
  auto dir = fw::command_arg_string(call, "dir");
  if (!dir) return fw::Answer::error(dir.error().text());
  auto name = fw::command_arg_string(call, "name");
  if (!name) return fw::Answer::error(name.error().text());
  auto data = fw::command_arg_bytes(call, "data");
  if (!data) return fw::Answer::error(data.error().text());
  if (!file_name_allowed(*name)) return fw::Answer::error(std::string(kBadFileName));

  const fw::AppHandle app = fw::command_app_handle(call);
  auto granted = open_granted_item(app, *dir);
  if (!granted) return fw::Answer::error(granted.error().text());
  if (granted->item.kind() != os::FileKind::Directory) return fw::Answer::error(std::string(kFolderMissing));
  if (!name_stays_in_folder(*name)) return fw::Answer::error(std::string(kOutsideFolder));

  // The folder written into is the object that was checked; its path is
  // read from it once more, so a folder that was moved meanwhile is refused.
  auto folder = granted->item.open_folder();
  if (!folder) return fw::Answer::error(folder.error().text());
  auto opened_path = folder->final_path();
  if (!opened_path || !paths_equal(*opened_path, granted->path))
    return fw::Answer::error(std::string(kFolderNotGranted));

  auto target = open_target(app, *folder, *name);
  if (!target) return fw::Answer::error(target.error().text());
  if (auto written = target->write_all(*data); !written) return fw::Answer::error(written.error().text());
  return fw::Answer::string(base::utf8_lossy(join_child_path(granted->path, *name)));
}

}  // namespace

bool file_name_allowed(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool name_stays_in_folder(std::string_view name) {
  if (name == ".") return false;
  return !(name.size() >= 2 && ascii_letter(name[0]) && name[1] == ':');
}

void write_to_folder(fw::CommandCall call) {
  fw::Answer answer = write_answer(call);
  fw::respond_to_page(std::move(call), std::move(answer));
}

}  // namespace shell
