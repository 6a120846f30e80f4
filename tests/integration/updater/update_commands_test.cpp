// check_app_update and install_app_update through the headless bridge
// (the real grants, the built-in page) against the local HTTPS server.
#include <nlohmann/json.hpp>

#include "config/app_context.h"
#include "platform/updater/minisign.h"
#include "tests/integration/updater/headless_shell.h"
#include "tests/integration/updater/server_fixture.h"

namespace updater_test {
namespace {

using fw::headless::TestApp;
using nlohmann::json;

struct Answer {
  bool settled = false;
  bool ok = false;
  std::string text;
};

// One page call of `command` on a fresh app with these update settings.
Answer run_command(const std::string& command, TestApp& app) {
  const auto reply = call_update_command(app, command);
  if (!reply) return {};
  return {true, reply->ok, reply->text};
}

class Commands : public ServerTest {
 protected:
  std::string settings(const std::string& endpoint, const std::string& pubkey = "") const {
    return json{{"endpoints", {endpoint}}, {"pubkey", pubkey}, {"windows", {{"installMode", "passive"}}}}.dump();
  }
  std::unique_ptr<TestApp> app_for(const std::string& endpoint, const std::string& pubkey = "") const {
    return start_update_app(settings(endpoint, pubkey));
  }
  // A release of `version` whose package `bytes` is signed with `signer`.
  void publish(const std::string& version, const std::string& bytes, const MinisignKey& signer,
               json package_route = json::object()) {
    const auto file = folder_.path() / "package.bin";
    write_text(file, bytes);
    const std::string sig = updater::base64_encode(signer.sign(file));
    package_route["body_base64"] = updater::base64_encode(bytes);
    set_routes({{"/latest.json", manifest(version, "/package", sig)}, {"/package", package_route}});
  }

  MinisignKey key_{folder_.path(), "release"};
  MinisignKey other_{folder_.path(), "other"};
};

TEST_F(Commands, CheckAnswersEveryOutcomeAsSuccess) {
  const std::string skipped =
      R"({"available":false,"currentVersion":"0.62.0","version":null,"notes":null,"pubDate":null,"skipped":true})";
  const std::string nothing =
      R"({"available":false,"currentVersion":"0.62.0","version":null,"notes":null,"pubDate":null,"skipped":false})";
  struct Row {
    std::string name;
    std::optional<std::string> settings;
    json latest;
    std::string answer;
  };
  const std::string unreachable = "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
  const Row rows[] = {
      {"no settings", std::nullopt, manifest("0.63.0"), skipped},
      {"no endpoint", R"({"endpoints":[]})", manifest("0.63.0"), skipped},
      {"unreachable", settings(unreachable), manifest("0.63.0"), skipped},
      {"broken manifest", settings(url("/latest.json")), {{"body", "{"}}, skipped},
      {"number beyond range", settings(url("/latest.json")), {{"body", "1e999"}}, skipped},
      {"member beyond range", settings(url("/latest.json")),
       {{"body", R"({"version":"1.0.0","platforms":{},"x":1e400})"}}, skipped},
      {"30 KB of blanks", settings(url("/latest.json")), {{"body", "{" + std::string(30000, ' ') + "x"}}, skipped},
      {"204", settings(url("/latest.json")), {{"status", 204}}, nothing},
      {"own version", settings(url("/latest.json")), manifest("0.62.0"), nothing},
      {"older", settings(url("/latest.json")), manifest("0.9.0-alpha"), nothing},
      {"own pre-release", settings(url("/latest.json")), manifest("0.62.0-beta.1"), nothing},
      {"newer, bare", settings(url("/latest.json")), manifest("0.63.0"),
       R"({"available":true,"currentVersion":"0.62.0","version":"0.63.0","notes":null,"pubDate":null,"skipped":false})"},
      {"pre-release with build", settings(url("/latest.json")), manifest("0.63.0-rc.1+linux.7"),
       R"({"available":true,"currentVersion":"0.62.0","version":"0.63.0-rc.1+linux.7","notes":null,"pubDate":null,"skipped":false})"},
  };
  for (const auto& row : rows) {
    set_routes({{"/latest.json", row.latest}});
    auto app = start_update_app(row.settings);
    const Answer a = run_command("check_app_update", *app);
    ASSERT_TRUE(a.settled) << row.name;
    EXPECT_TRUE(a.ok) << row.name;
    EXPECT_EQ(a.text, row.answer) << row.name;
  }
}

TEST_F(Commands, CheckPassesNotesAndDateThrough) {
  const std::string notes = "修复了 \"保存\" 的问题\\路径\n第二行\ttab \u0001";
  json body = json::parse(manifest("0.63.0")["body"].get<std::string>());
  body["notes"] = notes;
  body["pub_date"] = "2024-02-29T23:59:59.123456789-05:30";
  set_routes({{"/latest.json", {{"body", body.dump()}}}});
  const Answer a = run_command("check_app_update", *app_for(url("/latest.json")));
  ASSERT_TRUE(a.ok);
  const json info = json::parse(a.text);
  EXPECT_EQ(info["notes"], notes);
  EXPECT_EQ(info["pubDate"], "2024-02-29 23:59:59.123456789 -05:30:00");
  EXPECT_NE(a.text.find("修复了"), std::string::npos) << "Chinese must be written as UTF-8";
  EXPECT_EQ(a.text.find("\\u4fee"), std::string::npos);
}

TEST_F(Commands, InstallRejectsWithThePrefixOfTheFailedStep) {
  const std::string unreachable = "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
  Answer a = run_command("install_app_update", *start_update_app(R"({"endpoints":[]})"));
  EXPECT_EQ(a.text, "初始化更新器失败：no update endpoint is configured");
  EXPECT_FALSE(a.ok);

  a = run_command("install_app_update", *app_for(unreachable));
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("检查更新失败：Couldn't connect to server: ")) << a.text;

