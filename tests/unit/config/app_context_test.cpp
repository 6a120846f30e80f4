// The configuration record built from the built-in constants.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "config/app_context.h"
#include "platform/framework/shared/assets.h"

namespace {

TEST(MainWindowSettings, OneWindowOnTheStartupPageDifferingFromTheDefaultsOnlyWhereChosen) {
  const fw::WindowSettings w = config::MainWindowSettings();
  // The window the shell looks up, showing the one built-in file.
  EXPECT_EQ(w.label, "main");
  const auto assets = config::embedded_assets();
  ASSERT_EQ(assets.files.size(), 1u);
  EXPECT_EQ(fw::app_page_key(w), assets.files[0].key);
  EXPECT_EQ(w.title, "Tessaly \xC2\xB7 Marrowin");
  // Its first size is one the window may have: above the minimum, no maximum.
  EXPECT_EQ(w.width, 1320);
  EXPECT_EQ(w.height, 860);
  EXPECT_EQ(w.min_width, 390);
  EXPECT_EQ(w.min_height, 640);
  EXPECT_LE(*w.min_width, w.width);
  EXPECT_LE(*w.min_height, w.height);
  EXPECT_FALSE(w.max_width || w.max_height);
  // Drag and drop inside the window belongs to the page.
  EXPECT_FALSE(w.drag_drop_enabled);

  // Every other setting, including any the framework adds later, is the
  // framework's default: with the chosen ones put back, nothing differs.
  const fw::WindowSettings defaults;
  fw::WindowSettings rest = w;
  rest.title = defaults.title;
  rest.width = defaults.width;
  rest.height = defaults.height;
  rest.min_width = defaults.min_width;
  rest.min_height = defaults.min_height;
  rest.drag_drop_enabled = defaults.drag_drop_enabled;
  EXPECT_TRUE(rest == defaults) << "a window setting differs from the framework's default";
  // And those defaults are an ordinary window: placed by the system, which
  // the user can resize, maximize, minimize and close, shown at start.
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.focus && w.create && w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.always_on_bottom ||
               w.skip_taskbar || w.content_protected || w.visible_on_all_workspaces);
}

TEST(AppPackageInfo, Fields) {
  const config::AppPackageInfo p = config::app_package_info();
  EXPECT_EQ(p.name, "Tessaly");
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 62u);
  EXPECT_EQ(p.version.patch, 0u);
  EXPECT_TRUE(p.version.pre.empty());
  EXPECT_TRUE(p.version.build.empty());
  EXPECT_EQ(p.version.to_string(), "0.62.0");
  EXPECT_EQ(p.authors, "Tessaly");
  EXPECT_EQ(p.description, "Tessaly \xC2\xB7 Marrowin 桌面端");
  EXPECT_EQ(p.package_name, "velko-desktop");
}

TEST(UpdaterSettings, Shape) {
  const nlohmann::json s = nlohmann::json::parse(config::updater_settings());
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s.size(), 3u) << s.dump();

  ASSERT_TRUE(s["endpoints"].is_array());
  ASSERT_EQ(s["endpoints"].size(), 1u);
  const std::string endpoint = s["endpoints"][0].get<std::string>();
  // https, any host, and exactly the path /releases/latest.json (a longer
  // path that merely ends with it is wrong).
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u) << endpoint;
  const size_t path_start = endpoint.find('/', std::string("https://").size());
  ASSERT_NE(path_start, std::string::npos) << endpoint;
  EXPECT_GT(path_start, std::string("https://").size()) << endpoint;
  EXPECT_EQ(endpoint.substr(path_start), "/releases/latest.json");
  // No placeholders the update facility would replace.
  EXPECT_EQ(endpoint.find('{'), std::string::npos) << endpoint;

  ASSERT_TRUE(s["pubkey"].is_string());
  const std::string key = s["pubkey"].get<std::string>();
  if (key.empty()) {
    GTEST_LOG_(WARNING) << "built without an update public key (config/update_pubkey.txt missing)";
  } else {
    EXPECT_EQ(key.size(), 152u);
    EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << key;
  }

  EXPECT_EQ(s["windows"], nlohmann::json({{"installMode", "passive"}}));
}

TEST(BuildAppContext, Record) {
  const config::AppContext c = config::build_app_context(config::embedded_assets());
  EXPECT_EQ(c.config.product_name, "Tessaly");
  EXPECT_EQ(c.config.version, "0.62.0");
  EXPECT_EQ(c.config.identifier, "com.brackenfol.velko.workbench");
  ASSERT_EQ(c.config.windows.size(), 1u);
  EXPECT_EQ(c.config.windows[0].label, "main");
  ASSERT_TRUE(c.config.dev_url.has_value());
  EXPECT_EQ(c.config.dev_url->protocol(), "http");
  EXPECT_EQ(c.config.dev_url->hostname(), "127.0.0.1");
  EXPECT_EQ(c.config.dev_url->port(), "8787");
  EXPECT_EQ(c.config.frontend_dist, "../splash");
  EXPECT_EQ(c.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/icon.icns", "icons/icon.ico"}));
  ASSERT_EQ(c.config.facility_settings.size(), 1u);
  EXPECT_EQ(c.config.facility_settings.at("updater"), config::updater_settings());
  EXPECT_FALSE(c.config.security.content_security_policy.has_value());
  EXPECT_TRUE(c.config.security.global_page_api);
  EXPECT_EQ(c.package.version.to_string(), "0.62.0");
  EXPECT_EQ(c.page_scripts.size(), 3u);
  ASSERT_EQ(c.assets.files.size(), 1u);
  EXPECT_EQ(c.assets.files[0].key, "/index.html");
}

TEST(DefaultWindowIcon, TheEmbeddedLogo) {
  const auto icon = config::load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
  ASSERT_EQ(icon->pixels.size(), 256u * 256u * 4u);
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &icon->pixels[(y * icon->width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "transparent corner";
  EXPECT_EQ(pixel(30, 128), (std::array<int, 4>{0x0A, 0x84, 0xC8, 255})) << "blue square, in RGBA order";
  EXPECT_EQ(pixel(128, 150), (std::array<int, 4>{255, 255, 255, 255})) << "white T";
}

}  // namespace
