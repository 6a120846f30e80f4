#include "platform/base/path_rules.h"

#ifdef _WIN32
#error "path_rules_posix.cpp is the POSIX form"
#endif

#include "platform/base/posix_path.h"
#include "platform/base/windows_path.h"

namespace base::path_rules {

const char kSeparator = '/';

const PathSyntax& syntax() { return posixpath::syntax(); }

bool paths_equal(std::string_view a, std::string_view b) { return posixpath::paths_equal(a, b); }
bool path_starts_with(std::string_view path, std::string_view prefix) { return posixpath::path_starts_with(path, prefix); }
std::string join_child(std::string_view folder, std::string_view name) { return posixpath::join_child(folder, name); }
std::optional<std::string> parent(std::string_view path) { return posixpath::parent(path); }
bool is_absolute(std::string_view path) { return posixpath::is_absolute(path); }

}  // namespace base::path_rules
