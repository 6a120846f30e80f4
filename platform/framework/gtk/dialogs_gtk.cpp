// The file dialogs as GtkFileChooserNative (portal dialogs where a portal
// runs, GTK's own chooser otherwise).
#include "platform/framework/dialogs.h"

#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include <memory>

namespace fw {
namespace {

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using NativeDialog = std::unique_ptr<GtkFileChooserNative, ObjectUnref>;

// Runs the dialog's modal loop; answers the chosen file-system path when the
// user accepted and the path is valid UTF-8 (a JSON answer must be text).
std::optional<std::string> run_for_path(GtkFileChooserNative* dialog) {
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  std::unique_ptr<gchar, decltype(&g_free)> name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)), &g_free);
  if (!name || !g_utf8_validate(name.get(), -1, nullptr)) return std::nullopt;
  return std::string(name.get());
}

// The chosen name's last component has no "." beyond its first character.
bool lacks_extension(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = base.rfind('.');
  return dot == std::string::npos || dot == 0;
}


// The name after the last "/".
std::string last_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// GTK's "*.*" matches only names with a dot; the Windows dialog's "All
// Files" type shows every file, which on GTK is "*".
std::string gtk_pattern(const std::string& pattern) { return pattern == "*.*" ? "*" : pattern; }

// Asks before an existing item at `path` is replaced: true when the user
// agrees. The chooser's own prompt has looked only at the name as typed,
// before the default extension was added.
bool confirm_replace(GtkWindow* owner, const std::string& path) {
  const std::string name = last_name(path);
  GtkWidget* dialog = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "“%s”已存在。要替换它吗？",
                                             name.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "替换文件");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "取消", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "替换", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_ACCEPT;
}

// Something of that name exists (a link counts, dangling or not).
bool exists(const std::string& path) {
  GStatBuf st;
  return g_lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> show_folder_dialog_native(const AppHandle&, const std::string& title) {
  NativeDialog dialog(gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  return run_for_path(dialog.get());
}

std::optional<std::string> show_save_dialog_native(const AppHandle&, const SaveDialogSettings& settings) {
  GtkWindow* owner = settings.owner && GTK_IS_WINDOW(settings.owner) ? GTK_WINDOW(settings.owner) : nullptr;
  NativeDialog dialog(
      gtk_file_chooser_native_new(settings.title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  // One file type; the chooser takes ownership of the floating filter.
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, settings.filter_name.c_str());
  gtk_file_filter_add_pattern(filter, gtk_pattern(settings.filter_pattern).c_str());
  gtk_file_chooser_add_filter(chooser, filter);

  // A start folder that cannot be set leaves the chooser's own choice.
  if (settings.start_folder) gtk_file_chooser_set_current_folder(chooser, settings.start_folder->c_str());
  gtk_file_chooser_set_current_name(chooser, settings.file_name.c_str());

  for (;;) {
    auto path = run_for_path(dialog.get());
    if (!path) return std::nullopt;
    // As the Windows dialog does: a name typed without extension gets the
    // default one. The chooser asked about the typed name only, so the
    // final name is asked about here; declining goes back to the chooser.
    if (!settings.default_extension || settings.default_extension->empty() || !lacks_extension(*path)) return path;
    const std::string final_path = *path + "." + *settings.default_extension;
    if (!exists(final_path) || confirm_replace(owner, final_path)) return final_path;
    std::unique_ptr<gchar, decltype(&g_free)> folder(g_path_get_dirname(path->c_str()), &g_free);
    gtk_file_chooser_set_current_folder(chooser, folder.get());
    gtk_file_chooser_set_current_name(chooser, last_name(*path).c_str());
  }
}

}  // namespace fw