  set_routes({{"/latest.json", {{"body", R"({"version":"0.63.0","platforms":{}})"}}}});
  a = run_command("install_app_update", *app_for(url("/latest.json")));
  EXPECT_EQ(a.text, "检查更新失败：the platform `" + updater::current_target() +
                        "` was not found in the response `platforms` object");

  // A reply the JSON reader once threw on past the check's catch.
  set_routes({{"/latest.json", {{"body", "1e999"}}}});
  a = run_command("install_app_update", *app_for(url("/latest.json")));
  EXPECT_EQ(a.text, "检查更新失败：number overflow parsing '1e999' at line 1 column 5");

  set_routes({{"/latest.json", manifest("0.63.0", "/missing")}});
  a = run_command("install_app_update", *app_for(url("/latest.json")));
  EXPECT_EQ(a.text, "下载或校验更新包失败：Download request failed with status: 404 Not Found");
}

TEST_F(Commands, InstallAnswersFalseWhenNothingIsNewer) {
  auto app = app_for(url("/latest.json"), key_.pubkey_setting());
  publish("0.62.0", "\x7f" "ELF whatever", key_);
  const Answer a = run_command("install_app_update", *app);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "false");
  EXPECT_TRUE(app->emitted_events().empty());
  EXPECT_EQ(requests().size(), 1u) << "nothing may be downloaded";
}

TEST_F(Commands, InstallReportsProgressPerChunk) {
  auto app = app_for(url("/latest.json"), key_.pubkey_setting());
  // Signed with another key, so nothing gets installed after the download.
  publish("0.63.0", std::string(200, 'z'), other_,
          {{"chunks", {50, 50, 50, 50}}, {"delay_ms", 40}, {"headers", {{"Content-Length", "200"}}}});
  const Answer a = run_command("install_app_update", *app);
  EXPECT_EQ(a.text, "下载或校验更新包失败：The signature was created with a different key than the one provided");
  EXPECT_EQ(progress_payloads(*app), (std::vector<std::string>{R"({"downloaded":50,"total":200,"percent":25})",
                                                              R"({"downloaded":100,"total":200,"percent":50})",
                                                              R"({"downloaded":150,"total":200,"percent":75})",
                                                              R"({"downloaded":200,"total":200,"percent":100})"}));
}

