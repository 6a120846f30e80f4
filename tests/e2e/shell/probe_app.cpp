// A test build of the desktop program: the real start-up, window and
// start-up page, plus a probe that posts the page's DOM state to the test.
//
//   VELKO_E2E_REPORT_URL    where the probe POSTs the state (JSON), every 300 ms
//   VELKO_E2E_SEND_MESSAGE  when set, handed to report_service_failure 1.5 s
//                           after start, as the watch would
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "config/app_context.h"
#include "platform/base/json_write.h"
#include "platform/framework/command.h"
#include "src/main/app.h"
#include "src/main/early_service.h"
#include "src/main/service_watch.h"

namespace {

std::string probe_script(const std::string& report_url) {
  std::string script = R"JS((function () {
  var d = document.getElementById("d"), s = document.getElementById("s"), e = document.getElementById("e");
  var shown = function (el) { return el ? getComputedStyle(el).display : null; };
  // Draws the first two characters of el's text in el's font, and a
  // character no font has: a font that lacks the text's characters draws
  // them all as the same stand-in box.
  var glyphs = function (el) {
    var text = el ? el.textContent.replace(/[\s\u2026\uff0c]/g, "") : "";
    if (text.length < 2) return null;
    var cs = getComputedStyle(el), canvas = document.createElement("canvas");
    canvas.width = canvas.height = 64;
    var g = canvas.getContext("2d");
    var draw = function (ch) {
      g.clearRect(0, 0, 64, 64);
      g.font = cs.fontWeight + " 40px " + cs.fontFamily;
      g.fillStyle = "#000";
      g.textBaseline = "top";
      g.fillText(ch, 4, 4);
      return Array.prototype.join.call(g.getImageData(0, 0, 64, 64).data, "");
    };
    var first = draw(text.charAt(0)), second = draw(text.charAt(1)), absent = draw("\udbbf\udffd");
    return { chars: text.slice(0, 2), family: cs.fontFamily, inked: first !== draw(" "),
             distinct: first !== second, drawn: first !== absent && second !== absent };
  };
  var state = {
    url: location.href, title: document.title, hook: typeof window.__velkoFail,
    spinner: shown(d), status: s ? s.textContent : null,
    errorShown: shown(e), error: e ? e.textContent : null,
    errorChildren: e ? e.children.length : null,
    errorWidth: e ? e.getBoundingClientRect().width : null,
    glyphs: glyphs(s)
  };
  fetch()JS";
  base::append_json_string(script, report_url);
  script += R"JS(, { method: "POST", mode: "no-cors", body: JSON.stringify(state) }).catch(function () {});
})())JS";
  return script;
}

void run_probe(fw::AppHandle app, std::string report_url) {
  const std::string script = probe_script(report_url);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    if (auto window = fw::find_window(app, "main")) (void)fw::evaluate_script(*window, script);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

void send_message_later(fw::AppHandle app, std::string message) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  shell::report_service_failure(app, message);
}

}  // namespace

int main() {
  shell::start_service_early();
  fw::Builder builder = shell::app_builder();
  auto built = builder.build(shell::build_context_on_config_thread(config::embedded_assets()));
  if (!built) base::panic("启动桌面端失败: " + fw::framework_error_text(built.error()));
  built->run([](const fw::AppHandle& app, const fw::RunEvent& event) {
    if (event.kind == fw::RunEventKind::Ready) {
      if (const char* url = std::getenv("VELKO_E2E_REPORT_URL")) {
        std::thread(run_probe, fw::clone_app_handle(app), std::string(url)).detach();
      }
      if (const char* message = std::getenv("VELKO_E2E_SEND_MESSAGE")) {
        std::thread(send_message_later, fw::clone_app_handle(app), std::string(message)).detach();
      }
    }
    shell::stop_local_service_on_exit(app, event);
  });
}
