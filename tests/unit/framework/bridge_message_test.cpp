#include <gtest/gtest.h>

#include "platform/framework/shared/bridge.h"
#include "platform/framework/shared/events.h"

namespace fw::bridge {
namespace {

TEST(PageMessage, SplitsIdCommandHrefAndArguments) {
  auto m = parse_page_message("42\n\"list_folder\"\n\"http://127.0.0.1:18787/a?b#c\"\n{\"path\":\"C:\\\\x\\ny\"}");
  ASSERT_TRUE(m.ok()) << m.error().text();
  EXPECT_EQ(m->id, 42u);
  EXPECT_EQ(m->command, "list_folder");
  EXPECT_EQ(m->href, "http://127.0.0.1:18787/a?b#c");
  EXPECT_EQ(m->args_json, "{\"path\":\"C:\\\\x\\ny\"}");
}

TEST(PageMessage, ArgumentsMayHoldRawLineBreaksAndEscapedNames) {
  auto m = parse_page_message("7\n\"window|inner_size\"\n\"app://localhost/index.html\"\n{\n \"a\": 1\n}");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->command, "window|inner_size");
  EXPECT_EQ(m->args_json, "{\n \"a\": 1\n}");
  auto escaped = parse_page_message("1\n\"a\\nb\\u00e9\"\n\"x\"\n{}");
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped->command, "a\nb\xc3\xa9");
}

TEST(PageMessage, RejectsMalformedMessages) {
  const char* bad[] = {
      "",                                  // nothing
      "1\n\"cmd\"\n{}",                    // no href line
      "x\n\"cmd\"\n\"href\"\n{}",          // id not a number
      "-1\n\"cmd\"\n\"href\"\n{}",         // negative id
      "1 \n\"cmd\"\n\"href\"\n{}",         // blank after id
      "\n\"cmd\"\n\"href\"\n{}",           // empty id
      "1\ncmd\n\"href\"\n{}",              // command not JSON
      "1\n42\n\"href\"\n{}",               // command not a string
      "1\n\"cmd\"\nnull\n{}",              // href not a string
      "99999999999999999999999\n\"c\"\n\"h\"\n{}",  // id out of range
  };
  for (const char* text : bad) EXPECT_FALSE(parse_page_message(text).ok()) << testing::PrintToString(text);
  // A command or href line nested a million deep is read without recursion
  // and refused like any other non-string.
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  EXPECT_FALSE(parse_page_message("1\n" + deep + "\n\"href\"\n{}").ok());
  EXPECT_FALSE(parse_page_message("1\n\"cmd\"\n" + std::string(1000000, '{') + "\n{}").ok());
}

TEST(LocalPage, OnlyTheFrameworksOwnOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/", true},
      {"app://localhost/a/b?x#y", true},
      {"app://localhost.evil/index.html", false},
      {"app://other/index.html", false},
      {"app://localhost:8080/index.html", false},
      {"http://localhost/index.html", false},
      {"http://127.0.0.1:18787/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [href, local] : cases) EXPECT_EQ(is_local_page(href), local) << href;
}

TEST(CallSourceFromHref, CarriesLabelsAndUrl) {
  auto remote = call_source("main", "main", "http://127.0.0.1:18790/page");
  EXPECT_FALSE(remote.local);
  ASSERT_TRUE(remote.url.has_value());
  EXPECT_EQ(remote.url->port(), "18790");
  EXPECT_EQ(remote.window_label, "main");
  EXPECT_TRUE(call_source("w", "v", "app://localhost/index.html").local);
  EXPECT_FALSE(call_source("w", "v", "not a url").url.has_value());
}

TEST(ReplyText, TagsOkAndErr) {
  EXPECT_EQ(reply_text(true, "[1,2]"), "ok\n[1,2]");
  EXPECT_EQ(reply_text(false, "Command x not found"), "err\nCommand x not found");
}

TEST(PageEventScript, CallsThePageApiWithNameAndPayload) {
  EXPECT_EQ(page_event_script("updater:progress", "{\"chunk\":3}"),
            "window.__DESKTOP_INTERNALS__ && window.__DESKTOP_INTERNALS__.emit(\"updater:progress\", {\"chunk\":3})");
  EXPECT_EQ(page_event_script("a\"b</script>", ""),
            "window.__DESKTOP_INTERNALS__ && window.__DESKTOP_INTERNALS__.emit(\"a\\\"b</script>\", null)");
}

}  // namespace
}  // namespace fw::bridge
