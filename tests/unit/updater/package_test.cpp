#include "platform/updater/package.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures/updater/minisign_tool.h"

namespace {

using updater::installer_from_package;
using updater_test::TempFolder;

const std::string kElf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(300, '\x90');

// A ZIP made by Python's zipfile from (name, content, deflate) entries.
std::string make_zip(const TempFolder& folder, const std::vector<std::tuple<std::string, std::string, bool>>& entries) {
  std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
  int i = 0;
  for (const auto& [name, content, deflate] : entries) {
    const auto file = folder.path() / ("entry" + std::to_string(i++));
    updater_test::write_text(file, content);
    script += "z.write(" + updater_test::shell_quoted(file) + ",'" + name + "'," +
              (deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
  }
  script += "z.close()\n";
  updater_test::write_text(folder.path() / "make.py", script);
  const auto zip = folder.path() / "out.zip";
  updater_test::run_or_throw("python3 " + updater_test::shell_quoted(folder.path() / "make.py") + " " +
                             updater_test::shell_quoted(zip));
  return updater_test::read_text(zip);
}

std::string outcome(std::string_view package) {
  auto r = installer_from_package(package);
  if (!r) return "error: " + r.error().text();
  return r->file_name + (r->bytes == kElf ? " = the ELF" : " = other bytes");
}

TEST(Package, TellsTheKindFromTheContent) {
  EXPECT_EQ(outcome(kElf), "installer = the ELF");
  for (std::string other : {std::string(), std::string("MZ\x90\x00", 4), std::string("\x7f" "EL"),
                            std::string("#!/bin/sh\n"), std::string("PK\x03\x04 truncated", 14),
                            std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8)})
    EXPECT_EQ(outcome(other), "error: invalid updater binary format") << other;
}

TEST(Package, FindsTheInstallerInsideZips) {
  TempFolder folder;
  EXPECT_EQ(outcome(make_zip(folder, {{"README", "text", false}, {"app/velko-setup", kElf, true}})),
            "velko-setup = the ELF");
  EXPECT_EQ(outcome(make_zip(folder, {{"velko-setup", kElf, false}})), "velko-setup = the ELF");
  // Names are reduced to their last component; nothing escapes the folder.
  EXPECT_EQ(outcome(make_zip(folder, {{"../../evil", kElf, true}})), "evil = the ELF");
  EXPECT_EQ(outcome(make_zip(folder, {{"setup.sh", "#!/bin/sh", true}, {"notes.txt", "", false}})),
            "error: binary for the current target not found in the archive");
  // A damaged deflate stream is no installer.
  std::string zip = make_zip(folder, {{"setup", kElf, true}});
  zip[40] ^= 0x55;
  EXPECT_EQ(outcome(zip), "error: binary for the current target not found in the archive");
  EXPECT_EQ(outcome(zip.substr(0, zip.size() - 10)), "error: invalid updater binary format");
}

// Archives that broke the reader, kept as they were found.
std::string fixture_zip(const char* name) {
  return updater_test::read_text(std::filesystem::path(VELKO_FIXTURES_DIR) / "updater" / "zip" / name);
}

// `zip` with each '@' of its entry names (local and central) made a NUL.
std::string with_nul_in_names(std::string zip) {
  for (size_t at = zip.find("set@up"); at != std::string::npos; at = zip.find("set@up", at)) zip[at + 3] = '\0';
  return zip;
}

// Both forms over the same hostile archives: a directory's size claim
// allocates nothing by itself, and a name is never a path nor invalid.
TEST(Package, HostileArchives) {
  TempFolder folder;
  const std::string kMz = "MZ" + std::string(40, 'B');
  std::string big_elf = kElf;
  for (int i = 0; big_elf.size() < (3 << 20); ++i) big_elf += std::to_string(int64_t{i} * 7919 % 10007);
  struct Case {
    const char* row;
    std::string zip;
    std::string linux_outcome, windows_outcome;
  };
  const std::string kNotFound = "error: binary for the current target not found in the archive";
  const Case cases[] = {
      // the directory claims 0xFFFFFFF0 bytes for a two-byte stream
      {"4 GiB claim", fixture_zip("zip_4gb_claim.zip"), kNotFound, kNotFound},
      {"drive letter", fixture_zip("zip_drive_name.zip"), kNotFound, "installer.exe"},
      {"name made with a NUL", fixture_zip("zip_nul_name.zip"), "app", kNotFound},
      {"NUL in the name", with_nul_in_names(make_zip(folder, {{"set@up", kElf, false}})), "installer", kNotFound},
      {"colon", make_zip(folder, {{"a:b", kElf, true}}), "installer", kNotFound},
      {"drive letter below a folder", make_zip(folder, {{"dist/C:setup.exe", kMz, false}}), kNotFound,
       "installer.exe"},
      {"tab", make_zip(folder, {{"set\tup", kElf, false}}), "installer", kNotFound},
      // several megabytes inflate through the growing buffer
      {"big deflated entry", make_zip(folder, {{"velko-setup", big_elf, true}}), "velko-setup", kNotFound},
  };
  for (const auto& c : cases) {
    const auto name_or_error = [](const base::Result<updater::Installer>& r) {
      return r ? r->file_name : "error: " + r.error().text();
    };
    EXPECT_EQ(name_or_error(installer_from_package(c.zip)), c.linux_outcome) << c.row;
    EXPECT_EQ(name_or_error(updater::windows_installer_from_package(c.zip)), c.windows_outcome) << c.row;
  }
  auto big = installer_from_package(make_zip(folder, {{"velko-setup", big_elf, true}}));
  ASSERT_TRUE(big.ok());
  EXPECT_TRUE(big->bytes == big_elf);
}

// The directory's size must be what the stream inflates to, neither more
// nor less.
TEST(Package, DeflatedSizeMustMatchTheDirectory) {
  TempFolder folder;
  const std::string zip = make_zip(folder, {{"setup", kElf, true}});
  const size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  for (const int delta : {-1, 1, 1000}) {
    std::string changed = zip;
    const uint32_t size = static_cast<uint32_t>(kElf.size() + delta);
    for (int i = 0; i < 4; ++i) changed[central + 24 + i] = static_cast<char>(size >> (8 * i));
    EXPECT_EQ(outcome(changed), "error: binary for the current target not found in the archive") << delta;
  }
}

}  // namespace
