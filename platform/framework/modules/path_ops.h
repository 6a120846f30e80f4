// Path text operations of the path module, by the path rules of the system
// the program is built for (platform/base/path_rules.h): on POSIX '/'
// separates and a leading '/' makes a path absolute; on Windows "\" and "/"
// separate and roots are drives, UNC shares and verbatim prefixes. Each
// takes the syntax as its last argument, so both forms can be tested on
// any host. Pure functions on strings: nothing here looks at the file
// system. No OS calls.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/path_rules.h"

namespace fw::modules {

// Removes "." segments, empty segments and "x/.." pairs; keeps a trailing
// '/'; an empty path is ".". Leading ".." of a relative path stay, those of
// an absolute path fall away ("/../a" is "/a").
std::string normalize_path(std::string_view path, const base::PathSyntax& syntax = base::path_rules::syntax());

// Joins the non-empty parts with '/' and normalises; no parts is ".".
std::string join_paths(std::span<const std::string> parts,
                       const base::PathSyntax& syntax = base::path_rules::syntax());

// From the last part back to the first absolute one, then `cwd` in front
// when none is absolute; normalised, without a trailing '/'.
std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd,
                          const base::PathSyntax& syntax = base::path_rules::syntax());

// The path without its last segment ("/a/b" -> "/a", "a" -> ".", "/" -> "/").
std::string path_dirname(std::string_view path, const base::PathSyntax& syntax = base::path_rules::syntax());

// The last segment, trailing '/' ignored; with `ext`, that ending is cut off
// unless it is the whole segment.
std::string path_basename(std::string_view path, std::string_view ext = {},
                          const base::PathSyntax& syntax = base::path_rules::syntax());

// The last segment's extension from its last '.' on (".txt"); "" when there
// is none or the segment only starts with a dot (".profile").
std::string path_extname(std::string_view path, const base::PathSyntax& syntax = base::path_rules::syntax());

bool path_is_absolute(std::string_view path, const base::PathSyntax& syntax = base::path_rules::syntax());

}  // namespace fw::modules
