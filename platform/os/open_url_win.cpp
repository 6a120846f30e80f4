#include "platform/os/open_url.h"

#ifndef _WIN32
#error "open_url_win.cpp is the Windows form"
#endif

#include <windows.h>

#include "platform/os/open_url_win.h"

#include <string>

#include "platform/base/windows_command_line.h"
#include "platform/os/error.h"
#include "platform/os/unique_handle_win.h"

namespace os {
namespace {

// A folder asked of the system by one of the Get*DirectoryW calls.
template <typename Query>
std::optional<std::filesystem::path> system_folder(Query query) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const UINT n = query(buf.data(), static_cast<UINT>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    buf.resize(n);
  }
}

std::optional<std::filesystem::path> program_folder() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf).parent_path();
    }
    buf.resize(buf.size() * 2);
  }
}

std::vector<std::filesystem::path> path_folders() {
  std::vector<std::filesystem::path> out;
  const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return out;
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(L"PATH", value.data(), n));
  size_t start = 0;
  while (start <= value.size()) {
    const size_t end = std::min(value.find(L';', start), value.size());
    std::wstring folder = value.substr(start, end - start);
    // A quoted entry ("C:\Program Files\x") is taken without its quotes.
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    if (!folder.empty()) out.emplace_back(folder);
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<std::filesystem::path> url_handler_search_folders() {
  std::vector<std::filesystem::path> out;
  if (auto own = program_folder()) out.push_back(*own);
  if (auto system = system_folder(GetSystemDirectoryW)) out.push_back(*system);
  if (auto windows = system_folder(GetWindowsDirectoryW)) out.push_back(*windows);
  for (auto& folder : path_folders()) out.push_back(std::move(folder));
  return out;
}

std::optional<std::filesystem::path> find_program_in(std::wstring_view name,
                                                     const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders) {
    const std::filesystem::path candidate = folder / name;
    const DWORD attrs = GetFileAttributesW(candidate.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return std::nullopt;
}

base::Status start_url_handler(std::string_view url, const std::vector<std::filesystem::path>& folders) {
  const auto program = find_program_in(L"rundll32.exe", folders);
  if (!program) return base::Error("program not found");
  std::wstring line;
  base::append_windows_argument(line, program->native());
  line += L' ';
  base::append_windows_argument(line, L"url.dll,FileProtocolHandler");
  line += L' ';
  base::append_windows_argument(line, to_wide(url));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, /*bInheritHandles=*/TRUE, 0, nullptr, nullptr,
                      &startup, &started))
    return last_os_error();
  // Neither waited for nor looked at again.
  UniqueHandle thread(started.hThread), process(started.hProcess);
  return {};
}

base::Status open_url(std::string_view url) { return start_url_handler(url, url_handler_search_folders()); }

}  // namespace os
