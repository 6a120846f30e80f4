// The window and webview modules of the GTK backend: GtkWindow, GdkWindow
// and GdkMonitor queries. Logical pixels from GDK times the scale factor
// give the physical pixels the page is told.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <cmath>
#include <mutex>

#include "platform/framework/gtk/module_widgets.h"
#include "platform/framework/modules/menu_module.h"
#include "platform/framework/modules/registration.h"
#include "platform/framework/modules/tray_module.h"
#include "platform/framework/modules/window_module.h"

namespace fw::gtk {
namespace {

using namespace fw::modules;

// lround rounds halves away from zero, also for negative coordinates left of or above the origin:
// -3 at scale 1.5 is -4.5 and gives -5.
PhysicalPoint physical_point(int x, int y, double scale) {
  return {int64_t(std::lround(x * scale)), int64_t(std::lround(y * scale))};
}

PhysicalSize physical_size(int width, int height, double scale) {
  return {int64_t(std::lround(width * scale)), int64_t(std::lround(height * scale))};
}

// The GtkWindow of `label`; main thread only, else nullptr.
GtkWindow* gtk_window_of(const AppHandle& app, const std::string& label) {
  // The lookup can end in nullptr in three ways: no window has the label, it has no native handle
  // here, or the handle is not a GtkWindow. Callers turn that into an error or an empty answer.
  auto window = find_window(app, label);
  if (!window) return nullptr;
  void* native = native_window_handle(*window);
  return native && GTK_IS_WINDOW(native) ? GTK_WINDOW(native) : nullptr;
}

WebKitWebView* web_view_of(GtkWindow* window) { return find_web_view(gtk_bin_get_child(GTK_BIN(window))); }

// Compares without regard to case and only at the end of the name: "Adwaita-dark" counts,
// "Dark-Blue" does not.
bool ends_with_dark(const char* theme_name) {
  if (!theme_name) return false;
  std::string name(theme_name);
  // The cast matters because tolower is undefined for negative values, which a plain char may hold
  // for non-ASCII bytes.
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The length test comes first, since size() - 4 would wrap around for a shorter name.
  return name.size() >= 4 && (name.compare(name.size() - 4, 4, "dark") == 0);
}

// "dark" when the GTK settings prefer a dark theme or name a dark one.
std::string current_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  // g_object_get returns a copy of the theme name, which is ours to free, but only after
  // ends_with_dark has read it.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  const bool dark = prefer_dark || ends_with_dark(theme_name);
  g_free(theme_name);
  return dark ? "dark" : "light";
}

MonitorFacts monitor_facts(GdkMonitor* monitor) {
  MonitorFacts m;
  const char* model = gdk_monitor_get_model(monitor);
  // A monitor without a model, or with an empty one, keeps the name's default value.
  if (model && *model) m.name = model;
  m.scale_factor = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  // The work area is the part of the monitor left over by panels and docks, so it can be smaller
  // than the geometry and start elsewhere.
  gdk_monitor_get_workarea(monitor, &work);
  // Everything is scaled by this monitor's own factor: 1920 x 1080 logical pixels at factor 2 are
  // reported as 3840 x 2160.
  m.position = physical_point(area.x, area.y, m.scale_factor);
  m.size = physical_size(area.width, area.height, m.scale_factor);
  m.work_position = physical_point(work.x, work.y, m.scale_factor);
  m.work_size = physical_size(work.width, work.height, m.scale_factor);
  return m;
}

// Position, size and state of a realised window, from GDK.
void read_geometry(GtkWindow* window, double scale, WindowFacts& f) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // The outer size starts equal to the inner one, so both hold a usable value if there is no
  // GdkWindow yet.
  f.inner_size = f.outer_size = physical_size(width, height, scale);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realised, position and state flags keep what the caller put in f.
  if (!gdk) return;
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  f.inner_position = f.outer_position = physical_point(x, y, scale);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  f.outer_position = physical_point(frame.x, frame.y, scale);
  // The outer size is never reported smaller than the inner one. With an 800 x 600 window, a frame
  // of 810 x 630 and scale 2 it is 1620 x 1260.
  f.outer_size = physical_size(std::max(frame.width, width), std::max(frame.height, height), scale);
  const GdkWindowState state = gdk_window_get_state(gdk);
  f.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  f.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  f.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
  f.visible_on_all_workspaces = state & GDK_WINDOW_STATE_STICKY;
}

// Answers the window modules' questions by label. It keeps no state of its own: each call looks up
// the GTK objects anew, so no pointer outlives a closed window.
class GtkProbe final : public WindowProbe {
 public:
  base::Result<WindowFacts> window(const AppHandle& app, const std::string& label) override {
    GtkWindow* window = gtk_window_of(app, label);
    if (!window) return base::Error(kWindowNotFound);
    GtkWidget* widget = GTK_WIDGET(window);
    const auto settings = window_settings(app, label).value_or(WindowSettings());
    WindowFacts f;
    f.scale_factor = gtk_widget_get_scale_factor(widget);
    // The setting is only a starting value and must be stored before read_geometry, which replaces
    // it with the real state once the window is realised.
    f.always_on_top = settings.always_on_top;
    read_geometry(window, f.scale_factor, f);
    f.maximized = gtk_window_is_maximized(window);
    f.focused = gtk_window_is_active(window);
    f.decorated = gtk_window_get_decorated(window);
    f.resizable = gtk_window_get_resizable(window);
    // GTK has no separate maximize and minimize switches: the settings tell.
    f.maximizable = settings.maximizable && f.resizable;
    f.minimizable = settings.minimizable;
    f.closable = gtk_window_get_deletable(window);
    // This is the widget's own visible flag, so a minimized window still counts as visible.
    f.visible = gtk_widget_get_visible(widget);
    f.enabled = gtk_widget_get_sensitive(widget);
    f.content_protected = settings.content_protected;
    const char* title = gtk_window_get_title(window);
    // GTK returns null for a window without a title, and a std::string must not be built from
    // null.
    f.title = title ? title : "";
    f.theme = current_theme(widget);
    return f;
  }

