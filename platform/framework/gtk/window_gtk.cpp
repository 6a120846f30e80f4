// Windows and their webviews.
#include <cstring>
#include <utility>

#include "platform/framework/gtk/bridge_script.h"
#include "platform/framework/gtk/gtk_backend.h"
#include "platform/framework/gtk/rgba_pixbuf.h"
#include "platform/framework/modules/registration.h"

namespace fw::gtk {
namespace {

// Size, position and decoration settings of the GtkWindow.
void apply_window_settings(GtkWindow* window, const WindowSettings& s) {
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_default_size(window, int(s.width), int(s.height));
  // The mask collects the limits that are really set, since GTK reads only the hint fields whose
  // flag is given.
  GdkGeometry hints{};
  int mask = 0;
  // One given side is enough. The other becomes 0, which is no lower limit: a minimum width of 400
  // alone gives 400 x 0.
  if (s.min_width || s.min_height) {
    hints.min_width = int(s.min_width.value_or(0));
    hints.min_height = int(s.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  // Here a missing side needs a large value instead, because a maximum of 0 would squeeze it: a
  // maximum width of 800 alone gives 800 x 32767.
  if (s.max_width || s.max_height) {
    hints.max_width = int(s.max_width.value_or(G_MAXINT16));
    hints.max_height = int(s.max_height.value_or(G_MAXINT16));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  if (s.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, s.resizable);
  gtk_window_set_deletable(window, s.closable);
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_keep_above(window, s.always_on_top);
  gtk_window_set_keep_below(window, s.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
  gtk_window_set_focus_on_map(window, s.focus);
  if (s.visible_on_all_workspaces) gtk_window_stick(window);
  // The window is not shown yet at this point, so GTK remembers both states and applies them when
  // it is mapped.
  if (s.maximized) gtk_window_maximize(window);
  if (s.fullscreen) gtk_window_fullscreen(window);
}

// Without the framework's own drag-and-drop handling the page handles drops;
// a file dropped where the page does not take it must not replace the page.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // FALSE leaves the decision to WebKit's default handling, here and at the end.
  if (w->settings.drag_drop_enabled) return FALSE;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && std::strncmp(uri, "file:", 5) == 0) {
    webkit_policy_decision_ignore(decision);
    // TRUE tells WebKit that the decision has been made, so the default handler does not run after
    // the ignore.
    return TRUE;
  }
  return FALSE;
}

// Runs on a request to close the window, before anything is destroyed. FALSE lets GTK go on to
// destroy it, which then leads to on_destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  w->backend->window_closing(*w);
  return FALSE;  // the exit cannot be held back
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  w->backend->window_destroyed(*w);
}

// The scripts must be in the manager before a page loads, because they run at document start. They
// go into the top frame only, not into iframes.
void add_page_scripts(WebKitUserContentManager* content, const std::vector<std::string>& scripts) {
  for (const auto& source : scripts) {
    if (source.empty()) continue;
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The manager holds its own reference to the script.
    webkit_user_script_unref(script);
  }
}

}  // namespace

// In a build with VELKO_DEV_URL a configured development URL wins for every window, whatever its
// settings say. Both the first view and its automated replacement take their page from here.
std::string start_url(const AppState& state, const WindowSettings& settings) {
#ifdef VELKO_DEV_URL
  if (state.context.config.dev_url) return state.context.config.dev_url->href();
#else
  (void)state;
#endif
  return app_page_url(settings);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // A new page cannot know the old one's resource ids or listeners.
    if (auto state = w->backend->state()) release_page_state(AppHandle(state), w->settings.label);
    return;
  }
  // Only the first finished load runs the queued scripts; the flag belongs to the window, so a
  // replacement view does not reset it.
  if (event != WEBKIT_LOAD_FINISHED || w->first_load_finished) return;
  w->first_load_finished = true;
  // The exchange empties the queue before the loop starts, so a change to the member meanwhile
  // cannot disturb the iteration.
  for (const std::string& script : std::exchange(w->scripts_before_first_load, {}))
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// Builds a view with a fresh content manager, which gets the bridge and page scripts before the
// view exists. The view comes back with a floating reference, which the caller's gtk_container_add
// takes over.
WebKitWebView* create_web_view(NativeWindow& w, bool controlled_by_automation) {
  auto state = w.backend->state();
  if (w.content) g_object_unref(w.content);
  w.content = webkit_user_content_manager_new();
  install_bridge(w);
  if (state) add_page_scripts(w.content, state->context.page_scripts);
  // These properties can be set only at construction, so the view is made with g_object_new and
  // all of them at once.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", w.backend->web_context(),
                                            "user-content-manager", w.content, "is-controlled-by-automation",
                                            gboolean(controlled_by_automation), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !w.settings.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The handlers keep the bare address of w, so the NativeWindow must not move and must outlive
  // the view's signals.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w);
  install_view_bridge(w, view);
  return view;
}

// The result is held by unique_ptr, so the address given to the signal handlers stays the same
// when ownership passes to the caller.
std::unique_ptr<NativeWindow> create_native_window(GtkBackend& backend, const WindowSettings& settings,
                                                   bool controlled_by_automation) {
  auto w = std::make_unique<NativeWindow>();
  w->backend = &backend;
  w->settings = settings;
  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(w->window);
  apply_window_settings(window, settings);
  if (auto state = backend.state(); state && state->context.default_window_icon) {
    if (GdkPixbuf* icon = pixbuf_from_rgba(*state->context.default_window_icon)) {
      gtk_window_set_icon(window, icon);
      g_object_unref(icon);
    }
  }
  w->view = create_web_view(*w, controlled_by_automation);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), w.get());
  if (auto state = backend.state()) webkit_web_view_load_uri(w->view, start_url(*state, settings).c_str());
  // show_all is needed because the web view inside starts hidden too.
  if (settings.visible) gtk_widget_show_all(w->window);
  return w;
}

WebKitWebView* GtkBackend::automation_view() {
  auto state = state_.lock();
  if (!state || windows_.empty()) return nullptr;
  NativeWindow& w = *windows_.begin()->second;
  // A view that is already automated is returned as it is, so asking again does not reload its
  // page.
  if (!webkit_web_view_is_controlled_by_automation(w.view)) {
    // A view cannot become automated later: replace it with one that is.
    gtk_container_remove(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    // The window can hold one child, so the old view had to leave first. Removing it may free it,
    // and w.view must not be used until this assignment.
    w.view = create_web_view(w, true);
    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    // The new view starts again at the start page; where the old one had navigated to is not
    // carried over.
    webkit_web_view_load_uri(w.view, start_url(*state, w.settings).c_str());
    gtk_widget_show_all(w.window);
  }
  return w.view;
}

}  // namespace fw::gtk
