// The built-in configuration of the shell: identity, the one window, update
// settings, the default icon, the start-up page and the grants, turned once at
// start-up into the record the framework is built from.
#pragma once

#include <optional>
#include <string>

#include "config/identity.h"
#include "platform/framework/context.h"

namespace config {

using AppContext = fw::Context;
using ShellConfig = fw::AppConfig;
using EmbeddedAssets = fw::EmbeddedAssets;
using AppPackageInfo = fw::PackageInfo;

inline constexpr const char* kProductName = identity::kProductName;
inline constexpr const char* kAppVersion = identity::kAppVersion;
inline constexpr const char* kBundleIdentifier = identity::kBundleIdentifier;
inline constexpr const char* kDevUrl = "http://127.0.0.1:8787/";

// The settings of the window `main`; everything not set here keeps the
// framework's default.
fw::WindowSettings MainWindowSettings();

// Name, version (parsed from kAppVersion; a failed parse panics), authors,
// description and package name.
AppPackageInfo app_package_info();

// JSON text of the update facility's settings: the release endpoint, the
// minisign public key and the Windows install mode, all fixed at build time.
std::string updater_settings();

// The built-in files: the Brotli-compressed start-up page under
// "/index.html".
EmbeddedAssets embedded_assets();

// The default window icon: config/icons/256x256.png, embedded in the binary
// and decoded to RGBA. The largest image is used because window managers
// scale it down for title bars and switchers, which looks better than
// scaling a small one up. None when it does not decode (nothing is reported).
std::optional<fw::RgbaImage> load_default_window_icon();

// The whole record. Parses the development URL and the version; a failed
// parse is a programming error and panics.
AppContext build_app_context(EmbeddedAssets assets);

}  // namespace config
