// The menu module's GTK side: a window's menu bar (a GtkMenuBar above the
// webview, with its accelerators on the window) and pop-up GtkMenus, drawn
// from the menu module's tree and drawn again whenever a menu changes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <memory>

#include "platform/framework/gtk/module_widgets.h"
#include "platform/framework/gtk/rgba_pixbuf.h"
#include "platform/framework/modules/menu_module.h"
#include "platform/framework/shared/app_state.h"

namespace fw::gtk {
namespace {

using namespace fw::modules;

// Data keys on the GtkWindow itself for the box, the bar now shown and its accelerator group. What
// was drawn is found again through the window, so GtkMenuHost needs no fields.
constexpr const char* kMenuBox = "velko-menu-box";
constexpr const char* kMenuBar = "velko-menu-bar";
constexpr const char* kMenuAccels = "velko-menu-accels";

// What an item's signal handler needs; freed with the handler.
struct ItemContext {
  // Weak, so a menu widget still on screen does not keep the app state alive; on_item_activate
  // gives up once it is gone.
  std::weak_ptr<AppState> app;
  // Shared, so the node outlives a replaced menu tree for as long as a widget can still activate
  // it.
  std::shared_ptr<MenuNode> node;
  // A label, not a pointer: the window is looked up again on activation and may be closed by then.
  std::string window;
};

GtkWindow* gtk_window_of(const AppHandle& app, const std::string& label) {
  auto window = find_window(app, label);
  if (!window) return nullptr;
  void* native = native_window_handle(*window);
  return native && GTK_IS_WINDOW(native) ? GTK_WINDOW(native) : nullptr;
}

// The built-in action of a predefined item on its window.
void run_predefined(GtkWindow* window, const AppHandle& app, const std::string& what) {
  // Searched for, because menu_box may have moved the webview from the window into a box.
  WebKitWebView* view = find_web_view(gtk_bin_get_child(GTK_BIN(window)));
  const std::pair<const char*, const char*> editing[] = {
      {"copy", WEBKIT_EDITING_COMMAND_COPY},   {"cut", WEBKIT_EDITING_COMMAND_CUT},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select_all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
  };
  for (const auto& [name, command] : editing)
    if (what == name) {
      if (view) webkit_web_view_execute_editing_command(view, command);
      return;
    }
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (what == "minimize") gtk_window_iconify(window);
  if (what == "maximize") gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
  if (what == "fullscreen") {
    // GTK 3 has no fullscreen getter on GtkWindow, so the GdkWindow's state is read. An unrealized
    // window has no GdkWindow and counts as not fullscreen.
    const bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    full ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
  }
  // Acts like the title bar's close button: a delete-event handler can still refuse.
  if (what == "close_window") gtk_window_close(window);
  if (what == "quit") {
    std::vector<std::string> labels;
    {
      // Copies the labels so the lock is released before windows are looked up and closed, as that
      // code may need the mutex or change the set.
      std::lock_guard lock(app.state().windows_mutex);
      labels.assign(app.state().windows.begin(), app.state().windows.end());
    }
    for (const auto& label : labels)
      if (GtkWindow* w = gtk_window_of(app, label)) gtk_window_close(w);
  }
  if (what == "about") {
    const auto& package = app_context(app).package;
    gtk_show_about_dialog(window, "program-name", package.name.c_str(), "version",
                          package.version.to_string().c_str(), "comments", package.description.c_str(), nullptr);
  }
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* context = static_cast<ItemContext*>(data);
  auto state = context->app.lock();
  if (!state) return;
  const AppHandle app(state);
  MenuNode& node = *context->node;
  // GTK flips the check item before this handler runs, so an unchecked node that is clicked reads
  // TRUE here. The tree is updated before menu_item_activated sees the node.
  if (node.kind == MenuKind::Check) node.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  // Predefined items end here and are not passed on to menu_item_activated.
  if (node.kind == MenuKind::Predefined) {
    if (GtkWindow* window = gtk_window_of(app, context->window)) run_predefined(window, app, node.predefined);
    return;
  }
  menu_item_activated(app, node);
}

// The key and modifiers of a checked accelerator; keyval 0 when GTK knows
// no such key.
std::pair<guint, GdkModifierType> gtk_accelerator(const Accelerator& a) {
  int mods = 0;
  if (a.control) mods |= GDK_CONTROL_MASK;
  if (a.shift) mods |= GDK_SHIFT_MASK;
  if (a.alt) mods |= GDK_MOD1_MASK;
  if (a.super) mods |= GDK_SUPER_MASK;
  guint key = 0;
  // A single character is looked up in lower case, so control with "S" gives the keyval of "s" and
  // GDK_CONTROL_MASK; shift is carried by the mask alone. Longer keys must be GDK key names, such
  // as "F5". The unsigned char cast keeps tolower defined for bytes above 127.
  if (a.key.size() == 1) {
    key = gdk_unicode_to_keyval(gunichar(std::tolower(static_cast<unsigned char>(a.key[0]))));
  } else {
    key = gdk_keyval_from_name(a.key.c_str());
    // GDK reports an unknown name as VoidSymbol; 0 makes item_widget leave the shortcut out.
    if (key == GDK_KEY_VoidSymbol) key = 0;
  }
  return {key, GdkModifierType(mods)};
}

// Declared ahead because menu_widget and item_widget call each other, one level deeper for each
// submenu.
GtkWidget* item_widget(const AppHandle& app, const std::shared_ptr<MenuNode>& node, const std::string& window,
                       GtkAccelGroup* accels);

// Only the top level of a menu bar passes `bar` as true; submenus and pop-ups are GtkMenus. A null
// `accels` is handed down unchanged, so no item below gets a shortcut.
GtkWidget* menu_widget(const AppHandle& app, const MenuNode& menu, const std::string& window, GtkAccelGroup* accels,
                       bool bar) {
  GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
  if (!bar && accels) gtk_menu_set_accel_group(GTK_MENU(shell), accels);
  // Null children are skipped rather than leaving a gap.
  for (const auto& child : menu.items)
    if (GtkWidget* w = child ? item_widget(app, child, window, accels) : nullptr)
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
  return shell;
}

// The label an item shows: its text, or a predefined item's own.
std::string label_of(const MenuNode& node) {
  if (node.kind == MenuKind::Predefined && node.text.empty()) return predefined_label(node.predefined);
  return node.text;
}

// Builds only the look of an item; item_widget adds sensitivity, submenu, shortcut and signal
// handler.
GtkWidget* plain_item(const MenuNode& node) {
  if (node.kind == MenuKind::Check) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(node.text.c_str());
    // Must come before item_widget connects the handler: a change of state emits "activate", so
    // drawing a checked item would otherwise count as a click.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
    return item;
  }
  if (node.kind == MenuKind::Icon && node.icon) {
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // When pixbuf_from_rgba refuses the image, the item still appears with its label alone.
    if (GdkPixbuf* pixbuf = pixbuf_from_rgba(*node.icon)) {
      GdkPixbuf* small = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
      gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(small));
      g_object_unref(small);
      g_object_unref(pixbuf);
    }
    // The item's own child is replaced by the box, so this label is tied to the item to go on
    // showing its shortcut.
    GtkWidget* label = gtk_accel_label_new(node.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    return item;
  }
  return gtk_menu_item_new_with_label(label_of(node).c_str());
}

GtkWidget* item_widget(const AppHandle& app, const std::shared_ptr<MenuNode>& node, const std::string& window,
                       GtkAccelGroup* accels) {
  // Returned early: a separator has no label, shortcut or handler.
  if (node->kind == MenuKind::Predefined && node->predefined == "separator") return gtk_separator_menu_item_new();
  GtkWidget* item = plain_item(*node);
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->kind == MenuKind::Submenu) {
    // A submenu item only opens its children, so it gets neither accelerator nor handler.
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu_widget(app, *node, window, accels, false));
    return item;
  }
  // An accelerator that does not parse, or whose key GTK does not know, costs the item its
  // shortcut but not its place in the menu.
  if (accels && node->accelerator)
    if (auto parsed = parse_accelerator(*node->accelerator)) {
      const auto [key, mods] = gtk_accelerator(*parsed);
      if (key) gtk_widget_add_accelerator(item, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
    }
  g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate),
                        new ItemContext{app.shared(), node, window},
                        +[](gpointer data, GClosure*) { delete static_cast<ItemContext*>(data); }, GConnectFlags(0));
  return item;
}

