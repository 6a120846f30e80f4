// Texts that start-up sends to the page.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages.h"
#include "src/main/service_messages.h"

namespace {

const std::string kPrefix = "window.__velkoFail && window.__velkoFail(";

// The argument of the hook call, decoded as JSON.
std::string decoded_argument(const std::string& script) {
  EXPECT_EQ(script.rfind(kPrefix, 0), 0u) << script;
  EXPECT_EQ(script.back(), ')');
  return nlohmann::json::parse(script.substr(kPrefix.size(), script.size() - kPrefix.size() - 1)).get<std::string>();
}

TEST(FailureScript, ExactForm) {
  EXPECT_EQ(shell::failure_script("abc"), kPrefix + "\"abc\")");
  EXPECT_EQ(shell::failure_script(""), kPrefix + "\"\")");
}

TEST(FailureScript, Escaping) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"x\ny\r\tz", R"("x\ny\r\tz")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\b\f", R"("\b\f")"},
      {"无法启动本机服务：", "\"无法启动本机服务：\""},
      {"a/b", "\"a/b\""},
      {"\x7f", "\"\x7f\""},
  };
  for (const auto& [message, literal] : cases) {
    EXPECT_EQ(shell::failure_script(message), kPrefix + literal + ")") << literal;
  }
}

TEST(FailureScript, EveryMessageRoundTrips) {
  for (const auto& message : tricky_messages()) {
    const std::string script = shell::failure_script(message);
    EXPECT_EQ(script.find('\n'), std::string::npos);
    EXPECT_EQ(decoded_argument(script), message);
  }
}

TEST(ServiceMessages, Texts) {
  EXPECT_EQ(shell::service_root_url(18787), "http://127.0.0.1:18787/");
  EXPECT_EQ(shell::service_root_url(18886), "http://127.0.0.1:18886/");
  EXPECT_EQ(shell::watch_give_up_message(18787), "等待本机服务超过 90 秒（端口 18787）");
  EXPECT_EQ(shell::spawned_give_up_message("/home/u/.local/share/com.brackenfol.velko.workbench/server.log"),
            "等待超过 90 秒。日志：/home/u/.local/share/com.brackenfol.velko.workbench/server.log");
  EXPECT_EQ(shell::start_failure_message("No such file or directory (os error 2)"),
            "无法启动本机服务：No such file or directory (os error 2)");
}

}  // namespace
