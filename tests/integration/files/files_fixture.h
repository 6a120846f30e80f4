// A granted-folder world for the file commands: a temporary root holding a
// data folder and the folders a test grants, and direct command calls.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/json_write.h"
#include "src/main/commands.h"
#include "src/main/folder_grants.h"
#include "tests/unit/files/fake_app.h"
#include "tests/unit/files/temp_folder.h"

namespace files_test {

namespace fs = std::filesystem;

inline const std::string kNotGranted = std::string(shell::kFolderNotGranted);
inline const std::string kNotFound = std::string(shell::kLocationNotFound);

class FilesWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = root_.path() / "data/com.brackenfol.velko.workbench";
    app_ = make_fake_app({.data_folder = data_});
  }

  fs::path store() const { return data_ / "allowed-folders.json"; }

  // Writes the store with these entries, exactly as the shell would.
  void grant(const std::vector<std::string>& folders) {
    fs::create_directories(data_);
    write_text(store(), shell::grants_store_text(folders));
  }

  fs::path make_dir(const std::string& rel) {
    fs::create_directories(root_.path() / rel);
    return root_.path() / rel;
  }

  Reply call(void (*command)(fw::CommandCall), const std::string& name, const nlohmann::json& args) {
    return call_command(command, app_, name, args.dump());
  }
  Reply list(const std::string& path) { return call(shell::list_folder, "list_folder", {{"path", path}}); }
  Reply read(const std::string& path) { return call(shell::read_file, "read_file", {{"path", path}}); }
  Reply write(const std::string& dir, const std::string& name, const nlohmann::json& data) {
    return call(shell::write_to_folder, "write_to_folder", {{"dir", dir}, {"name", name}, {"data", data}});
  }

  static Reply ok_json(const std::string& json) { return Reply{true, json}; }
  static Reply ok_string(const std::string& s) { return Reply{true, base::json_string(s)}; }
  static Reply error(const std::string& text) { return Reply{false, text}; }

  TempFolder root_;
  fs::path data_;
  fw::AppHandle app_ = make_fake_app({});
};

// A granted folder and a folder beside it that no grant covers.
class GrantedAndOutside : public FilesWorld {
 protected:
  void SetUp() override {
    FilesWorld::SetUp();
    granted_ = make_dir("granted");
    outside_ = make_dir("outside");
    grant({granted_.string()});
  }
  fs::path granted_, outside_;
};

}  // namespace files_test
