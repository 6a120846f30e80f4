// Test helper: starts the folder picker (argv[1]) with an output path in the
// folder argv[2] whose name holds an unpaired surrogate, which no Linux
// command line can carry into Wine, and answers the picker's exit code.
// Before the run it makes a file of that name when the file system takes
// one (Wine's refuses such names); that file must survive, since the picker
// refuses such a path whole. Either way the picker must end by itself,
// without showing its dialog.
// Exit codes of its own: 100 usage, 101 start failed, 102 file was deleted.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 100;
  const std::wstring picker = argv[1];
  const std::wstring output = std::wstring(argv[2]) + L"\\out-\xD800-x.txt";

  bool made = false;
  HANDLE h = CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(h, "earlier", 7, &written, nullptr);
    CloseHandle(h);
    made = true;
  }

  std::wstring command_line = L"\"" + picker + L"\" \"" + output + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(picker.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info))
    return 101;
  // The picker must end at once without a dialog; a stall fails the case
  // with its own code instead of hanging it.
  if (WaitForSingleObject(info.hProcess, 30000) != WAIT_OBJECT_0) {
    std::fwprintf(stderr, L"the picker (pid %lu) still runs after 30 s; ended\n", info.dwProcessId);
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 103;
  }
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);

  if (made) {
    const bool survived = GetFileAttributesW(output.c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileW(output.c_str());
    if (!survived) return 102;
  }
  return static_cast<int>(code);
}
