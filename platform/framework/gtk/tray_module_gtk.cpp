// Tray icons of the GTK backend: StatusNotifier items through
// libayatana-appindicator. A desktop without a StatusNotifier host on the
// session bus has no tray, and tray|new says so. The protocol has no
// tooltips and no click choices (hosts open the menu on any click), so
// asking for them fails rather than being ignored.
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>

#include "platform/framework/gtk/module_widgets.h"
#include "platform/framework/gtk/rgba_pixbuf.h"
#include "platform/framework/modules/tray_module.h"

namespace fw::gtk {
namespace {

using namespace fw::modules;
namespace fsys = std::filesystem;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// Whether a session bus is there to connect to. Asked first, because GLib
// would otherwise start a bus of its own (X11 autolaunch) that outlives us.
bool session_bus_configured() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const fsys::path socket = fsys::path(g_get_user_runtime_dir()) / "bus";
  std::error_code ec;
  return fsys::is_socket(socket, ec);
}

// Whether a StatusNotifier watcher (a tray host) is on the session bus.
bool tray_host_present() {
  if (!session_bus_configured()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kWatcher),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  if (error) g_error_free(error);
  g_object_unref(bus);
  return owned;
}

std::string file_safe(const std::string& id) {
  std::string out;
  for (char c : id) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// Writes the icon as a PNG file (StatusNotifier hosts load icons by name
// or file); a new name each time, so hosts notice the change.
base::Result<std::string> write_icon(const TrayIcon& tray) {
  static std::atomic<uint64_t> counter{0};
  const RgbaImage& image = *tray.icon;
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height * 4)
    return base::Error("the tray icon image is empty");
  fsys::path folder = tray.temp_dir ? fsys::path(*tray.temp_dir)
                                    : fsys::path(g_get_user_runtime_dir()) / ("velko-tray-" + std::to_string(getpid()));
  std::error_code ec;
  fsys::create_directories(folder, ec);
  const fsys::path file = folder / (file_safe(tray.id) + "-" + std::to_string(++counter) + ".png");
  GdkPixbuf* pixbuf = pixbuf_from_rgba(image);
  GError* error = nullptr;
  const bool saved = pixbuf && gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  std::string reason = error && error->message ? error->message : "the tray icon could not be written";
  if (error) g_error_free(error);
  if (pixbuf) g_object_unref(pixbuf);
  if (!saved) return base::Error(reason);
  return file.string();
}

// What the protocol cannot carry.
base::Status check_supported(const TrayIcon& tray) {
  if (tray.tooltip) return base::Error("tray tooltips are not shown by StatusNotifier trays");
  if (!tray.menu_on_left_click || !tray.menu_on_right_click)
    return base::Error("StatusNotifier trays open the menu on every click");
  return {};
}

struct Shown {
  AppIndicator* indicator = nullptr;
  std::string icon_file;
};

class GtkTrayHost final : public TrayHost {
 public:
  base::Status show(const AppHandle& app, const std::shared_ptr<TrayIcon>& tray) override {
    if (auto ok = check_supported(*tray); !ok) return ok;
    if (!tray_host_present()) return base::Error("no system tray: no StatusNotifier host on the session bus");
    Shown& shown = shown_[tray.get()];
    shown.indicator = app_indicator_new(tray->id.c_str(), "application-x-executable",
                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    auto applied = apply(app, *tray, shown);
    if (!applied) remove(app, tray);
    return applied;
  }

  base::Status update(const AppHandle& app, const std::shared_ptr<TrayIcon>& tray) override {
    if (auto ok = check_supported(*tray); !ok) return ok;
    auto it = shown_.find(tray.get());
    if (it == shown_.end()) return base::Error("tray icon " + tray->id + " is not shown");
    return apply(app, *tray, it->second);
  }

  void remove(const AppHandle&, const std::shared_ptr<TrayIcon>& tray) override {
    auto it = shown_.find(tray.get());
    if (it == shown_.end()) return;
    app_indicator_set_status(it->second.indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(it->second.indicator);
    drop_file(it->second.icon_file);
    shown_.erase(it);
  }

  // StatusNotifier hosts do not tell where they draw an item.
  std::optional<TrayRect> rect(const AppHandle&, const std::shared_ptr<TrayIcon>&) override { return std::nullopt; }

 private:
  static void drop_file(const std::string& file) {
    std::error_code ec;
    if (!file.empty()) fsys::remove(file, ec);
  }

  base::Status apply(const AppHandle& app, const TrayIcon& tray, Shown& shown) {
    if (tray.icon) {
      auto file = write_icon(tray);
      if (!file) return file.error();
      app_indicator_set_icon_full(shown.indicator, file->c_str(), tray.title ? tray.title->c_str() : tray.id.c_str());
      drop_file(shown.icon_file);
      shown.icon_file = *file;
    }
    app_indicator_set_title(shown.indicator, tray.title ? tray.title->c_str() : "");
    // An item without a menu is not shown by most hosts: give it an empty one.
    GtkWidget* menu = tray.menu ? build_gtk_menu(app, *tray.menu, tray.window) : gtk_menu_new();
    g_object_ref_sink(menu);  // the indicator keeps its own reference
    gtk_widget_show_all(menu);
    app_indicator_set_menu(shown.indicator, GTK_MENU(menu));
    g_object_unref(menu);
    app_indicator_set_status(shown.indicator,
                             tray.visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return {};
  }

  std::map<const TrayIcon*, Shown> shown_;
};

}  // namespace

std::shared_ptr<TrayHost> make_tray_host() { return std::make_shared<GtkTrayHost>(); }

}  // namespace fw::gtk
