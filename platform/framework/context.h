// The configuration record that the application is built from. The shell's
// configuration layer fills it; the framework owns it from the build on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/semver.h"
#include "platform/framework/acl.h"
#include "platform/framework/url.h"

namespace fw {

// 4 bytes a pixel (red, green, blue, alpha), rows top to bottom.
struct RgbaImage {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

// One window. Defaults are the framework's own.
struct WindowSettings {
  std::string label = "main";
  std::string app_page = "index.html";  // key into the embedded assets
  std::string title = "Desktop";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool visible = true, focus = true, create = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false;
  bool skip_taskbar = false, content_protected = false, visible_on_all_workspaces = false;
  bool drag_drop_enabled = true;
  bool use_https_scheme = false;
  bool incognito = false, zoom_hotkeys = false, browser_extensions = false, javascript_disabled = false;
  bool browser_accelerator_keys = true, general_autofill = true;

  bool operator==(const WindowSettings&) const = default;
};

struct PackageInfo {
  std::string name;
  base::Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// A built-in file, stored Brotli-compressed in the executable.
struct EmbeddedAsset {
  std::string key;  // "/index.html"
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct EmbeddedAssets {
  std::vector<EmbeddedAsset> files;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;  // none
  bool global_page_api = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::optional<Url> dev_url;   // loaded only by development builds
  std::string frontend_dist;    // build-time only
  std::vector<std::string> bundle_icons;  // build-time only
  // Facility name -> JSON text of its settings ("updater" -> {...}).
  std::map<std::string, std::string> facility_settings;
  SecuritySettings security;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  std::optional<RgbaImage> default_window_icon;
  EmbeddedAssets assets;
  std::vector<std::string> page_scripts;
  PermissionCatalog permission_manifests;
  CommandGrants grants;
};

}  // namespace fw
