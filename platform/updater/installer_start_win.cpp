#include "platform/updater/installer_start.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "platform/base/utf.h"
#include "platform/os/error.h"
#include "platform/os/random.h"
#include "platform/os/unique_handle_win.h"

namespace updater {
namespace {

std::wstring wide(std::string_view utf8) {
  const std::u16string units = base::utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

// A new folder "velko-update-<16 hex digits>" in the user's temporary folder.
base::Result<std::filesystem::path> make_temp_folder() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return base::Error("failed to create temporary directory");
  for (int attempt = 0; attempt < 8; ++attempt) {
    uint8_t salt[8];
    os::fill_random(salt);
    std::wstring name = L"velko-update-";
    for (const uint8_t b : salt) name += L"0123456789abcdef"[b >> 4], name += L"0123456789abcdef"[b & 15];
    const std::filesystem::path folder = std::filesystem::path(std::wstring(buf, n)) / name;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return base::Error("failed to create temporary directory");
}

base::Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  os::UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return os::last_os_error();
  base::Status status;
  while (status && !bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) status = os::last_os_error();
    else bytes.remove_prefix(written);
  }
  // Closed here, not by the owner: a failed close is the write's failure.
  if (!CloseHandle(file.release()) && status) status = os::last_os_error();
  return status;
}

std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

}  // namespace

ShellStart installer_shell_start(const std::filesystem::path& path, InstallerKind kind, const std::string& mode) {
  if (kind == InstallerKind::Msi) {
    const wchar_t* level = mode == "quiet" ? L"/quiet" : mode == "basicUi" ? L"/qb" : L"/passive";
    return {L"msiexec.exe", L"/i " + quoted(path.native()) + L" " + level};
  }
  return {path.native(), mode == "quiet" ? L"/S" : mode == "basicUi" ? L"" : L"/P"};
}

std::string shell_execute_error_text(intptr_t code) {
  switch (code) {
    case 0:
    case ERROR_OUTOFMEMORY:
      return "the system is out of memory or resources";
    case ERROR_FILE_NOT_FOUND:   // SE_ERR_FNF
    case ERROR_PATH_NOT_FOUND:   // SE_ERR_PNF
    case ERROR_ACCESS_DENIED:    // SE_ERR_ACCESSDENIED
    case ERROR_NOT_ENOUGH_MEMORY:  // SE_ERR_OOM
    case ERROR_BAD_FORMAT:
      return os::os_error_text(static_cast<int>(code));
    case SE_ERR_SHARE:
      return "a sharing violation occurred";
    case SE_ERR_NOASSOC:
      return "no application is associated with the installer";
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return "the DDE transaction failed";
    case SE_ERR_DLLNOTFOUND:
      return "the specified DLL was not found";
    default:
      return "ShellExecuteW failed with code " + std::to_string(code);
  }
}

base::Status start_installer(const Installer& installer, const std::string& mode,
                             const std::function<void()>& pre_exit_hook) {
  const auto kind = windows_installer_kind(installer.bytes);
  if (!kind) return base::Error("invalid updater binary format");
  auto folder = make_temp_folder();
  if (!folder) return folder.error();
  const std::filesystem::path path = *folder / wide(installer.file_name);
  if (auto written = write_new_file(path, installer.bytes); !written) {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    return written;
  }
  if (pre_exit_hook) pre_exit_hook();
  const ShellStart start = installer_shell_start(path, *kind, mode);
  const auto result = reinterpret_cast<intptr_t>(ShellExecuteW(
      nullptr, L"open", start.file.c_str(), start.parameters.empty() ? nullptr : start.parameters.c_str(), nullptr,
      SW_SHOW));
  if (result > 32) std::_Exit(0);
  return base::Error(shell_execute_error_text(result));
}

}  // namespace updater