// Puts the webview below a box, once, so a menu bar can sit above it.
GtkBox* menu_box(GtkWindow* window) {
  // Later draws reuse the box; without this check each redraw would nest the webview one box
  // deeper.
  if (auto* box = static_cast<GtkBox*>(g_object_get_data(G_OBJECT(window), kMenuBox))) return box;
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (content) {
    // Removing the child drops the window's reference, which could be the last one and destroy the
    // webview before it is packed again.
    g_object_ref(content);
    gtk_container_remove(GTK_CONTAINER(window), content);
    gtk_box_pack_end(GTK_BOX(box), content, TRUE, TRUE, 0);
    g_object_unref(content);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show(box);
  // A plain pointer, since the window owns the box. The box stays when the bar is removed.
  g_object_set_data(G_OBJECT(window), kMenuBox, box);
  return GTK_BOX(box);
}

// Draws the menu bar of window `label` from the tree (none: removes it).
void draw_menu_bar(const AppHandle& app, const std::string& label) {
  GtkWindow* window = gtk_window_of(app, label);
  if (!window) return;
  if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kMenuBar))) {
    // The entry holds no reference, so it is cleared along with the bar; otherwise a draw that
    // finds no menu would leave a dangling pointer for the next one.
    g_object_set_data(G_OBJECT(window), kMenuBar, nullptr);
    gtk_widget_destroy(old);
  }
  if (auto* old = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), kMenuAccels))) {
    // Detached from the window too, or the old shortcuts would go on firing beside the new ones.
    gtk_window_remove_accel_group(window, old);
    g_object_set_data(G_OBJECT(window), kMenuAccels, nullptr);
  }
  auto menu = window_menu(app, label);
  if (!menu) return;
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accels);
  // Hands the creation reference to the window's data, which releases it when the key is cleared
  // or the window goes away.
  g_object_set_data_full(G_OBJECT(window), kMenuAccels, accels, g_object_unref);
  GtkWidget* bar = menu_widget(app, *menu, label, accels, true);
  GtkBox* box = menu_box(window);
  gtk_box_pack_start(box, bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(box, bar, 0);
  // Shows the bar and its items only, leaving the webview's visibility alone.
  gtk_widget_show_all(bar);
  g_object_set_data(G_OBJECT(window), kMenuBar, bar);
}

