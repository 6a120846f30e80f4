#include "tests/wine/os/win_test_support.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/os/random.h"

namespace wintest {
namespace fs = std::filesystem;

std::string random_hex() {
  uint8_t bytes[8] = {};
  os::fill_random(bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

namespace {

constexpr int kMaxTreeDepth = 64;

std::string last_error_text(const char* what, const std::wstring& path) {
  return std::string(what) + " " + narrow(path) + " failed with error " + std::to_string(GetLastError());
}

// Retries `step` while it fails with an error that a pending deletion or a
// handle that is just being closed explains, for up to 10 s.
template <typename Step>
bool retry_pending(Step step) {
  for (int i = 0; i < 200; ++i) {
    if (step()) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_DIR_NOT_EMPTY && error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
      return false;
    Sleep(50);
  }
  return false;
}

std::string remove_entry(const std::wstring& path, int depth);

std::string remove_children(const std::wstring& folder, int depth) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return last_error_text("listing", folder);
  }
  std::vector<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const auto& name : names)
    if (auto failed = remove_entry(folder + L"\\" + name, depth + 1); !failed.empty()) return failed;
  return {};
}

std::string remove_entry(const std::wstring& path, int depth) {
  if (depth > kMaxTreeDepth) return "folders nested deeper than " + std::to_string(kMaxTreeDepth) + " at " + narrow(path);
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return last_error_text("reading the attributes of", path);
  }
  if (attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
  const bool folder = attrs & FILE_ATTRIBUTE_DIRECTORY;
  if (folder && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT))
    if (auto failed = remove_children(path, depth); !failed.empty()) return failed;
  const bool removed = folder ? retry_pending([&] { return RemoveDirectoryW(path.c_str()) != 0; })
                              : retry_pending([&] { return DeleteFileW(path.c_str()) != 0; });
  if (!removed) return last_error_text(folder ? "removing the folder" : "deleting", path);
  return {};
}

}  // namespace

std::string remove_tree(const fs::path& path) { return remove_entry(path.wstring(), 0); }

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  const std::string unique = random_hex();
  path_ = fs::path(std::wstring(base, n)) /
          (L"velko-w32-\u6848-" + self_path().stem().wstring() + L"-" + std::wstring(unique.begin(), unique.end()));
  std::error_code ec;
  if (!fs::create_directories(path_, ec)) ADD_FAILURE() << "cannot make the test folder " << narrow(path_.wstring());
}

TempDir::~TempDir() {
  const std::string failed = remove_tree(path_);
  if (!failed.empty()) {
    const std::string text = "the test folder " + narrow(path_.wstring()) + " was not removed: " + failed;
    if (::testing::UnitTest::GetInstance()->current_test_info()) {
      ADD_FAILURE() << text;
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
}

base::Result<int> wait_limited(os::ChildProcess& child, std::chrono::milliseconds limit,
                               const std::function<std::string()>& state) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child.pid());
  if (process == nullptr) return child.wait();  // already gone and reaped by the system
  const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(limit.count()));
  CloseHandle(process);
  if (waited == WAIT_OBJECT_0) return child.wait();
  std::string text = "child " + std::to_string(child.pid()) + " still running after " +
                     std::to_string(limit.count()) + " ms (wait answered " + std::to_string(waited) +
                     "); ended by the test";
  if (state) text += "; " + state();
  (void)child.terminate(1);
  return base::Error(text);
}

std::function<std::string()> report_so_far(const fs::path& report) {
  return [report] {
    std::error_code ec;
    if (fs::exists(report.wstring() + L".part", ec)) return "report half written: " + read_text(report.wstring() + L".part");
    if (!fs::exists(report, ec)) return std::string("no report written yet");
    return "report: " + read_text(report);
  };
}

std::optional<std::wstring> get_env(const std::wstring& name) {
  std::wstring value(32768, L'\0');
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(n);
  return value;
}

ScopedEnv::ScopedEnv(std::wstring name, std::optional<std::wstring> value)
    : name_(std::move(name)), old_(get_env(name_)) {
  SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

fs::path self_path() {
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return fs::path(std::wstring(buf, n));
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

namespace {

void report_arguments(std::ostringstream& out) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 0; i < argc; ++i) out << "arg=" << narrow(argv[i]) << "\n";
  LocalFree(argv);
}

void report_environment(std::ostringstream& out) {
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) out << "env:" << narrow(e) << "\n";
  FreeEnvironmentStringsW(block);
}

void report_streams(std::ostringstream& out) {
  char byte;
  DWORD got = 0;
  const BOOL ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
  out << "stdin=" << (ok && got == 0 ? "eof" : ok ? "data" : "error:" + std::to_string(GetLastError())) << "\n";
  out << "stdout_type=" << GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) << "\n";
  out << "stderr_type=" << GetFileType(GetStdHandle(STD_ERROR_HANDLE)) << "\n";
  if (auto probe = get_env(L"VELKO_CHILD_PROBE_HANDLE")) {
    const HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::stoull(*probe)));
    DWORD flags = 0;
    out << "probe_handle=" << (GetHandleInformation(h, &flags) ? "open" : "closed") << "\n";
  }
}

void write_std(DWORD which, const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

int child_report() {
  std::ostringstream out;
  report_arguments(out);
  wchar_t cwd[32768];
  const DWORD n = GetCurrentDirectoryW(32768, cwd);
  out << "cwd=" << narrow(std::wstring(cwd, n)) << "\n";
  report_streams(out);
  out << "pid=" << GetCurrentProcessId() << "\n";
  report_environment(out);
  write_std(STD_OUTPUT_HANDLE, "to-stdout\n");
  write_std(STD_ERROR_HANDLE, "to-stderr\n");
  const auto report = get_env(L"VELKO_CHILD_REPORT");
  if (!report) return 2;
  // Written to a side name and renamed, so a waiting test never reads half.
  const fs::path part = *report + L".part";
  write_text(part, out.str());
  return MoveFileExW(part.c_str(), report->c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}

}  // namespace

std::optional<int> run_child_mode() {
  const auto mode = get_env(L"VELKO_CHILD_MODE");
  if (!mode) return std::nullopt;
  if (*mode == L"report") return child_report();
  if (*mode == L"report_then_sleep") {
    const int code = child_report();
    if (code != 0) return code;
    Sleep(60000);
    return 0;
  }
  if (*mode == L"sleep") {
    Sleep(60000);
    return 0;
  }
  return 4;
}

Report parse_report(const std::string& text) {
  Report out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // "env:NAME=VALUE": the name may itself begin with '=' ("=C:").
    const size_t from = line.rfind("env:", 0) == 0 ? 5 : 0;
    const size_t eq = line.find('=', from);
    if (eq == std::string::npos) continue;
    out.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

std::vector<std::string> all_of(const Report& report, const std::string& key) {
  std::vector<std::string> out;
  for (auto [it, end] = report.equal_range(key); it != end; ++it) out.push_back(it->second);
  return out;
}

std::vector<std::string> env_names(const std::string& report_text) {
  std::vector<std::string> out;
  std::istringstream in(report_text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("env:", 0) != 0) continue;
    out.push_back(line.substr(4, line.find('=', 5) - 4));
  }
  return out;
}

}  // namespace wintest
