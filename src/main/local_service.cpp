#include "src/main/local_service.h"

#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/base/utf.h"
#include "platform/os/file_system.h"
#include "platform/os/log_file.h"
#include "platform/os/loopback.h"
#include "src/main/service_constants.h"

namespace shell {
namespace {

// The first port of the range that can be bound, else the first of the
// range. Held ports are skipped, never probed.
uint16_t choose_service_port() {
  for (uint32_t p = SERVICE_PORT_FIRST; p < SERVICE_PORT_LAST + 1u; ++p) {
    if (os::can_bind_loopback(static_cast<uint16_t>(p))) return static_cast<uint16_t>(p);
  }
  return SERVICE_PORT_FIRST;
}

// A template, so that only the branch of this platform's string type is
// compiled (wide on Windows, bytes elsewhere).
template <typename Native>
std::string native_text(const Native& native) {
  if constexpr (std::is_same_v<typename Native::value_type, wchar_t>) {
    return base::utf16_to_utf8_lossy(
        std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
  } else {
    return base::utf8_lossy(native);
  }
}

std::string path_text(const std::filesystem::path& path) { return native_text(path.native()); }

// Text back to a path: the text is UTF-8 on every platform.
std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::string plain_path_string(const std::filesystem::path& path) {
  std::string text = path_text(path);
  constexpr std::string_view kExtended = "\\\\?\\";
  if (std::string_view(text).starts_with(kExtended)) text.erase(0, kExtended.size());
  return text;
}

base::Result<std::pair<ServiceChild, uint16_t>> spawn_local_service(
    const std::filesystem::path& service_folder, const std::filesystem::path& data_folder) {
  const auto launcher = service_folder / "launcher.mjs";
  const auto program = service_folder / kServiceProgram;

  // A folder that cannot be made only costs the log, below. It holds the
  // folder grants and save grants, so it is the user's alone.
  (void)os::create_folder_all(data_folder, os::FolderAccess::OwnerOnly);

  const uint16_t port = choose_service_port();

  // Opened (and so emptied) before the start, also when the start then fails.
  std::optional<os::LogFile> log;
  if (auto opened = os::LogFile::create_truncated(data_folder / "server.log")) log = std::move(*opened);

  const os::SpawnOptions options{
      .program = program,
      .args = {plain_path_string(launcher)},
      .working_folder = path_from_utf8(plain_path_string(service_folder)),
      .env_overrides = {{"VELKO_DATA_DIR", plain_path_string(data_folder)},
                        {"VELKO_PARENT_PID", std::to_string(os::current_process_id())},
                        {"PORT", std::to_string(port)},
                        {"NODE_SKIP_PLATFORM_CHECK", "1"}},
      .output = log ? &*log : nullptr,
      .console = os::ConsoleWindow::None,
  };
  auto child = os::spawn_process(options);
  // Our log descriptor closes as `log` goes; the child keeps its copies.
  if (!child) return child.error();
  return std::pair<ServiceChild, uint16_t>(ServiceChild(std::move(*child)), port);
}

}  // namespace shell
