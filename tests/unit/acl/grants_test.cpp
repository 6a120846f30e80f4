// The access decision over the application's grant table: which window and
// which page may call which command.
#include <gtest/gtest.h>

#include "config/command_grants.h"
#include "platform/framework/catalog.h"
#include "platform/framework/glob.h"

namespace {

fw::CallSource local_page(std::string window = "main") { return {window, window, true, std::nullopt}; }

fw::CallSource remote_page(const char* url, std::string window = "main") {
  auto parsed = fw::Url::parse(url);
  if (!parsed) ADD_FAILURE() << url;
  return {window, window, false, parsed ? std::optional<fw::Url>(*parsed) : std::nullopt};
}

class Grants : public ::testing::Test {
 protected:
  const fw::CommandGrants grants = config::build_command_grants();
  bool allowed(std::string_view command, const fw::CallSource& source) const {
    return fw::check_command_access(grants, command, source).ok();
  }
};

// Commands of every kind that the page may call.
const char* const kGranted[] = {
    "pick_folder", "list_folder", "check_app_update", "install_app_update", "window|inner_size",
    "window|is_maximized", "window|internal_toggle_maximize", "event|listen", "event|emit_to",
    "path|resolve_directory", "resources|close", "menu|new", "tray|new", "image|new",
    "webview|get_all_webviews", "app|version",
};

// Names that no page may call.
const char* const kNeverGranted[] = {
    "window|set_title", "window|close", "window|toggle_maximize", "window|create", "process|exit",
    "process|restart", "updater|check", "updater|download_and_install", "webview|create", "app|exit",
    "Pick_folder", "PICK_FOLDER", "pick_folder ", " pick_folder", "pick_folde", "pick_folder|", "unknown",
    "", "window|Inner_size", "window|inner_size ",
};

TEST_F(Grants, WhoMayCallWhat) {
  struct Source {
    const char* what;
    fw::CallSource source;
    bool may_call;
  };
  const Source sources[] = {
      {"start-up page in main", local_page(), true},
      {"service root", remote_page("http://127.0.0.1:18787/"), true},
      {"127.0.0.1 on the default port", remote_page("http://127.0.0.1/"), true},
      {"127.0.0.1, other port and path", remote_page("http://127.0.0.1:1/a/b?x#y"), true},
      {"127.0.0.1 in numeric form", remote_page("http://2130706433:18787/"), true},
      {"localhost", remote_page("http://localhost:18787/"), false},
      {"https", remote_page("https://127.0.0.1:18787/"), false},
      {"127.0.0.2", remote_page("http://127.0.0.2:18787/"), false},
      {"another site", remote_page("https://example.com/"), false},
      {"another site naming 127.0.0.1", remote_page("http://127.0.0.1.example.com/"), false},
      {"a remote page with no URL", {"main", "main", false, std::nullopt}, false},
      {"window Main, local page", local_page("Main"), false},
      {"window Main, service page", remote_page("http://127.0.0.1:18787/", "Main"), false},
      {"a second window, local page", local_page("second"), false},
      {"a second window, service page", remote_page("http://127.0.0.1:18787/", "second"), false},
  };
  for (const Source& s : sources) {
    for (const char* command : kGranted) EXPECT_EQ(allowed(command, s.source), s.may_call) << s.what << ": " << command;
    for (const char* command : kNeverGranted) EXPECT_FALSE(allowed(command, s.source)) << s.what << ": " << command;
  }
}

TEST_F(Grants, EveryGrantedCommandFromBothOriginsOnly) {
  for (const auto& [name, grant] : grants.allowed) {
    auto local = fw::check_command_access(grants, name, local_page());
    ASSERT_TRUE(local.ok()) << name;
    ASSERT_EQ(local->size(), 1u);
    EXPECT_EQ((*local)[0]->origin, fw::GrantRow::Origin::Local);
    auto remote = fw::check_command_access(grants, name, remote_page("http://127.0.0.1:18787/x"));
    ASSERT_TRUE(remote.ok()) << name;
    ASSERT_EQ(remote->size(), 1u);
    EXPECT_EQ((*remote)[0]->url_pattern_text, "http://127.0.0.1:*/*");
    EXPECT_FALSE(allowed(name, remote_page("http://localhost:18787/x"))) << name;
  }
}

TEST_F(Grants, RefusalNamesTheCommandAsSent) {
  for (const char* command : {"Pick_folder", "pick_folder ", "window|set_title", "nope"}) {
    auto r = fw::check_command_access(grants, command, local_page());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "Command " + std::string(command) + " not allowed by ACL");
  }
}

TEST_F(Grants, ChannelFetchIsExempt) {
  EXPECT_TRUE(allowed(fw::kChannelFetchCommand, remote_page("https://example.com/", "other")));
}

TEST_F(Grants, DeniedRowsWinOverAllowedOnes) {
  fw::CommandGrants g = grants;
  g.denied["window|inner_size"] = fw::CommandGrant{"window|inner_size", {g.allowed["window|inner_size"].rows[1]}};
  EXPECT_FALSE(fw::check_command_access(g, "window|inner_size", remote_page("http://127.0.0.1:1/")).ok());
  EXPECT_TRUE(fw::check_command_access(g, "window|inner_size", local_page()).ok());
}

// Only an application that declares its own manifest has its bare command
// names checked; framework names are checked either way.
TEST_F(Grants, BareNamesAreCheckedBecauseTheAppDeclaresItsCommands) {
  fw::CommandGrants g = grants;
  g.own_commands_checked = false;
  EXPECT_TRUE(fw::check_command_access(g, "anything", remote_page("https://example.com/", "other")).ok());
  EXPECT_FALSE(fw::check_command_access(g, "window|inner_size", remote_page("https://example.com/")).ok());
  EXPECT_FALSE(allowed("anything", local_page()));
}

TEST_F(Grants, TableShape) {
  EXPECT_EQ(grants.allowed.size(), 105u);
  EXPECT_TRUE(grants.denied.empty());
  EXPECT_TRUE(grants.command_scopes.empty());
  EXPECT_TRUE(grants.global_scopes.empty());
  EXPECT_TRUE(grants.own_commands_checked);
  const char* own[] = {"check_app_update", "install_app_update", "list_folder", "open_external",
                       "pick_folder",      "pick_save_path",     "read_file",   "write_to_folder"};
  for (const char* name : own) EXPECT_TRUE(grants.allowed.count(name)) << name;
  for (const auto& [name, grant] : grants.allowed) {
    EXPECT_EQ(grant.command, name);
    ASSERT_EQ(grant.rows.size(), 2u) << name;
    for (const fw::GrantRow& row : grant.rows) {
      ASSERT_EQ(row.window_patterns.size(), 1u);
      EXPECT_EQ(row.window_patterns[0]->pattern(), "main");
      EXPECT_TRUE(row.webview_patterns.empty());
      EXPECT_FALSE(row.scope_ref.has_value());
    }
    EXPECT_EQ(grant.rows[0].origin, fw::GrantRow::Origin::Local);
    EXPECT_EQ(grant.rows[1].origin, fw::GrantRow::Origin::Remote);
    EXPECT_NE(grant.rows[1].url_pattern, nullptr);
    // Every framework name is one the catalog knows.
    if (name.find('|') != std::string::npos) EXPECT_TRUE(fw::is_catalog_command(name)) << name;
  }
}

}  // namespace
