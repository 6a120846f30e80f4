// Widgets of a window as the GTK modules find them: the window's webview
// sits directly in the GtkWindow, or below a box once a menu bar is shown.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/framework/app.h"
#include "platform/framework/modules/menu_model.h"

namespace fw::gtk {

// The first WebKitWebView at or below `widget`; nullptr when there is none.
inline WebKitWebView* find_web_view(GtkWidget* widget) {
  if (!widget) return nullptr;
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* it = children; it && !found; it = it->next) found = find_web_view(GTK_WIDGET(it->data));
  g_list_free(children);
  return found;
}

// A pop-up GtkMenu drawn from `menu` (menu_module_gtk.cpp); predefined window
// items act on window `window`. The caller owns the floating widget.
GtkWidget* build_gtk_menu(const AppHandle& app, const modules::MenuNode& menu, const std::string& window);

}  // namespace fw::gtk
