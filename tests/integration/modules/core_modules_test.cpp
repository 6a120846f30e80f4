// The application, event, path and resources modules through the command
// bridge of a headless application configured like the shell.
#include <algorithm>
#include <atomic>

#include "modules_fixture.h"
#include "platform/framework/shared/events.h"
#include "platform/framework/version.h"

namespace modules_test {
namespace {

using nlohmann::json;

TEST_F(ModulesTest, ApplicationInformationIsTheShellsOwn) {
  EXPECT_EQ(ok("app|name"), "Tessaly");
  EXPECT_EQ(ok("app|version"), "0.62.0");
  EXPECT_EQ(ok("app|identifier"), "com.brackenfol.velko.workbench");
  EXPECT_EQ(ok("app|bundle_type"), "deb");
  EXPECT_EQ(ok("app|framework_version"), fw::kFrameworkVersion);
  EXPECT_EQ(ok("app|supports_multiple_windows"), true);
}

TEST_F(ModulesTest, ApplicationListenersAreKeptPerWebview) {
  const json id = ok("app|register_listener", {{"event", "back-button"}, {"handler", 4}});
  ASSERT_TRUE(id.is_number_unsigned());
  // Another webview cannot remove it, nor can the page under another event
  // name.
  const auto foreign = direct("app|remove_listener", {{"event", "back-button"}, {"id", id}}, "other");
  EXPECT_FALSE(foreign.ok);
  EXPECT_EQ(foreign.text, "no listener " + id.dump() + " for event back-button");
  EXPECT_FALSE(call("app|remove_listener", {{"event", "other"}, {"id", id}}).ok);
  EXPECT_EQ(ok("app|remove_listener", {{"event", "back-button"}, {"id", id}}), nullptr);
  EXPECT_EQ(error("app|register_listener", {{"event", "back-button"}}),
            "invalid args `handler` for command `app|register_listener`: command app|register_listener missing "
            "required key handler");
}

TEST_F(ModulesTest, EmitReachesEveryPageAndInProcessListeners) {
  std::atomic<int> heard{0};
  std::string payload_heard;
  fw::listen_event(app_->handle(), "tab:open", [&](const std::string& payload) {
    payload_heard = payload;
    ++heard;
  });
  const json id = ok("event|listen", {{"event", "tab:open"}, {"handler", 7}});
  ASSERT_TRUE(id.is_number_unsigned());
  EXPECT_EQ(ok("event|emit", {{"event", "tab:open"}, {"payload", {{"path", "/案/a"}, {"n", 2}}}}), nullptr);
  ASSERT_TRUE(app_->wait_until([&] { return !app_->emitted_events().empty(); }, std::chrono::seconds(5)));
  const auto events = app_->emitted_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tab:open");
  EXPECT_EQ(json::parse(events[0].payload_json), (json{{"path", "/案/a"}, {"n", 2}}));
  EXPECT_EQ(heard.load(), 1);
  EXPECT_EQ(json::parse(payload_heard), json::parse(events[0].payload_json));
  // Without a payload the pages get null.
  ok("event|emit", {{"event", "tab:open"}});
  ASSERT_TRUE(app_->wait_until([&] { return app_->emitted_events().size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(app_->emitted_events()[1].payload_json, "null");
  EXPECT_EQ(ok("event|unlisten", {{"event", "tab:open"}, {"id", id}}), nullptr);
  EXPECT_EQ(ok("event|unlisten", {{"event", "tab:open"}, {"id", id}}), nullptr);  // twice is harmless
}

// A page call nested deeper than the bound is refused before any module
// reads it (a payload 100,000 deep once ended the process while it was
// written again); one at the bound goes through, and the app answers on.
TEST_F(ModulesTest, DeepPayloadsAreRefusedAndTheAppLives) {
  const auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto objects = [](size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += "{\"a\":";
    return s + "0" + std::string(depth, '}');
  };
  struct Row {
    const char* command;
    std::string payload;
  };
  const Row rows[] = {
      {"event|emit", arrays(100000)},
      {"event|emit", objects(100000)},
      {"event|emit", arrays(1000000)},
      {"event|emit", arrays(128)},  // one past the bound with the arguments object
      {"event|emit_to", arrays(100000)},
  };
  for (const auto& r : rows) {
    const std::string args = R"({"target":"main","event":"deep","payload":)" + r.payload + "}";
    auto reply = app_->invoke("main", fw::headless::TestApp::local_page_url(), r.command, args);
    ASSERT_TRUE(reply.has_value()) << r.command;
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->text, std::string("invalid args for command `") + r.command +
                               "`: arrays and objects nested deeper than 128 levels");
  }
  EXPECT_TRUE(app_->emitted_events().empty());
  // At the bound: delivered as it came.
  auto at_bound = app_->invoke("main", fw::headless::TestApp::local_page_url(), "event|emit",
                               R"({"event":"deep","payload":)" + arrays(127) + "}");
  ASSERT_TRUE(at_bound.has_value());
  EXPECT_TRUE(at_bound->ok) << at_bound->text;
  ASSERT_TRUE(app_->wait_until([&] { return !app_->emitted_events().empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(app_->emitted_events()[0].payload_json, arrays(127));
  // The native side is held to the same bound.
  const auto sent = fw::emit_event(app_->handle(), "deep", arrays(129));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "event payload refused: arrays and objects nested deeper than 128 levels");
  EXPECT_TRUE(ok("app|version").is_string());
}

TEST_F(ModulesTest, EmitToReachesOnlyTheTargetPage) {
  std::atomic<int> heard{0};
  fw::listen_event(app_->handle(), "ping", [&](const std::string&) { ++heard; });
  const std::string script = fw::page_event_script("ping", "1");
  const auto count_scripts = [&] {
    const auto scripts = app_->evaluated_scripts();
    return std::count(scripts.begin(), scripts.end(), script);
  };
  EXPECT_EQ(ok("event|emit_to", {{"target", "nobody"}, {"event", "ping"}, {"payload", 1}}), nullptr);
  EXPECT_EQ(ok("event|emit_to", {{"target", {{"label", "main"}}}, {"event", "ping"}, {"payload", 1}}), nullptr);
  ASSERT_TRUE(app_->wait_until([&] { return count_scripts() == 1; }, std::chrono::seconds(5)));
  EXPECT_TRUE(app_->emitted_events().empty());  // not sent to every page
  EXPECT_EQ(heard.load(), 2);
  EXPECT_EQ(error("event|emit_to", {{"event", "ping"}}),
            "invalid args `target` for command `event|emit_to`: command event|emit_to missing required key target");
  EXPECT_EQ(error("event|emit_to", {{"target", 5}, {"event", "ping"}}),
            "invalid args `target` for command `event|emit_to`: expected a label or an object with a label");
}

TEST_F(ModulesTest, EventNamesAreChecked) {
  for (const char* command : {"event|listen", "event|emit", "event|emit_to"}) {
    EXPECT_EQ(error(command, {{"event", "a b"}, {"handler", 1}, {"target", "main"}}),
              std::string("invalid args `event` for command `") + command +
                  "`: event names may only hold letters, digits, '-', '/', ':' and '_'");
  }
  EXPECT_TRUE(app_->emitted_events().empty());
}

TEST_F(ModulesTest, PathTextOperations) {
  const struct {
    const char* command;
    json args;
    json want;
  } rows[] = {
      {"path|join", {{"paths", {"/a/b", "../c", "d/"}}}, "/a/c/d/"},
      {"path|join", {{"paths", json::array()}}, "."},
      {"path|normalize", {{"path", "a//./b/../../.."}}, ".."},
      {"path|normalize", {{"path", "/../x/./y/"}}, "/x/y/"},
      {"path|dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"path|dirname", {{"path", "c.txt"}}, "."},
      {"path|basename", {{"path", "/a/b/c.txt"}}, "c.txt"},
      {"path|basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, "c"},
      {"path|extname", {{"path", "/a/b.d/c.tar.gz"}}, ".gz"},
      {"path|extname", {{"path", "/a/.profile"}}, ""},
      {"path|is_absolute", {{"path", "/a"}}, true},
      {"path|is_absolute", {{"path", "a/b"}}, false},
      {"path|resolve", {{"paths", {"/x", "y", "/z", "w/.."}}}, "/z"},
  };
  for (const auto& row : rows) EXPECT_EQ(ok(row.command, row.args), row.want) << row.command << " " << row.args;
  EXPECT_EQ(ok("path|resolve", {{"paths", {"a"}}}), (std::filesystem::current_path() / "a").string());
  EXPECT_EQ(error("path|join", {{"paths", "a"}}),
            "invalid args `paths` for command `path|join`: expected an array of strings");
  EXPECT_EQ(error("path|normalize"),
            "invalid args `path` for command `path|normalize`: command path|normalize missing required key path");
}

TEST_F(ModulesTest, StandardDirectoriesFollowXdg) {
  const std::string home = (temp_ / "home").string();
  const std::string id = "com.brackenfol.velko.workbench";
  write_file(temp_ / "home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\nXDG_MUSIC_DIR=\"/srv/music\"\n");
  const struct {
    const char* directory;
    std::string want;
  } rows[] = {
      {"home", home},
      {"config", home + "/.config"},
      {"data", home + "/.local/share"},
      {"cache", home + "/.cache"},
      {"app_data", home + "/.local/share/" + id},
      {"app_local_data", home + "/.local/share/" + id},
      {"app_config", home + "/.config/" + id},
      {"app_cache", home + "/.cache/" + id},
      {"app_log", home + "/.local/share/" + id + "/logs"},
      {"desktop", home + "/Desktop"},  // also when the user-dirs file leaves it out
      {"downloads", home + "/下载"},
      {"music", "/srv/music"},
      {"temp", "/tmp"},
      {"resource", (temp_ / "prog").string()},
      {"font", home + "/.local/share/fonts"},
  };
  for (const auto& row : rows) EXPECT_EQ(ok("path|resolve_directory", {{"directory", row.directory}}), row.want) << row.directory;
  EXPECT_EQ(ok("path|resolve_directory", {{"directory", "app_config"}, {"path", "a/../settings.json"}}),
            home + "/.config/" + id + "/settings.json");
  // The user folders the file does not name, and a runtime folder nobody set.
  EXPECT_EQ(error("path|resolve_directory", {{"directory", "videos"}}), "unknown path");
  EXPECT_EQ(error("path|resolve_directory", {{"directory", "runtime"}}), "unknown path");
  EXPECT_EQ(error("path|resolve_directory", {{"directory", "Home"}}), "unknown directory Home");

  ::setenv("XDG_CONFIG_HOME", (temp_ / "cfg").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (temp_ / "cch").c_str(), 1);
  ::setenv("TMPDIR", (temp_ / "tmp").c_str(), 1);
  EXPECT_EQ(ok("path|resolve_directory", {{"directory", "app_config"}}), (temp_ / "cfg" / id).string());
  EXPECT_EQ(ok("path|resolve_directory", {{"directory", "app_cache"}}), (temp_ / "cch" / id).string());
  EXPECT_EQ(ok("path|resolve_directory", {{"directory", "temp"}}), (temp_ / "tmp").string());
  EXPECT_EQ(error("path|resolve_directory", {{"directory", "downloads"}}), "unknown path");  // no file in cfg/
  ::unsetenv("HOME");
  EXPECT_EQ(error("path|resolve_directory", {{"directory", "home"}}), "unknown path");
}

TEST_F(ModulesTest, SidecarsLieInsideTheProgramFolder) {
  const std::string prog = (temp_ / "prog").string();
  EXPECT_EQ(ok("path|resolve_sidecar", {{"name", "node"}}), prog + "/node");
  EXPECT_EQ(ok("path|resolve_sidecar", {{"name", "sidecar/./node"}}), prog + "/sidecar/node");
  for (const char* name : {"", "/usr/bin/node", "../node", "a/../../node", "."})
    EXPECT_EQ(error("path|resolve_sidecar", {{"name", name}}),
              "invalid args `name` for command `path|resolve_sidecar`: expected a path inside the program folder")
        << name;
}

TEST_F(ModulesTest, ClosingAResourceThePageDoesNotHold) {
  EXPECT_EQ(error("resources|close", {{"rid", 99}}), "resource id 99 is invalid");
  EXPECT_EQ(error("resources|close", {{"rid", "1"}}),
            "invalid args `rid` for command `resources|close`: expected a non-negative integer");
}

}  // namespace
}  // namespace modules_test
