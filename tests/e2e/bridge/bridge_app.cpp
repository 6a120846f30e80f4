// The bridge's routes in the real window: the real page API on pages of a
// test server (the runner passes the first URL in VELKO_E2E_URL), a grant
// check that lets calls through and remembers the caller, and commands that
// answer JSON, bytes, records and errors of every size, some late from a
// worker.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "allow_all_acl.h"
#include "platform/framework/command.h"
#include "platform/framework/page_api.h"

namespace {

nlohmann::json args_of(const fw::CommandCall& call) {
  auto args = nlohmann::json::parse(call.args_json(), nullptr, false);
  return args.is_object() ? args : nlohmann::json::object();
}

size_t size_arg(const nlohmann::json& args) {
  return args.contains("size") && args["size"].is_number_unsigned() ? args["size"].get<size_t>() : 0;
}

bool handle(fw::CommandCall call) {
  const std::string name = call.name();
  const auto args = args_of(call);
  if (name == "echo") {
    fw::respond_to_page(std::move(call), fw::Answer::json(call.args_json()));
  } else if (name == "text") {  // a JSON string of `size` characters, some escaped or not ASCII
    std::string text;
    for (size_t i = 0; text.size() < size_arg(args); ++i) text += i % 11 == 0 ? "é\"\\\n中" : "abcdefg";
    fw::respond_to_page(std::move(call), fw::Answer::string(text));
  } else if (name == "bytes") {  // `size` bytes: (i * 7 + 3) mod 256
    std::vector<uint8_t> bytes(size_arg(args));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
    fw::respond_to_page(std::move(call), std::move(bytes));
  } else if (name == "records" || name == "records_json") {
    // `size` records (with a "__proto__" key if `proto`), as records or as
    // their JSON text
    const size_t n = size_arg(args);
    std::vector<std::string> names(n);
    for (size_t i = 0; i < n; ++i) names[i] = (i % 5 == 0 ? "é\"\\\n中😀" : "n") + std::to_string(i);
    if (n > 0) names[0].insert(0, "\xEF\xBB\xBF");  // a byte order mark is text too
    fw::RecordsBuilder b(n);
    b.texts("name", "", [&](size_t i) { return std::string_view(names[i]); });
    b.texts_like("path", "/案/\"", 0);
    b.numbers("size", [](size_t i) {
      return i == 1 ? (uint64_t{1} << 53) + 1 : i == 2 ? std::numeric_limits<uint64_t>::max() : i * 7;
    });
    b.flags("is_dir", [](size_t i) { return i % 3 == 0; });
    if (args.value("proto", false)) b.flags("__proto__", [](size_t i) { return i % 2 == 0; });
    auto table = std::move(b).finish();
    if (!table) {
      fw::respond_to_page(std::move(call), fw::Answer::error(table.error().text()));
    } else if (name == "records") {
      fw::respond_to_page(std::move(call), fw::Answer::records(std::move(*table)));
    } else {
      fw::respond_to_page(std::move(call), fw::Answer::json(table->json_text()));
    }
  } else if (name == "fail") {  // an error text of `size` bytes (at least the fixed part)
    std::string text = "找不到这个文件";
    while (text.size() < size_arg(args)) text += "·x";
    fw::respond_to_page(std::move(call), fw::Answer::error(text));
  } else if (name == "bad_json") {
    fw::respond_to_page(std::move(call), fw::Answer::json("{\"open\":"));
  } else if (name == "caller") {  // the URL the grant check saw
    std::string href;
    {
      std::lock_guard lock(fw::test_acl_mutex);
      if (fw::test_acl_last_source && fw::test_acl_last_source->url) href = fw::test_acl_last_source->url->href();
    }
    fw::respond_to_page(std::move(call), fw::Answer::string(href));
  } else if (name == "slow") {  // answers `args` after `ms` milliseconds, from a worker
    const int ms = args.contains("ms") && args["ms"].is_number_integer() ? args["ms"].get<int>() : 0;
    fw::spawn_command_task(std::move(call), [ms](fw::CommandCall c) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      std::string answer = c.args_json();
      fw::respond_to_page(std::move(c), fw::Answer::json(std::move(answer)));
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main() {
  const char* url = std::getenv("VELKO_E2E_URL");
  auto start = url ? fw::Url::parse(url) : base::Result<fw::Url>(base::Error("no VELKO_E2E_URL"));
  if (!start) {
    std::fprintf(stderr, "%s\n", start.error().text().c_str());
    return 2;
  }
  fw::Context context;
  context.config.product_name = "bridge e2e";
  context.config.identifier = "com.example.bridgee2e";
  fw::WindowSettings main;
  main.title = "velko bridge e2e";
  context.config.windows.push_back(main);
  context.page_scripts = fw::page_api_scripts();

  fw::Builder builder;
  builder.command_handler(handle);
  builder.setup([target = *start](fw::AppHandle& app) {
    if (auto window = fw::find_window(app, "main")) (void)fw::navigate(*window, target);
    return base::Status();
  });
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().text().c_str());
    return 3;
  }
  app->run([](const fw::AppHandle&, const fw::RunEvent&) {});
}