  // The monitor is found through the GdkWindow, so a window that is not realised yet has no
  // current monitor.
  std::optional<MonitorFacts> current_monitor(const AppHandle& app, const std::string& label) override {
    GtkWindow* window = gtk_window_of(app, label);
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (!gdk) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (!monitor) return std::nullopt;
    return monitor_facts(monitor);
  }

  // Without a primary monitor configured (plain X servers) there is none.
  std::optional<MonitorFacts> primary_monitor(const AppHandle&) override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor) return std::nullopt;
    return monitor_facts(monitor);
  }

  std::vector<MonitorFacts> monitors(const AppHandle&) override {
    std::vector<MonitorFacts> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    const int count = gdk_display_get_n_monitors(display);
    // A monitor can be missing for an index, for example when it is unplugged; it is skipped, so
    // the list may be shorter than count.
    for (int i = 0; i < count; ++i)
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(monitor_facts(monitor));
    return out;
  }

  // Follows display, default seat and pointer in turn, and a missing link anywhere ends in the
  // same error.
  base::Result<PhysicalPoint> cursor_position(const AppHandle&) override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return base::Error("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    // The scale is that of the monitor at the pointer, or 1 when none is found: (100, 50) on a
    // monitor with factor 2 gives (200, 100).
    return physical_point(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
  }

  base::Status toggle_maximize(const AppHandle& app, const std::string& label) override {
    GtkWindow* window = gtk_window_of(app, label);
    if (!window) return base::Error(kWindowNotFound);
    const auto settings = window_settings(app, label).value_or(WindowSettings());
    // A window that may not be maximized is left alone and the call still succeeds. This also
    // blocks unmaximizing it.
    if (!gtk_window_get_resizable(window) || !settings.maximizable) return {};
    // The state comes from GTK rather than from a flag kept here, so a change made through the
    // window manager is taken into account.
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return {};
  }

  base::Result<WebviewFacts> webview(const AppHandle& app, const std::string& label) override {
    GtkWindow* window = gtk_window_of(app, label);
    WebKitWebView* view = window ? web_view_of(window) : nullptr;
    if (!view) return base::Error(kWebviewNotFound);
    GtkAllocation a;
    // The allocation is relative to the window, not the screen, so the position is the view's
    // offset inside its window.
    gtk_widget_get_allocation(GTK_WIDGET(view), &a);
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(view));
    return WebviewFacts{physical_point(a.x, a.y, scale), physical_size(a.width, a.height, scale)};
  }

  // Only a webview created with the developer extras has an inspector to
  // show; release builds create none.
  base::Status toggle_devtools(const AppHandle& app, const std::string& label) override {
    GtkWindow* window = gtk_window_of(app, label);
    WebKitWebView* view = window ? web_view_of(window) : nullptr;
    if (!view) return base::Error(kWebviewNotFound);
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)))
      return base::Error("developer tools are disabled in this build");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // Whether the inspector is open is known only from this mark on the view, which the "closed"
    // handler removes again.
    if (g_object_get_data(G_OBJECT(view), kInspectorShown)) {
      webkit_web_inspector_close(inspector);
    } else {
      // The handler is connected before the inspector is shown, so its closing cannot be missed
      // and leave the mark behind.
      watch_inspector(view, inspector);
      webkit_web_inspector_show(inspector);
      g_object_set_data(G_OBJECT(view), kInspectorShown, GINT_TO_POINTER(1));
    }
    return {};
  }

 private:
  // Keys for data attached to the view itself. The marks vanish with the view, and a replacement
  // view starts with neither.
  static constexpr const char* kInspectorShown = "velko-inspector-shown";
  static constexpr const char* kInspectorWatched = "velko-inspector-watched";

  // Clears the shown mark whenever the inspector closes (its own close
  // button included); connected once per view.
  static void watch_inspector(WebKitWebView* view, WebKitWebInspector* inspector) {
    // Without this check each showing would connect one more handler to the same inspector.
    if (g_object_get_data(G_OBJECT(view), kInspectorWatched)) return;
    g_object_set_data(G_OBJECT(view), kInspectorWatched, GINT_TO_POINTER(1));
    // g_signal_connect_object drops the connection when the view is finalized, so the handler
    // never receives a dead view.
    g_signal_connect_object(inspector, "closed",
                            G_CALLBACK(+[](WebKitWebInspector*, gpointer data) {
                              g_object_set_data(G_OBJECT(data), kInspectorShown, nullptr);
                            }),
                            view, GConnectFlags(0));
  }
};

}  // namespace

// menu_module_gtk.cpp, tray_module_gtk.cpp
std::shared_ptr<MenuHost> make_menu_host();
// These are declared in fw::gtk, outside the unnamed namespace, so that they link to the
// definitions in the two module sources.
std::shared_ptr<TrayHost> make_tray_host();

}  // namespace fw::gtk

namespace fw {

// May be called repeatedly and from several threads: the first call registers, and others wait for
// it to finish and then do nothing.
void register_backend_modules() {
  static std::once_flag once;
  std::call_once(once, [] {
    modules::register_core_modules();
    // One probe is enough for all windows, since every query names its window by label.
    modules::register_window_modules(std::make_shared<gtk::GtkProbe>());
    modules::register_menu_module(gtk::make_menu_host());
    modules::register_tray_module(gtk::make_tray_host());
  });
}

}  // namespace fw
