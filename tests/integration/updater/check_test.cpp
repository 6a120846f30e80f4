// The update check against a real HTTPS server.
#include "tests/integration/updater/server_fixture.h"
#include "platform/framework/version.h"

namespace updater_test {

namespace {

using nlohmann::json;

class Check : public ServerTest {};

TEST_F(Check, OffersOnlyNewerReleases) {
  struct Row {
    std::string version;
    bool offered;
  };
  const Row rows[] = {{"0.62.0", false}, {"0.61.9", false}, {"0.62.0-beta.1", false}, {"0.62.1-rc.1", true},
                      {"0.63.0", true},  {"1.0.0", true}};
  for (const auto& row : rows) {
    set_routes({{"/latest.json", manifest(row.version)}});
    auto r = updater::check_for_update(make_updater());
    ASSERT_TRUE(r) << row.version << ": " << r.error().text();
    EXPECT_EQ(r->has_value(), row.offered) << row.version;
  }
  set_routes({{"/latest.json", {{"status", 204}}}});
  auto none = updater::check_for_update(make_updater());
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_FALSE(none->has_value());
}

TEST_F(Check, AnswersTheReleaseFieldsAndSendsTheRightHeaders) {
  const std::string notes = "修复 \"引号\" \\ 反斜杠\n第二行\r\n\ttab";
  json body = {{"version", "0.63.0"},
               {"notes", notes},
               {"pub_date", "2024-11-05T14:07:09.250+08:00"},
               {"platforms",
                {{"windows-x86_64", {{"url", "https://elsewhere/x.exe"}, {"signature", "d2lu"}}},
                 {updater::current_target(), {{"url", url("/package")}, {"signature", "bGludXg="}}}}}};
  set_routes({{"/latest.json", {{"status", 200}, {"body", body.dump()}}}});
  auto r = updater::check_for_update(make_updater());
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_TRUE(r->has_value());
  const updater::AvailableUpdate& u = **r;
  EXPECT_EQ(u.version, "0.63.0");
  EXPECT_EQ(u.notes, notes);
  ASSERT_TRUE(u.date);
  EXPECT_EQ(u.date->nanosecond, 250000000u);
  EXPECT_EQ(u.date->offset_seconds, 8 * 3600);
  EXPECT_EQ(u.download_url, url("/package"));
  EXPECT_EQ(u.signature, "bGludXg=");

  const auto seen = requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(seen[0]["headers"]["user-agent"], "velko-updater/1.0.0");
  EXPECT_EQ(updater::updater_user_agent(), std::string("velko-updater/") + fw::kFrameworkVersion);
}

TEST_F(Check, ReportsUnusableAnswers) {
  struct Row {
    json route;
    std::string error;
  };
  const Row rows[] = {
      {{{"status", 500}, {"body", "oops"}}, "Could not fetch a valid release JSON from the remote"},
      {{{"status", 200}, {"body", "{\"version\": \"0.63.0\", "}},
       "syntax error while parsing object key - unexpected end of input; expected string literal at line 1 column 23"},
      {{{"status", 200}, {"body", R"({"version":"0.63.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"}},
       "the platform `" + updater::current_target() + "` was not found in the response `platforms` object"},
  };
  for (const auto& row : rows) {
    set_routes({{"/latest.json", row.route}});
    auto r = updater::check_for_update(make_updater());
    ASSERT_FALSE(r) << row.route.dump();
    EXPECT_EQ(r.error().text(), row.error);
  }
}

TEST_F(Check, ReportsTheClientsTextForUnreachableAndUntrustedServers) {
  updater::UpdaterConfig config;
  config.settings.endpoints = {"https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json"};
  auto unreachable = updater::check_for_update(*updater::build_updater(config));
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().text().starts_with("Couldn't connect to server: ")) << unreachable.error().text();

  set_routes({{"/latest.json", manifest("0.63.0")}});
  setenv("CURL_CA_BUNDLE", stranger_->ca.c_str(), 1);
  auto untrusted = updater::check_for_update(make_updater());
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().text().starts_with("SSL peer certificate or SSH remote key was not OK"))
      << untrusted.error().text();
  unsetenv("CURL_CA_BUNDLE");  // the system store does not know our CA either
  EXPECT_FALSE(updater::check_for_update(make_updater()));
  EXPECT_TRUE(requests().empty());

  // Plain http is refused before any request.
  config.settings.endpoints = {"http://127.0.0.1:" + std::to_string(server_->port()) + "/latest.json"};
  auto plain = updater::check_for_update(*updater::build_updater(config));
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().text().starts_with("Unsupported protocol")) << plain.error().text();
}

TEST_F(Check, TriesTheNextEndpointAfterAFailure) {
  set_routes({{"/latest.json", manifest("0.63.0")}});
  updater::UpdaterConfig config;
  config.current_version = *base::Version::parse("0.62.0");
  config.settings.endpoints = {"https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json",
                               url("/{{target}}/{{current_version}}/latest.json"), url("/latest.json")};
  auto r = updater::check_for_update(*updater::build_updater(config));
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_TRUE(r->has_value());
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["url"], "/" + updater::current_target() + "/0.62.0/latest.json");
}

}  // namespace
}  // namespace updater_test
