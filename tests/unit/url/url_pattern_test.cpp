// URL Pattern: the grants' own pattern over the addresses a page can have,
// the standard's constructor-string reading, and failures.
#include <gtest/gtest.h>

#include "platform/framework/url_pattern.h"

namespace {

bool pattern_matches(const fw::UrlPattern& pattern, const std::string& url_text) {
  auto url = fw::Url::parse(url_text);
  if (!url) ADD_FAILURE() << "unparsable " << url_text;
  return url && pattern.matches(*url);
}

TEST(UrlPattern, LocalServicePattern) {
  auto pattern = fw::UrlPattern::compile("http://127.0.0.1:*/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error().text();
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:18787/", true},
      {"http://127.0.0.1/", true},
      {"http://127.0.0.1:1/a/b?x#y", true},
      {"http://user:pw@127.0.0.1:5/", true},
      {"http://2130706433:18787/", true},
      {"http://127.1:18787/", true},
      {"http://127.0.0.1:18787/index.html?case=1#top", true},
      {"http://localhost:18787/", false},
      {"https://127.0.0.1:18787/", false},
      {"http://127.0.0.2:18787/", false},
      {"http://[::1]:18787/", false},
      {"http://127.0.0.1.evil.com/", false},
      {"http://127.0.0.1@evil.com/", false},
      {"http://evil.com/?http://127.0.0.1/", false},
      {"ws://127.0.0.1:18787/", false},
      {"app://localhost/index.html", false},
      {"file:///127.0.0.1/", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(pattern_matches(*pattern, url), expected) << url;
}

TEST(UrlPattern, OpenComponentsOfAConstructorString) {
  auto p = fw::UrlPattern::compile("http://127.0.0.1:*/*");
  ASSERT_TRUE(p.ok());
  const char* expected[] = {"http", "*", "*", "127.0.0.1", "*", "/*", "*", "*"};
  for (int c = 0; c < fw::UrlPattern::ComponentCount; ++c)
    EXPECT_EQ(p->pattern_string(static_cast<fw::UrlPattern::Component>(c)), expected[c]) << c;
  // No port given: the default port only.
  auto q = fw::UrlPattern::compile("https://example.com/foo");
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->pattern_string(fw::UrlPattern::Port), "");
  EXPECT_EQ(q->pattern_string(fw::UrlPattern::Search), "*");
  EXPECT_FALSE(pattern_matches(*q, "https://example.com:8443/foo"));
  EXPECT_TRUE(pattern_matches(*q, "https://example.com/foo?x#y"));
}

TEST(UrlPattern, GroupsModifiersAndRegexps) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"http://h/:a/:b", "http://h/x/y", true},
      {"http://h/:a/:b", "http://h/x/y/z", false},
      {"http://h/:a?", "http://h/", false},  // the optional group takes its "/" along
      {"http://h/p/:a?", "http://h/p", true},
      {"http://h/:a?", "http://h/x", true},
      {"http://h/:a+", "http://h/x/y/z", true},
      {"http://h/:a+", "http://h/", false},
      {"http://h/p/:a*", "http://h/p", true},
      {"http://h/p/:a*", "http://h/p/x/y", true},
      {"http://h/{x}?y", "http://h/y", true},
      {"http://h/{x}?y", "http://h/xy", true},
      {"http://h/*.png", "http://h/a/b.png", true},
      {"http://h/*.png", "http://h/a/b.jpg", false},
      {"http://h/:id(\\d+)", "http://h/42", true},
      {"http://h/:id(\\d+)", "http://h/4x", false},
      {"http://h/:id(\\d{2,3})", "http://h/42", true},
      {"http://h/:id(\\d{2,3})", "http://h/4", false},
      {"http://{:sub.}?example.com/*", "http://example.com/", true},
      {"http://{:sub.}?example.com/*", "http://www.example.com/", true},
      {"http://*.example.com/*", "http://a.b.example.com/", true},
      {"http{s}?://h/", "https://h/", true},
      {"*://127.0.0.1:*/*", "ws://127.0.0.1:1/", true},
  };
  for (const auto& [pattern_text, url, expected] : cases) {
    auto pattern = fw::UrlPattern::compile(pattern_text);
    ASSERT_TRUE(pattern.ok()) << pattern_text << ": " << pattern.error().text();
    EXPECT_EQ(pattern_matches(*pattern, url), expected) << pattern_text << " vs " << url;
  }
}

