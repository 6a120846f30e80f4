// The file commands' pure rules: names, extensions, URLs, paths, order and
// the JSON texts they answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/main/external_links.h"
#include "src/main/folder_grants.h"
#include "src/main/folder_listing.h"
#include "src/main/save_path.h"
#include "src/main/write_to_folder.h"

namespace {

TEST(SaveName, SanitizeReplacesReservedAndControlCharacters) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"path_and_colon", "案卷/第1页:草稿?.docx", "案卷_第1页_草稿_.docx"},
      {"all_nine", "<>:\"/\\|?*", "_________"},
      {"tab_lf", "a\tb\nc", "a_b_c"},
      {"del", "a\x7F" "b", "a_b"},
      {"nul", std::string("a\0b", 3), "a_b"},
      {"c1_control_u0085", "a\xC2\x85" "b", "a_b"},
      {"c1_bounds", "\xC2\x80\xC2\x9F", "__"},
      {"nbsp_stays", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      {"latin1_stays", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"empty", "", ""},
      {"trailing_dots_spaces_stay", "con. . ", "con. . "},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::sanitize_file_name(c.in), c.out) << c.name;
}

TEST(SaveName, ExtensionAndTypeLabel) {
  struct Case {
    const char* name;
    std::string in, extension, label;
  } cases[] = {
      {"upper_pdf", "report.PDF", "pdf", "PDF 文档"},
      {"docx", "案卷_第1页_草稿_.docx", "docx", "Word 文档"},
      {"zip", "a.zip", "zip", "压缩包"},
      {"xlsx", "b.XLSX", "xlsx", "Excel 表格"},
      {"doc_has_no_row", "c.doc", "doc", "文件"},
      {"xls_has_no_row", "c.xls", "xls", "文件"},
      {"leading_dot_only", ".pdf", "", "文件"},
      {"no_dot", "notes", "", "文件"},
      {"trailing_dot", "notes.", "", "文件"},
      {"last_dot_wins", "a.tar.GZ", "gz", "文件"},
      {"empty", "", "", "文件"},
      {"unicode_lowered", "x.ÄBC", "äbc", "文件"},
  };
  for (const auto& c : cases) {
    const std::string ext = shell::save_extension(c.in);
    EXPECT_EQ(ext, c.extension) << c.name;
    EXPECT_EQ(shell::save_type_labels(ext), c.label) << c.name;
  }
}

TEST(ExternalUrl, RuleTable) {
  const std::string https = std::string(shell::kHttpsOnly);
  const std::string gov = std::string(shell::kGovernmentOnly);
  struct Case {
    const char* name;
    std::string url;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"bare_domain", "https://gov.cn", ""},
      {"www", "https://www.gov.cn/", ""},
      {"capitals", "https://WWW.GOV.CN/Index.HTML", ""},
      {"dot_domain", "https://.gov.cn", ""},
      {"query_after_host", "https://www.gov.cn?x=1", ""},
      {"fragment_after_host", "https://www.gov.cn#top", ""},
      {"non_ascii_path", "https://www.gov.cn/政策/%E6%96%87?q=é#frag", ""},
      {"punycode", "https://xn--fiq228c.gov.cn/", ""},
      {"kelvin_lowers_to_ascii", "https://\xE2\x84\xAA.gov.cn/", ""},
      {"digits_hyphen", "https://a-1.b2.gov.cn/", ""},
      {"http", "http://www.gov.cn/", https},
      {"upper_scheme", "HTTPS://www.gov.cn/", https},
      {"short", "https:/", https},
      {"empty", "", https},
      {"scheme_only", "https://", gov},
      {"empty_host", "https:///path", gov},
      {"no_dot_before", "https://xgov.cn/", gov},
      {"continues_after", "https://www.gov.cn.evil.com/", gov},
      {"port", "https://www.gov.cn:443/", gov},
      {"userinfo", "https://user@www.gov.cn/", gov},
      {"backslash", "https://www.gov.cn\\@evil.com/", gov},
      {"non_ascii_host", "https://政府.gov.cn/", gov},
      {"dotted_i_two_chars", "https://\xC4\xB0.gov.cn/", gov},
      {"space_in_path", "https://www.gov.cn/a b", gov},
      {"tab_in_path", "https://www.gov.cn/a\tb", gov},
      {"lf_in_query", "https://www.gov.cn/?a\nb", gov},
      {"quote_in_fragment", "https://www.gov.cn/#\"x", gov},
      {"del", "https://www.gov.cn/\x7F", gov},
      {"c1_control", "https://www.gov.cn/\xC2\x85", gov},
      {"other_country", "https://www.gov.uk/", gov},
  };
  for (const auto& c : cases) {
    const auto result = shell::external_url_allowed(c.url);
    if (c.refusal.empty()) {
      EXPECT_TRUE(result.ok()) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error().text(), c.refusal) << c.name;
    }
  }
}

