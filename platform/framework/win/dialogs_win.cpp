// The file dialogs as the Windows common item dialogs (IFileOpenDialog in
// folder mode, IFileSaveDialog). Each runs in its own single-threaded COM
// apartment, initialised and uninitialised around the dialog.
#include "platform/framework/dialogs.h"

#include <windows.h>
#include <shobjidl.h>

#include <string>

#include "platform/base/utf.h"
#include "platform/framework/win/com_ptr_win.h"

namespace fw {
namespace {

std::wstring wide(std::string_view utf8) {
  const std::u16string units = base::utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

// COM for this thread for as long as the object lives; a thread that
// already has a single-threaded apartment counts as initialised (S_FALSE)
// and is balanced the same way.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// The file-system path of the dialog's result item as UTF-8; nullopt when
// the item has none or it is not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> result_path(IFileDialog* dialog) {
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out()))) return std::nullopt;
  wchar_t* raw = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw)) || raw == nullptr) return std::nullopt;
  const std::u16string_view units(reinterpret_cast<const char16_t*>(raw), wcslen(raw));
  std::string path = base::utf16_to_utf8_lossy(units);
  const bool exact = base::utf8_to_utf16(path) == units;
  CoTaskMemFree(raw);
  if (!exact) return std::nullopt;
  return path;
}

// Everything after CoCreateInstance of the save dialog, in order; false at
// the first failing call.
bool prepare_save_dialog(IFileSaveDialog* dialog, const SaveDialogSettings& settings) {
  if (settings.default_extension && !settings.default_extension->empty() &&
      FAILED(dialog->SetDefaultExtension(wide(*settings.default_extension).c_str())))
    return false;
  const std::wstring type_name = wide(settings.filter_name);
  const std::wstring type_pattern = wide(settings.filter_pattern);
  const COMDLG_FILTERSPEC type{type_name.c_str(), type_pattern.c_str()};
  if (FAILED(dialog->SetFileTypes(1, &type))) return false;
  if (settings.start_folder) {
    std::wstring folder = wide(*settings.start_folder);
    if (folder.starts_with(L"\\\\?\\")) folder.erase(0, 4);
    ComPtr<IShellItem> item;
    if (FAILED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem, item.out_void()))) return false;
    if (FAILED(dialog->SetFolder(item.get()))) return false;
  }
  if (FAILED(dialog->SetFileName(wide(settings.file_name).c_str()))) return false;
  if (FAILED(dialog->SetTitle(wide(settings.title).c_str()))) return false;
  return true;
}

}  // namespace

std::optional<std::string> show_folder_dialog_native(const AppHandle&, const std::string& title) {
  ComApartment com;
  if (!com.ok()) return std::nullopt;
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              dialog.out_void())))
    return std::nullopt;
  // No start folder, file name or file types; the options replace the
  // dialog's defaults without reading them.
  if (FAILED(dialog->SetTitle(wide(title).c_str()))) return std::nullopt;
  if (FAILED(dialog->SetOptions(FOS_PICKFOLDERS))) return std::nullopt;
  if (FAILED(dialog->Show(nullptr))) return std::nullopt;  // cancelling fails too
  return result_path(dialog.get());
}

std::optional<std::string> show_save_dialog_native(const AppHandle&, const SaveDialogSettings& settings) {
  ComApartment com;
  if (!com.ok()) return std::nullopt;
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              dialog.out_void())))
    return std::nullopt;
  // SetOptions is never called: the dialog's defaults (the prompt before
  // replacing a file among them) apply.
  if (!prepare_save_dialog(dialog.get(), settings)) return std::nullopt;
  if (FAILED(dialog->Show(static_cast<HWND>(settings.owner)))) return std::nullopt;
  return result_path(dialog.get());
}

}  // namespace fw
