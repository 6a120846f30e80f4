// The page round-trip benchmark's program: the GTK backend with a page that
// times calls through the page API (the bridge extension's route, and the
// isolated-world route through a stand-in) against a raw message handler
// (main world, no bridge), a 10 MB answer against JSON.parse of the same
// text, and the shell's own read_file and list_folder on the folder named by
// VELKO_BENCH_FILES (granted in the data folder by the runner) against
// JSON.parse of their answers' text. The page reports its figures to the
// file named by VELKO_BENCH_REPORT.
#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/framework/command.h"
#include "platform/framework/page_api.h"
#include "src/main/dispatch.h"

namespace {

std::FILE* report_file = nullptr;

void report(const std::string& line) {
  if (!report_file) return;
  std::fprintf(report_file, "%s\n", line.c_str());
  std::fflush(report_file);
}

std::string read_text(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

std::vector<uint8_t> compress(const std::string& text) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()))
    std::abort();
  out.resize(size);
  return out;
}

// The 10 MB answer: a JSON string with some escapes in it.
const std::string& big_text() {
  static const std::string text = [] {
    std::string t(10 * 1000 * 1000, 'a');
    for (size_t i = 0; i < t.size(); i += 61) t[i] = "\"\\\n\tz"[i % 5];
    return t;
  }();
  return text;
}

bool handle(fw::CommandCall call) {
  const std::string name = call.name();
  if (name == "echo") {
    fw::respond_to_page(std::move(call), fw::Answer::json(call.args_json()));
  } else if (name == "big") {
    fw::respond_to_page(std::move(call), fw::Answer::string(big_text()));
  } else if (name == "read_file" || name == "list_folder") {
    return shell::dispatch_command(std::move(call));
  } else if (name == "stash") {  // keeps a JSON text to answer with later
    static std::string* kept = nullptr;
    auto args = nlohmann::json::parse(call.args_json(), nullptr, false);
    if (args.is_object() && args["text"].is_string()) {
      delete kept;
      kept = new std::string(args["text"].get<std::string>());
    }
    fw::respond_to_page(std::move(call), fw::Answer::json(kept ? *kept : "null"));
  } else if (name == "files_folder") {
    const char* folder = std::getenv("VELKO_BENCH_FILES");
    fw::respond_to_page(std::move(call), fw::Answer::string(folder ? folder : ""));
  } else if (name == "report") {
    auto args = nlohmann::json::parse(call.args_json(), nullptr, false);
    if (args.is_object() && args["value"].is_string()) report(args["value"].get<std::string>());
    fw::respond_to_page(std::move(call), fw::Answer::null());
  } else {
    return false;
  }
  return true;
}

// The raw handler answers every message with itself at once.
gboolean on_raw(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace

int main() {
  if (const char* path = std::getenv("VELKO_BENCH_REPORT")) report_file = std::fopen(path, "a");
  const char* pages = std::getenv("VELKO_BENCH_PAGES");
  const std::string dir = pages ? pages : ".";
  static std::vector<uint8_t> page_br = compress(read_text(dir + "/bench.html"));

  fw::Context context;
  context.config.identifier = "com.example.fwbench";
  fw::WindowSettings main;
  main.title = "velko fw bench";
  context.config.windows.push_back(main);
  context.assets.files.push_back({"/index.html", page_br.data(), page_br.size()});
  context.page_scripts = fw::page_api_scripts();
  context.page_scripts.push_back(read_text(dir + "/../../e2e/framework/page_api_standin.js"));

  fw::Builder builder;
  builder.command_handler(handle);
  builder.setup([](fw::AppHandle& app) {
    auto window = fw::find_window(app, "main");
    auto* gtk_window = window ? GTK_WIDGET(fw::native_window_handle(*window)) : nullptr;
    if (!gtk_window) return base::Status();
    auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(gtk_window)));
    auto* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchRaw", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::benchRaw", G_CALLBACK(on_raw), nullptr);
    return base::Status();
  });
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().text().c_str());
    return 3;
  }
  app->run([](const fw::AppHandle&, const fw::RunEvent&) {});
}