TEST(WriteName, RulesAndFolderContainment) {
  struct Case {
    const char* name;
    std::string in;
    bool allowed, stays;
  } cases[] = {
      {"plain", "report.pdf", true, true},
      {"one_dot", ".", true, false},
      {"two_dots", "..", false, true},
      {"three_dots", "...", false, true},
      {"inner_dots", "report..final.pdf", false, true},
      {"slash", "a/b", false, true},
      {"backslash", "a\\b", false, true},
      {"empty", "", false, true},
      {"drive_prefix", "C:x", true, false},
      {"drive_lower", "x:y", true, false},
      {"drive_only", "C:", true, false},
      {"colon_later", "ab:c", true, true},
      {"digit_colon", "1:c", true, true},
      {"hidden", ".env", true, true},
      {"trailing_dot", "notes.", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::file_name_allowed(c.in), c.allowed) << c.name;
    EXPECT_EQ(shell::name_stays_in_folder(c.in), c.stays) << c.name;
  }
}

TEST(GrantPaths, ComponentWisePrefix) {
  struct Case {
    const char* name;
    std::string path, grant;
    bool starts;
  } cases[] = {
      {"same", "/cases", "/cases", true},
      {"sub_folder", "/cases/a/b.txt", "/cases", true},
      {"sibling_common_prefix", "/cases2", "/cases", false},
      {"sibling_longer_grant", "/cases", "/cases2", false},
      {"root_grant", "/anything/at/all", "/", true},
      {"root_itself", "/", "/", true},
      {"trailing_separator", "/cases/a", "/cases/", true},
      {"doubled_separator", "/cases//a", "//cases", true},
      {"case_matters", "/Cases/a", "/cases", false},
      {"relative_grant", "/cases/a", "cases", false},
      {"empty_grant_matches_nothing", "/cases", "", false},
      {"parent_of_grant", "/", "/cases", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::path_starts_with(c.path, c.grant), c.starts) << c.name;
  EXPECT_TRUE(shell::paths_equal("/a//b/", "/a/b"));
  EXPECT_FALSE(shell::paths_equal("/a/b", "a/b"));
  EXPECT_FALSE(shell::paths_equal("/a/b", "/a/b/c"));
  EXPECT_TRUE(shell::path_is_granted("/x/y", {"/other", "/x"}));
  EXPECT_FALSE(shell::path_is_granted("/x/y", {}));
}

TEST(GrantsStore, ParseTable) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    V grants;
  } cases[] = {
      {"valid", R"(["/a","/b c"])", V{"/a", "/b c"}},
      {"white_space_around", " \t\r\n[ \"/a\" ,\n\"/b\" ]\n ", V{"/a", "/b"}},
      {"escapes", R"(["/a\\b","/q\"","/\u00e9"])", V{"/a\\b", "/q\"", "/\xC3\xA9"}},
      {"empty_array", "[]", V{}},
      {"empty_file", "", V{}},
      {"bom", "\xEF\xBB\xBF[\"/a\"]", V{}},
      {"number_among_strings", R"(["/a",1,"/b"])", V{}},
      {"trailing_text", R"(["/a"]x)", V{}},
      {"two_arrays", R"(["/a"]["/b"])", V{}},
      {"object", R"({"a":"/a"})", V{}},
      {"string", R"("/a")", V{}},
      {"invalid_utf8", "[\"/\xFF\"]", V{}},
      {"truncated", R"(["/a",)", V{}},
      {"form_feed_not_white_space", "\f[\"/a\"]", V{}},
      {"nul_then_garbage", std::string(R"(["/a"])") + '\0' + "garbage", V{}},
      {"nul_at_the_end", std::string(R"(["/a"])") + '\0', V{}},
      {"nested_a_million_deep", std::string(1000000, '[') + std::string(1000000, ']'), V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::parse_grants_store(c.text), c.grants) << c.name;
}

TEST(GrantsStore, WrittenCompactWithStandardEscaping) {
  EXPECT_EQ(shell::grants_store_text({"/a", "/b"}), R"(["/a","/b"])");
  EXPECT_EQ(shell::grants_store_text({"/q\"\\/\n\x01"}), R"(["/q\"\\/\n\u0001"])");
  // Bytes that are not UTF-8 become U+FFFD before writing.
  EXPECT_EQ(shell::collect_grant_strings({"/caf\xE9"}), std::vector<std::string>{"/caf\xEF\xBF\xBD"});
  const std::vector<std::string> round = {"/x", "/y/\xE6\xA1\x88"};
  EXPECT_EQ(shell::parse_grants_store(shell::grants_store_text(round)), round);
}

