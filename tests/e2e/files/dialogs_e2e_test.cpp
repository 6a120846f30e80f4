// The GTK file dialogs on a real display, driven by xdotool as a user would:
// the folder dialog takes a typed path (Alt+Home, ctrl+l, the path, Delete
// to drop the inline completion, Return); the save dialog a typed full path
// (ctrl+a, the path, Return).
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/framework/dialogs.h"

// Xlib macros (Status, None) clash with the headers above: last.
#include <gdk/gdkx.h>

namespace fs = std::filesystem;

namespace {

fw::AppHandle no_app() { return fw::AppHandle(nullptr); }  // the GTK dialogs do not use it

// Waits for a window whose whole title is `title`, focuses it and sends the
// keys; runs on a thread of its own while the dialog's loop runs here.
// Windows of an earlier dialog may still be going away, so the search is
// retried until one can be focused.
std::thread drive(const std::string& title, const std::string& keys) {
  return std::thread([title, keys] {
    const std::string cmd =
        "for i in $(seq 40); do "
        "id=$(xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | tail -n1); "
        "[ -n \"$id\" ] && sleep 0.5 && xdotool windowactivate --sync $id 2>/dev/null && break; "
        "sleep 0.5; done && [ -n \"$id\" ] && sleep 0.3 && " + keys;
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "xdotool: " << cmd;
  });
}

// Closes every window after `seconds`, so a dialog that was not driven
// ends its loop (as closed) instead of holding the test forever.
guint watchdog(guint seconds) {
  return g_timeout_add_seconds(seconds, [](gpointer) -> gboolean {
    ADD_FAILURE() << "a dialog was still open: closed by the watchdog";
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) gtk_window_close(GTK_WINDOW(w->data));
    g_list_free(windows);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

std::string type_path(const std::string& path) { return "xdotool type --delay 30 '" + path + "'"; }

// Shell steps that wait (up to 10 s) for a window titled `title` opened by
// the dialog itself, keep its id in $w and focus it; they fail when none
// comes. A loaded machine can take seconds to show it.
std::string await_window(const std::string& title) {
  return "w=; for i in $(seq 40); do w=$(xdotool search --onlyvisible --name '^" + title +
         "$' 2>/dev/null | tail -n1); [ -n \"$w\" ] && break; sleep 0.25; done; [ -n \"$w\" ] && "
         "{ xdotool windowactivate --sync $w 2>/dev/null; sleep 0.3; }";
}

class GtkDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    char tmpl[] = "/tmp/velko-e2e-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = fs::canonical(tmpl);
    watchdog_ = watchdog(45);
  }
  void TearDown() override {
    g_source_remove(watchdog_);
    // Let the dialog's windows go before the next test looks for its own.
    for (int i = 0; i < 50; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      g_usleep(10000);
    }
    fs::remove_all(dir_);
  }
  fs::path dir_;
  guint watchdog_ = 0;
};

TEST_F(GtkDialogs, FolderDialogAnswersTheTypedFolder) {
  fs::create_directory(dir_ / "cases");
  // GTK opens on Recent, where a typed location is not accepted; Alt+Home
  // first, as a user clicking Home would.
  auto driver = drive("选择本案本地文件夹", "xdotool key alt+Home && sleep 1 && xdotool key ctrl+l && sleep 0.3 && " + type_path((dir_ / "cases").string()) +
                                             " && sleep 1 && xdotool key Delete && sleep 1 && xdotool key Return");
  const auto chosen = fw::show_folder_dialog_native(no_app(), "选择本案本地文件夹");
  driver.join();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (dir_ / "cases").string());
}

TEST_F(GtkDialogs, FolderDialogCancelAnswersNothing) {
  auto driver = drive("选择本案本地文件夹", "xdotool key Escape");
  EXPECT_FALSE(fw::show_folder_dialog_native(no_app(), "选择本案本地文件夹").has_value());
  driver.join();
}

TEST_F(GtkDialogs, SaveDialogStartsInTheFolderWithTheName) {
  GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(owner), "owner");
  gtk_widget_show(owner);
  fw::SaveDialogSettings settings{.title = "保存到", .owner = owner, .start_folder = dir_.string(),
                                  .file_name = "report.pdf", .filter_name = "PDF 文档", .filter_pattern = "*.pdf",
                                  .default_extension = "pdf"};
  const auto transient = dir_ / "transient-for";
  auto driver = drive("保存到", "xprop -id $id WM_TRANSIENT_FOR > '" + transient.string() + "' && xdotool key Return");
  const auto chosen = fw::show_save_dialog_native(no_app(), settings);
  driver.join();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (dir_ / "report.pdf").string());
  // The dialog is transient for its owner window.
  std::ifstream in(transient);
  const std::string prop((std::istreambuf_iterator<char>(in)), {});
  char xid[32];
  std::snprintf(xid, sizeof xid, "0x%lx", static_cast<unsigned long>(gdk_x11_window_get_xid(gtk_widget_get_window(owner))));
  EXPECT_NE(prop.find(xid), std::string::npos) << prop << " owner " << xid;
  gtk_widget_destroy(owner);
}

