// Downloads and verifies one package the way install_app_update does
// (progress events included) and prints the seconds it took. A first request
// of the same URL, stopped at its head, stands for the update check that
// comes before every download (it sets up the HTTP client's process-wide
// state, as curl's own timing leaves that out too).
//   bench_updater_download URL SIGNATURE_BASE64 PUBKEY_BASE64
#include <chrono>
#include <cstdio>

#include "platform/updater/http.h"
#include "src/main/update_commands.h"
#include "tests/integration/updater/headless_shell.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s URL SIGNATURE_BASE64 PUBKEY_BASE64\n", argv[0]);
    return 2;
  }
  updater::UpdaterConfig config;
  config.settings.endpoints = {argv[1]};
  config.settings.pubkey = argv[3];
  config.current_version = *base::Version::parse("0.62.0");
  auto built = updater::build_updater(config);
  updater::AvailableUpdate update;
  update.version = "0.63.0";
  update.download_url = argv[1];
  update.signature = argv[2];
  // The headless application receives the progress events as a page would.
  auto app = updater_test::start_update_app(std::nullopt);

  {
    updater::HttpHandlers check;
    check.on_head = [](const updater::HttpHead&) { return false; };
    (void)updater::http_get(argv[1], {}, check);
  }

  const auto start = std::chrono::steady_clock::now();
  auto bytes = updater::download_update(*built, update, shell::report_update_progress(app->handle()));
  if (!bytes) {
    std::fprintf(stderr, "download failed: %s\n", bytes.error().text().c_str());
    return 1;
  }
  if (auto ok = updater::verify_update_signature(*built, update, *bytes); !ok) {
    std::fprintf(stderr, "verification failed: %s\n", ok.error().text().c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %zu %zu\n", seconds, bytes->bytes().size(), app->emitted_events().size());
  return 0;
}
