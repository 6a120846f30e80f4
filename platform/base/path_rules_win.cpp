#include "platform/base/path_rules.h"

#ifndef _WIN32
#error "path_rules_win.cpp is the Windows form"
#endif

#include "platform/base/posix_path.h"
#include "platform/base/windows_path.h"

namespace base::path_rules {

const char kSeparator = '\\';

const PathSyntax& syntax() { return winpath::syntax(); }

bool paths_equal(std::string_view a, std::string_view b) { return winpath::paths_equal(a, b); }
bool path_starts_with(std::string_view path, std::string_view prefix) { return winpath::path_starts_with(path, prefix); }
std::string join_child(std::string_view folder, std::string_view name) { return winpath::join_child(folder, name); }
std::optional<std::string> parent(std::string_view path) { return winpath::parent(path); }
bool is_absolute(std::string_view path) { return winpath::is_absolute(path); }

}  // namespace base::path_rules