TEST_F(GtkDialogs, SaveDialogAsksBeforeReplacingAFile) {
  std::ofstream(dir_ / "report.pdf") << "old";
  // Return asks for confirmation; Escape declines it, Escape cancels.
  auto driver = drive("保存到", "xdotool key Return && sleep 1.5 && xdotool key Escape && sleep 1 && xdotool key Escape");
  const auto chosen = fw::show_save_dialog_native(
      no_app(), {.title = "保存到", .start_folder = dir_.string(), .file_name = "report.pdf"});
  driver.join();
  EXPECT_FALSE(chosen.has_value()) << *chosen;
}

TEST_F(GtkDialogs, SaveDialogAddsTheDefaultExtensionToABareName) {
  fw::SaveDialogSettings settings{.title = "保存到", .file_name = "x.pdf", .filter_name = "PDF 文档",
                                  .filter_pattern = "*.pdf", .default_extension = "pdf"};
  auto driver = drive("保存到", "xdotool key ctrl+a && sleep 0.2 && " + type_path((dir_ / "bare").string()) +
                                    " && sleep 0.3 && xdotool key Return");
  const auto chosen = fw::show_save_dialog_native(no_app(), settings);
  driver.join();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (dir_ / "bare.pdf").string());
}

// A bare name whose final form (with the default extension) exists: the
// replacement is asked about; declining goes back to the chooser.
TEST_F(GtkDialogs, SaveDialogAsksAboutTheFinalNameWithTheDefaultExtension) {
  std::ofstream(dir_ / "report.pdf") << "old";
  const fw::SaveDialogSettings settings{.title = "保存到", .start_folder = dir_.string(), .file_name = "x.pdf",
                                        .filter_name = "PDF 文档", .filter_pattern = "*.pdf",
                                        .default_extension = "pdf"};
  const std::string type_bare = "xdotool key ctrl+a && sleep 0.2 && " + type_path((dir_ / "report").string()) +
                                " && sleep 0.3 && xdotool key Return";
  {
    // Declined (Escape on the prompt), then the chooser, back again, cancelled.
    const auto asked = dir_ / "asked";
    auto driver = drive("保存到", type_bare + " && " + await_window("替换文件") + " && echo $w > '" + asked.string() +
                                    "' && xdotool key Escape && sleep 1 && " + await_window("保存到") +
                                    " && xdotool key Escape");
    const auto chosen = fw::show_save_dialog_native(no_app(), settings);
    driver.join();
    EXPECT_FALSE(chosen.has_value()) << *chosen;
    EXPECT_TRUE(fs::exists(asked) && fs::file_size(asked) > 0) << "no prompt before replacing report.pdf";
  }
  {
    // Accepted (Return on the prompt): the final name is answered.
    auto driver = drive("保存到", type_bare + " && " + await_window("替换文件") + " && xdotool key Return");
    const auto chosen = fw::show_save_dialog_native(no_app(), settings);
    driver.join();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (dir_ / "report.pdf").string());
  }
}

// "All Files" offers every file, names without a dot too. Looked at in the
// chooser that is showing: its filter is asked about a few names, then it is
// cancelled.
TEST_F(GtkDialogs, SaveDialogAllFilesShowsEveryName) {
  struct Seen {
    bool found = false;
    std::vector<std::string> shown;
  } seen;
  const guint probe = g_timeout_add(200, [](gpointer data) -> gboolean {
    auto* seen = static_cast<Seen*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
      GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w->data));
      for (const char* name : {"README", "report.pdf", ".hidden", "a.b.c"}) {
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = name;
        if (filter && gtk_file_filter_filter(filter, &info)) seen->shown.push_back(name);
      }
      seen->found = true;
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
    }
    g_list_free(windows);
    return seen->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }, &seen);
  const auto chosen = fw::show_save_dialog_native(
      no_app(), {.title = "保存到", .start_folder = dir_.string(), .file_name = "new-name"});
  if (!seen.found) g_source_remove(probe);
  EXPECT_FALSE(chosen.has_value());
  ASSERT_TRUE(seen.found) << "no chooser dialog was shown";
  EXPECT_EQ(seen.shown, (std::vector<std::string>{"README", "report.pdf", ".hidden", "a.b.c"}));
}

TEST_F(GtkDialogs, SaveDialogCancelAnswersNothing) {
  auto driver = drive("保存到", "xdotool key Escape");
  EXPECT_FALSE(fw::show_save_dialog_native(no_app(), {.title = "保存到", .file_name = "a"}).has_value());
  driver.join();
}

}  // namespace
