// Command cases whose input and answer text are the same on every system:
// the Linux tier (tests/integration/files) and the Wine tier
// (tests/wine/commands) both iterate these rows. Paths are written with "/"
// and relative to a fixture both tiers lay out the same way; a tier turns
// them into its own separator. Rows whose shape is one system's own
// (verbatim paths, drive letters, links, mode bits) stay in that tier's test.
#pragma once

#include <optional>
#include <string_view>

namespace command_cases {

// Written answers. kNotGranted / kNotFound are the shell's own constants.
inline constexpr std::string_view kBadName = "文件名不合法";
inline constexpr std::string_view kNotInFolder = "只能写回已选择的文件夹";
inline constexpr std::string_view kNotAFolder = "这不是一个文件夹";

// The grant fixture: a granted folder kGrantedName holding an empty folder
// "sub" and a file "a.txt" (3 bytes), and beside it a folder named
// kGrantedName followed by "2". `suffix` is appended to the granted
// folder's path as the user writes it.
inline constexpr std::string_view kGrantedName = "Cases";
enum class Listed { Empty, NotGranted, NotFound, NotAFolder };
struct GrantRow {
  const char* name;
  std::string_view suffix;
  Listed answer;
};
inline constexpr GrantRow kGrantRows[] = {
    {"a folder below", "/sub", Listed::Empty},
    {"trailing separator", "/sub/", Listed::Empty},
    {"dot parts", "/./sub/../sub", Listed::Empty},
    {"sibling whose name starts the same", "2", Listed::NotGranted},
    {"a way out through ..", "/../Cases2", Listed::NotGranted},
    {"missing inside the grant", "/nope", Listed::NotFound},
    {"a file inside", "/a.txt", Listed::NotAFolder},
};

// write_to_folder's name checks, into the granted folder itself; checked
// before the grant and the file system on every system.
struct WriteNameRow {
  const char* name;
  std::string_view file;
  std::string_view answer;
};
inline constexpr WriteNameRow kWriteNameRows[] = {
    {"empty name", "", kBadName},
    {"slash", "a/b", kBadName},
    {"backslash", "a\\b", kBadName},
    {"two dots", "..", kBadName},
    {"inner dots", "report..final.pdf", kBadName},
    {"one dot", ".", kNotInFolder},
    {"drive prefix", "C:x", kNotInFolder},
};

// open_external's refusals: nothing is started for any of them.
struct UrlRefusalRow {
  std::string_view url;
  std::string_view answer;
};
inline constexpr UrlRefusalRow kUrlRefusalRows[] = {
    {"http://www.gov.cn/", "只能打开 https 官方页面"},
    {"https://www.gov.cn.evil.com/", "只能打开政府官方网站"},
    {"https://www.gov.cn/a b", "只能打开政府官方网站"},
};

// The save dialog's settings from the page's default name (cancelled: no
// answer scripted). The extension is lower-cased in full, the same on every
// system whatever the C library's locale.
struct SaveDialogRow {
  const char* name;
  std::string_view in, file_name, filter_name, pattern;
  std::optional<std::string_view> extension;
};
inline constexpr SaveDialogRow kSaveDialogRows[] = {
    {"pdf", "report.PDF", "report.PDF", "PDF 文档", "*.pdf", "pdf"},
    {"docx sanitized", "案卷/第1页:草稿?.docx", "案卷_第1页_草稿_.docx", "Word 文档", "*.docx", "docx"},
    {"dot only", ".pdf", ".pdf", "All Files", "*.*", std::nullopt},
    {"no dot", "notes", "notes", "All Files", "*.*", std::nullopt},
    {"trailing dot", "notes.", "notes.", "All Files", "*.*", std::nullopt},
    {"gz", "a.tar.GZ", "a.tar.GZ", "文件", "*.gz", "gz"},
    {"empty", "", "", "All Files", "*.*", std::nullopt},
    {"non-ASCII extension", "报告.ÉTÉ", "报告.ÉTÉ", "文件", "*.été", "été"},
};

}  // namespace command_cases
