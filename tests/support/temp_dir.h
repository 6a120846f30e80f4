// Test helpers shared by every Linux test target (library velko_test_support).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh folder under the system's temporary folder, by its canonical path
// (so expected paths compare as the shell answers them), removed with
// everything in it at the end of the scope, even where a test took away
// its owner's permissions.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "velko-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& child) const { return (path_ / child).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