// The examples the URL Pattern standard opens with.
TEST(UrlPattern, TheStandardsExamples) {
  const std::tuple<const char*, std::vector<const char*>, std::vector<const char*>> cases[] = {
      {"https://example.com/:category/*",
       {"https://example.com/products/", "https://example.com/blog/our-greatest-product-ever"},
       {"https://example.com/", "http://example.com/products/",
        "https://example.com:8443/blog/our-greatest-product-ever"}},
      {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
       {"https://shop.example/products/74205#reviews", "https://kathryn@voyager.shop.example/products/74656#reviews",
        "http://insecure.shop.example/products/1701#reviews"},
       {"https://shop.example/products/2000", "http://shop.example:8080/products/0#reviews",
        "https://nx.shop.example/products/01?speed=5#reviews", "https://shop.example/products/chair#reviews"}},
  };
  for (const auto& [text, matching, other] : cases) {
    auto pattern = fw::UrlPattern::compile(text);
    ASSERT_TRUE(pattern.ok()) << text << ": " << pattern.error().text();
    for (const char* url : matching) EXPECT_TRUE(pattern_matches(*pattern, url)) << text << " vs " << url;
    for (const char* url : other) EXPECT_FALSE(pattern_matches(*pattern, url)) << text << " vs " << url;
  }
  auto shop = fw::UrlPattern::compile("http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews");
  ASSERT_TRUE(shop.ok());
  const char* components[] = {"http{s}?", "*", "*", "{:subdomain.}?shop.example", "", "/products/:id([0-9]+)",
                              "", "reviews"};
  for (int c = 0; c < fw::UrlPattern::ComponentCount; ++c)
    EXPECT_EQ(shop->pattern_string(static_cast<fw::UrlPattern::Component>(c)), components[c]) << c;
}

TEST(UrlPattern, MalformedPatternsFail) {
  for (const char* text : {"/relative/*", "foo:bar", "http://[::1]:*/", "http://h:8x/", "http://a/(",
                           "http://a/:a/:a", "http://a/{x", "http://a/:id(\\d+",
                           // dot segments that climb out of a piece of the path
                           "http://h/*../..", "https://a/:id../..", "http://127.0.0.1:*/*../..",
                           // a back-reference needs backtracking
                           "http://h/:a((x)\\2)",
                           // numbers too long for the regexp compiler's arithmetic
                           "http://h/:a((x)\\1111111111111111111111)", "http://h/:a(x{1111111111111111111111})",
                           "http://h/:a(x{2,1111111111111111111111})"})
    EXPECT_FALSE(fw::UrlPattern::compile(text).ok()) << text;
}

// A custom regexp group is matched in one pass over the input: a long path
// neither exhausts the stack nor takes quadratic time.
TEST(UrlPattern, CustomRegexpGroupOnAHugePath) {
  auto pattern = fw::UrlPattern::compile("http://127.0.0.1:*/:p((?:a|b)*)");
  ASSERT_TRUE(pattern.ok()) << pattern.error().text();
  std::string ab;
  for (int i = 0; i < 100000; ++i) ab += "ab";  // 200 KB
  EXPECT_TRUE(pattern_matches(*pattern, "http://127.0.0.1:1/" + ab));
  EXPECT_FALSE(pattern_matches(*pattern, "http://127.0.0.1:1/" + ab + "c"));
  // The regexp compiler itself recurses over the expression: a component
  // with a group after 30 KB of text is refused, not compiled.
  EXPECT_FALSE(fw::UrlPattern::compile("http://h/" + std::string(30000, 'a') + ":p(a*)").ok());
  EXPECT_TRUE(fw::UrlPattern::compile("http://h/" + std::string(200, 'a') + ":p(a*)").ok());
  auto nested = fw::UrlPattern::compile("http://h/:p((?:(?:a)+b?)*)");
  ASSERT_TRUE(nested.ok()) << nested.error().text();
  EXPECT_TRUE(pattern_matches(*nested, "http://h/" + ab));
}

// A page chooses its own URL: a huge path is matched in linear time and
// without deep recursion.
TEST(UrlPattern, HugePathIsMatchedSafely) {
  auto pattern = fw::UrlPattern::compile("http://127.0.0.1:*/*");
  ASSERT_TRUE(pattern.ok());
  auto url = fw::Url::parse("http://127.0.0.1:1/" + std::string(4 << 20, 'a'));
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(pattern->matches(*url));
  auto segments = fw::UrlPattern::compile("http://h/:a+");
  ASSERT_TRUE(segments.ok());
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "/x";
  auto many = fw::Url::parse("http://h" + path);
  ASSERT_TRUE(many.ok());
  EXPECT_TRUE(segments->matches(*many));
}

}  // namespace
