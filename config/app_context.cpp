// Builds the configuration record from the built-in constants. No OS calls
// here; the default icon's forms are app_icon_posix.cpp and app_icon_win.cpp.
#include "config/app_context.h"

#include <utility>

#include "config/command_grants.h"
#include "config/embedded_files.h"
#include "platform/base/json_write.h"
#include "platform/base/semver.h"
#include "platform/framework/page_api.h"
#include "platform/framework/url.h"

#ifndef VELKO_UPDATE_ENDPOINT
#error "VELKO_UPDATE_ENDPOINT comes from the build (config/cmake/assets.cmake)"
#endif
#ifndef VELKO_UPDATE_PUBKEY
#error "VELKO_UPDATE_PUBKEY comes from the build (config/cmake/assets.cmake)"
#endif

namespace config {
namespace {

base::Version parse_version(const char* text) {
  auto version = base::Version::parse(text);
  if (!version) base::panic(std::string("invalid built-in version ") + text + ": " + version.error().text());
  return std::move(version).value();
}

fw::Url parse_url(const char* text) {
  auto url = fw::Url::parse(text);
  if (!url) base::panic(std::string("invalid built-in URL ") + text + ": " + url.error().text());
  return std::move(url).value();
}

ShellConfig shell_config() {
  ShellConfig config;
  config.product_name = kProductName;
  config.version = kAppVersion;
  config.identifier = kBundleIdentifier;
  config.windows = {MainWindowSettings()};
  config.dev_url = parse_url(kDevUrl);
  config.frontend_dist = "../splash";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.icns", "icons/icon.ico"};
  config.facility_settings = {{"updater", updater_settings()}};
  config.security.content_security_policy = std::nullopt;
  config.security.global_page_api = true;
  return config;
}

}  // namespace

fw::WindowSettings MainWindowSettings() {
  fw::WindowSettings window;
  window.label = "main";
  window.app_page = "index.html";
  window.title = "Tessaly · Marrowin";
  window.width = 1320;
  window.height = 860;
  window.min_width = 390;
  window.min_height = 640;
  window.center = false;
  // Drag and drop inside the window belongs to the page.
  window.drag_drop_enabled = false;
  return window;
}

AppPackageInfo app_package_info() {
  AppPackageInfo package;
  package.name = kProductName;
  package.version = parse_version(kAppVersion);
  package.authors = "Tessaly";
  package.description = "Tessaly · Marrowin 桌面端";
  package.package_name = "velko-desktop";
  return package;
}

std::string updater_settings() {
  std::string json = "{\"endpoints\":[";
  base::append_json_string(json, VELKO_UPDATE_ENDPOINT);
  json += "],\"pubkey\":";
  base::append_json_string(json, VELKO_UPDATE_PUBKEY);
  json += ",\"windows\":{\"installMode\":\"passive\"}}";
  return json;
}

EmbeddedAssets embedded_assets() {
  EmbeddedAssets assets;
  assets.files.push_back({"/index.html", embedded::STARTUP_PAGE_BR, embedded::STARTUP_PAGE_BR_SIZE});
  return assets;
}

AppContext build_app_context(EmbeddedAssets assets) {
  AppContext context;
  context.config = shell_config();
  context.package = app_package_info();
  context.default_window_icon = load_default_window_icon();
  context.assets = std::move(assets);
  context.page_scripts = fw::page_api_scripts();
  context.permission_manifests = build_permission_manifests();
  context.grants = build_command_grants();
  return context;
}

}  // namespace config