class GtkMenuHost final : public MenuHost {
 public:
  // The node passed in is not used: draw_menu_bar reads window_menu, so the module's tree must
  // already hold the new menu when this is called.
  base::Status set_window_menu(const AppHandle& app, const std::string& label, std::shared_ptr<MenuNode>) override {
    if (!gtk_window_of(app, label)) return base::Error(kWindowNotFound);
    draw_menu_bar(app, label);
    return {};
  }

  base::Status popup(const AppHandle& app, const std::string& label, std::shared_ptr<MenuNode> menu,
                     std::optional<PhysicalPoint> at) override {
    GtkWindow* window = gtk_window_of(app, label);
    // A window not yet realized has no GdkWindow to place the menu on and is reported like an
    // unknown label.
    GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (!gdk) return base::Error(kWindowNotFound);
    GtkWidget* popup = menu_widget(app, *menu, label, nullptr, false);
    gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window), nullptr);
    // Destroyed once closed; later, so a picked item still gets its signal.
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkWidget* m, gpointer) {
                       g_idle_add(+[](gpointer w) -> gboolean {
                         gtk_widget_destroy(GTK_WIDGET(w));
                         return G_SOURCE_REMOVE;
                       }, m);
                     }), nullptr);
    gtk_widget_show_all(popup);
    if (at) {
      // `at` is in physical pixels while GDK expects logical ones: at scale 2, the point (300,
      // 200) becomes (150, 100). Fractions are cut off.
      const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
      const GdkRectangle rect{int(at->x / scale), int(at->y / scale), 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
    }
    return {};
  }

  void menus_changed(const AppHandle& app) override {
    std::vector<std::string> labels;
    {
      // The lock covers only the copy, because draw_menu_bar looks up windows and menus itself.
      std::lock_guard lock(app.state().windows_mutex);
      labels.assign(app.state().windows.begin(), app.state().windows.end());
    }
    for (const auto& label : labels) draw_menu_bar(app, label);
  }
};

}  // namespace

std::shared_ptr<MenuHost> make_menu_host() { return std::make_shared<GtkMenuHost>(); }

// Without an accelerator group, items neither show nor register shortcuts. The tray host builds a
// new menu through this on each apply instead of editing the old one.
GtkWidget* build_gtk_menu(const AppHandle& app, const MenuNode& menu, const std::string& window) {
  return menu_widget(app, menu, window, nullptr, false);
}

}  // namespace fw::gtk