std::vector<std::string> sorted_names(std::vector<std::string> names) {
  std::vector<shell::FolderEntry> entries;
  for (auto& n : names) entries.push_back({.name = n});
  shell::sort_folder_entries(entries);
  std::vector<std::string> out;
  for (auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(FolderEntries, SortedByUtf8Bytes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(sorted_names({"a.txt", "B.txt", "A.txt"}), (V{"A.txt", "B.txt", "a.txt"}));
  EXPECT_EQ(sorted_names({"ab", "a"}), (V{"a", "ab"}));
  EXPECT_EQ(sorted_names({"file2", "file10"}), (V{"file10", "file2"}));
  // Non-ASCII bytes (0x80 and above) sort after ASCII, as unsigned bytes.
  EXPECT_EQ(sorted_names({"\xE6\xA1\x88", "z", "\xC3\xA9"}), (V{"z", "\xC3\xA9", "\xE6\xA1\x88"}));
  // Stable: equal names keep their order (paths tell them apart).
  std::vector<shell::FolderEntry> same = {{.name = "x", .path = "1"}, {.name = "x", .path = "2"}, {.name = "a"}};
  shell::sort_folder_entries(same);
  EXPECT_EQ(same[1].path, "1");
  EXPECT_EQ(same[2].path, "2");
}

TEST(FolderEntries, JsonShape) {
  std::string out;
  shell::folder_entry_to_json(out, {.name = "a\"b", .path = "/c\\d/a\"b", .size = 18446744073709551615ull, .is_dir = false});
  EXPECT_EQ(out, R"({"name":"a\"b","path":"/c\\d/a\"b","size":18446744073709551615,"is_dir":false})");
  EXPECT_EQ(shell::folder_entries_json({}), "[]");
  EXPECT_EQ(shell::folder_entries_json({{.name = "d", .path = "/d", .size = 0, .is_dir = true}, {.name = "e", .path = "/e", .size = 3}}),
            R"([{"name":"d","path":"/d","size":0,"is_dir":true},{"name":"e","path":"/e","size":3,"is_dir":false}])");
  EXPECT_EQ(shell::join_child_path("/", "etc"), "/etc");
  EXPECT_EQ(shell::join_child_path("/cases", "a.txt"), "/cases/a.txt");
}

TEST(ByteArray, JsonOfEveryValue) {
  EXPECT_EQ(shell::byte_array_json({}), "[]");
  const std::vector<uint8_t> abc = {97, 98, 99};
  EXPECT_EQ(shell::byte_array_json(abc), "[97,98,99]");
  const std::vector<uint8_t> edges = {0, 9, 10, 99, 100, 255};
  EXPECT_EQ(shell::byte_array_json(edges), "[0,9,10,99,100,255]");
  std::vector<uint8_t> all;
  for (int round = 0; round < 3; ++round)
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
  const auto parsed = nlohmann::json::parse(shell::byte_array_json(all));
  EXPECT_EQ(parsed.get<std::vector<int>>(), std::vector<int>(all.begin(), all.end()));

  // Long inputs of every length remainder, against a plain encoder.
  uint64_t x = 88172645463325252ull;
  for (size_t n : {1u, 7u, 8u, 9u, 1015u, 1016u, 1017u, 65543u}) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) x ^= x << 13, x ^= x >> 7, x ^= x << 17, b = static_cast<uint8_t>(x);
    std::string want = "[";
    for (size_t i = 0; i < n; ++i) want += (i ? "," : "") + std::to_string(bytes[i]);
    want += "]";
    std::string appended = "prefix";
    shell::append_byte_array_json(appended, bytes);
    EXPECT_EQ(shell::byte_array_json(bytes), want) << n;
    EXPECT_EQ(appended, "prefix" + want) << n;
  }
}

TEST(GrantToken, KnownAnswerAndShape) {
  // Expected values from the Python transcription in siphash_reference.py.
  uint64_t k0 = 0x0706050403020100ull;
  const os::Nanos128 t0 = static_cast<os::Nanos128>(1767168000123456789ull);
  std::vector<os::Nanos128> times = {t0, t0 + 1000};
  size_t next = 0;
  EXPECT_EQ(shell::grant_token_from(k0, 0x0f0e0d0c0b0a0908ull, [&] { return times[next++]; }, 4242),
            "a98ad6dbf1ab52e4d5f0197a218d4609");
  EXPECT_EQ(k0, 0x0706050403020102ull);

  uint64_t wrapping = ~0ull;
  times = {0, (static_cast<os::Nanos128>(1) << 127) + 5};
  next = 0;
  EXPECT_EQ(shell::grant_token_from(wrapping, 0x0123456789abcdefull, [&] { return times[next++]; }, 0xffffffffu),
            "ba4d39ed776f6a75adc303c278886b17");
  EXPECT_EQ(wrapping, 1u);

  const std::string a = shell::new_grant_token(), b = shell::new_grant_token();
  EXPECT_NE(a, b);
  for (const auto& t : {a, b}) {
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
  }
}

}  // namespace
