// Update packages: the ZIP reader and the package kinds. Whatever installer
// comes out has a bare name (no separator, no drive, no colon, no NUL, not
// "." or ".."), the content its kind says, and a Windows name with the
// extension of that content.
#include "platform/updater/package.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

using fuzz::shown;

void check_bare(const std::string& name, std::string_view package) {
  FUZZ_CHECK(!name.empty() && name != "." && name != "..", "installer name " + shown(name));
  FUZZ_CHECK(name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos,
             "installer name " + shown(name) + " is not bare; package: " + shown(package));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view package = fuzz::as_text(data, size);
  if (const auto linux_installer = updater::installer_from_package(package)) {
    check_bare(linux_installer->file_name, package);
    FUZZ_CHECK(linux_installer->bytes.starts_with("\x7f" "ELF"), "a Linux installer that is no ELF file");
  } else {
    FUZZ_CHECK(!linux_installer.error().text().empty(), "a refusal without a reason");
  }
  if (const auto windows_installer = updater::windows_installer_from_package(package)) {
    const std::string& name = windows_installer->file_name;
    check_bare(name, package);
    const auto kind = updater::windows_installer_kind(windows_installer->bytes);
    FUZZ_CHECK(kind.has_value(), "a Windows installer of no known kind: " + shown(name));
    const std::string_view ext = *kind == updater::InstallerKind::Msi ? ".msi" : ".exe";
    FUZZ_CHECK(name.size() >= ext.size(), "installer name " + shown(name) + " without its extension");
    std::string tail = name.substr(name.size() - ext.size());
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    FUZZ_CHECK(tail == ext, "installer name " + shown(name) + " does not end in " + std::string(ext));
  }
  return 0;
}