TEST_F(Commands, InstallReportsProgressWithoutATotal) {
  auto app = app_for(url("/latest.json"), key_.pubkey_setting());
  publish("0.63.0", std::string(90, 'z'), other_, {{"chunks", {30, 30, 30}}, {"delay_ms", 30}});
  run_command("install_app_update", *app);
  EXPECT_EQ(progress_payloads(*app), (std::vector<std::string>{R"({"downloaded":30,"total":null,"percent":null})",
                                                              R"({"downloaded":60,"total":null,"percent":null})",
                                                              R"({"downloaded":90,"total":null,"percent":null})"}));
}

TEST_F(Commands, InstallRefusesBadPackagesBeforeWritingAnything) {
  auto app = app_for(url("/latest.json"), key_.pubkey_setting());
  std::string elf = "\x7f" "ELF" + std::string(500, 'e');
  publish("0.63.0", elf, key_);
  // A flipped byte on the way: the signature no longer matches.
  elf[300] ^= 0x20;
  json routes = json::parse(read_text(routes_file_));
  routes["/package"]["body_base64"] = updater::base64_encode(elf);
  set_routes(routes);
  Answer a = run_command("install_app_update", *app);
  EXPECT_EQ(a.text, "下载或校验更新包失败：The signature verification failed");

  publish("0.63.0", "#!/bin/sh\necho not an ELF\n", key_);
  a = run_command("install_app_update", *app);
  EXPECT_EQ(a.text, "下载或校验更新包失败：invalid updater binary format");
}

TEST_F(Commands, InstallReportsAFailedStartAfterTheCleanUp) {
  // ELF magic, but nothing the kernel can run.
  publish("0.63.0", "\x7f" "ELF" + std::string(64, '\0'), key_);
  setenv("TMPDIR", (folder_.path() / "no-such-folder").c_str(), 1);
  Answer a = run_command("install_app_update", *app_for(url("/latest.json"), key_.pubkey_setting()));
  EXPECT_EQ(a.text, "下载或校验更新包失败：failed to create temporary directory");

  std::filesystem::create_directories(folder_.path() / "tmp");
  setenv("TMPDIR", (folder_.path() / "tmp").c_str(), 1);
  auto app = app_for(url("/latest.json"), key_.pubkey_setting());
  a = run_command("install_app_update", *app);
  unsetenv("TMPDIR");
  EXPECT_EQ(a.text, "下载或校验更新包失败：Exec format error (os error 8)");
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "tmp")) << "a failed install leaves nothing behind";
  // The framework's clean-up has run: its worker pool takes no more tasks,
  // so a later call is released unanswered and the bridge refuses it.
  const auto late = call_update_command(*app, "check_app_update", std::chrono::milliseconds(5000));
  ASSERT_TRUE(late.has_value());
  EXPECT_FALSE(late->ok);
  EXPECT_EQ(late->text, "Command check_app_update not found");
}

TEST(BuiltInSettings, CarryAUsableKeyAndEndpoint) {
  auto settings = updater::parse_updater_settings(config::updater_settings());
  ASSERT_TRUE(settings) << settings.error().text();
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_TRUE(settings->endpoints[0].starts_with("https://")) << settings->endpoints[0];
  EXPECT_TRUE(settings->endpoints[0].ends_with("/releases/latest.json")) << settings->endpoints[0];
  EXPECT_EQ(settings->pubkey.size(), 152u);
  auto key_file = updater::base64_decode(settings->pubkey);
  ASSERT_TRUE(key_file) << key_file.error().text();
  auto key = updater::parse_public_key_file(std::string(key_file->begin(), key_file->end()));
  EXPECT_TRUE(key) << key.error().text();
  EXPECT_EQ(settings->install_mode, "passive");
}

}  // namespace
}  // namespace updater_test
