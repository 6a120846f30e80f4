// The update facility on Windows under Wine: check, download and install
// through WinHTTP against the local HTTPS servers of with_update_server.sh.
// The throw-away CA is added to the prefix's root store (the machine's
// "ROOT" system store, which Wine keeps in the registry) for the run and
// removed afterwards. The URLs name "localhost": Wine 8 matches a server
// certificate's DNS names only, not its IP addresses.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf.h"
#include "platform/updater/base64.h"
#include "platform/updater/updater.h"

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A Linux path as this program sees it (drive Z:).
fs::path z_path(const std::string& linux_path) {
  std::wstring w = L"Z:";
  for (char c : linux_path) w += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return fs::path(w);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& text) {
  const fs::path part = p.wstring() + L".part";
  std::ofstream(part, std::ios::binary) << text;
  fs::rename(part, p);
}

// Adds a PEM certificate to a ROOT system store; removes it again.
class RootCertificate {
 public:
  RootCertificate(const std::string& pem, DWORD location) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) return;
    store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, L"ROOT");
    if (!store_) return;
    CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_REPLACE_EXISTING,
                                     &cert_);
    // A registry store writes its changes out on a commit (or when closed);
    // the chain engine reads the registry.
    if (cert_ && !CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr)) {
      CertFreeCertificateContext(cert_);
      cert_ = nullptr;
    }
  }
  ~RootCertificate() {
    if (cert_) CertDeleteCertificateFromStore(cert_);  // frees the context too
    if (store_) {
      CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
      CertCloseStore(store_, 0);
    }
  }
  bool added() const { return cert_ != nullptr; }

 private:
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT cert_ = nullptr;
};

class WinUpdater : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string work = env("VELKO_UPD_WORK");
    if (work.empty()) return;
    work_ = new fs::path(z_path(work));
    root_ = new RootCertificate(read_file(*work_ / "trusted" / "ca.pem"), CERT_SYSTEM_STORE_LOCAL_MACHINE);
  }
  static void TearDownTestSuite() {
    delete root_;
    delete work_;
    root_ = nullptr;
    work_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(work_) << "run through with_update_server.sh";
    ASSERT_TRUE(root_->added()) << "the test CA could not be added to the root store";
    set_routes(nlohmann::json::object());
    std::error_code ec;
    fs::remove(*work_ / "trusted-requests.jsonl", ec);
  }

  static std::string url(const std::string& path, const std::string& port_var = "VELKO_UPD_PORT") {
    return "https://localhost:" + env(port_var.c_str()) + path;
  }
  void set_routes(const nlohmann::json& routes) { write_file(*work_ / "routes.json", routes.dump()); }
  std::string signature(const char* key) const {
    return updater::base64_encode(read_file(*work_ / (std::string("setup.exe.") + key + ".minisig")));
  }
  std::string package() const { return read_file(*work_ / "setup.exe"); }

  static updater::Updater make_updater(const std::string& endpoint, const std::string& current = "1.0.0") {
    updater::UpdaterConfig config;
    config.settings.endpoints = {endpoint};
    config.settings.pubkey = env("VELKO_UPD_PUBKEY");
    config.current_version = *base::Version::parse(current);
    return *updater::build_updater(std::move(config));
  }

  // A manifest offering `version` for this machine.
  static nlohmann::json manifest(const std::string& version, const std::string& signature,
                                 const std::string& package_path = "/setup.exe") {
    return {{"status", 200},
            {"headers", {{"Content-Type", "application/json"}}},
            {"body", nlohmann::json{{"version", version},
                                    {"platforms",
                                     {{updater::current_target(), {{"url", url(package_path)}, {"signature", signature}}}}}}
                         .dump()}};
  }
  nlohmann::json package_route(nlohmann::json extra = nlohmann::json::object()) const {
    nlohmann::json r = {{"status", 200}, {"body_base64", updater::base64_encode(package())}};
    r.update(extra);
    return r;
  }

  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::istringstream in(read_file(*work_ / "trusted-requests.jsonl"));
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  static inline fs::path* work_ = nullptr;
  static inline RootCertificate* root_ = nullptr;
};

TEST_F(WinUpdater, ThisMachineIsWindows) { EXPECT_EQ(updater::current_target(), "windows-x86_64"); }

TEST_F(WinUpdater, CheckFindsNewerReleaseOrNone) {
  set_routes({{"/latest.json", manifest("9.1.0", signature("good"))}, {"/same.json", manifest("1.0.0", "c2ln")}});
  auto found = updater::check_for_update(make_updater(url("/latest.json")));
  ASSERT_TRUE(found.ok()) << found.error().text();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "9.1.0");
  EXPECT_EQ((*found)->download_url, url("/setup.exe"));

  auto none = updater::check_for_update(make_updater(url("/same.json")));
  ASSERT_TRUE(none.ok()) << none.error().text();
  EXPECT_FALSE(none->has_value());

  const auto seen = requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(seen[0]["headers"]["user-agent"], updater::updater_user_agent());
}

// Chunks reach the callback with the announced total (or none), and every
// byte arrives.
TEST_F(WinUpdater, DownloadReportsChunksAndTotal) {
  const std::string bytes = package();
  const std::string length = std::to_string(bytes.size());
  struct Case {
    const char* name;
    nlohmann::json route;
    std::optional<uint64_t> total;
  } cases[] = {
      {"length", package_route({{"headers", {{"Content-Length", length}}}, {"chunks", {50, 50, 50}}}),
       bytes.size()},
      {"plus_length", package_route({{"headers", {{"Content-Length", "+" + length}}}}), bytes.size()},
      {"chunked", package_route({{"chunks", {100, 100}}, {"delay_ms", 20}}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_routes({{"/setup.exe", c.route}});
    updater::AvailableUpdate u;
    u.download_url = url("/setup.exe");
    uint64_t sum = 0;
    bool totals_ok = true;
    auto got = updater::download_update(make_updater(url("/latest.json")), u,
                                        [&](size_t n, std::optional<uint64_t> total) {
                                          sum += n;
                                          totals_ok = totals_ok && total == c.total;
                                        });
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->bytes(), bytes);
    EXPECT_EQ(sum, bytes.size());
    EXPECT_TRUE(totals_ok);
  }
  const auto seen = requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back()["headers"]["accept"], "application/octet-stream");
}

// Failures of the client and of the server, each with its own text.
TEST_F(WinUpdater, FailuresCarryTheirTexts) {
  set_routes({
      {"/missing.json", {{"status", 404}, {"body", "no"}}},
      {"/to-https", {{"status", 302}, {"headers", {{"Location", url("/latest.json")}}}}},
      {"/to-relative", {{"status", 301}, {"headers", {{"Location", "/latest.json"}}}}},
      {"/to-http", {{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:1/latest.json"}}}}},
      {"/loop", {{"status", 307}, {"headers", {{"Location", "/loop"}}}}},
      {"/latest.json", manifest("9.1.0", signature("good"))},
  });
  updater::AvailableUpdate u;
  u.download_url = url("/missing.json");
  auto missing = updater::download_update(make_updater(url("/latest.json")), u, [](size_t, auto) {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "Download request failed with status: 404 Not Found");

  for (const char* path : {"/to-https", "/to-relative"}) {
    auto followed = updater::check_for_update(make_updater(url(path)));
    ASSERT_TRUE(followed.ok()) << path << ": " << followed.error().text();
    EXPECT_TRUE(followed->has_value()) << path;
  }

  struct Refusal {
    const char* name;
    std::string endpoint;
    std::string text_part;
  } refusals[] = {
      {"redirect_to_http", url("/to-http"), "Redirect refused: Unsupported protocol"},
      {"redirect_loop", url("/loop"), "Number of redirects hit maximum amount"},
      {"http_endpoint", "http://127.0.0.1:" + env("VELKO_UPD_PORT") + "/latest.json", "Unsupported protocol"},
      // The certificate's CA is not trusted: ERROR_WINHTTP_SECURE_FAILURE on
      // Windows, ERROR_WINHTTP_SECURE_CHANNEL_ERROR under Wine.
      {"untrusted_ca", url("/latest.json", "VELKO_UPD_STRANGER_PORT"),
       GetModuleHandleW(L"ntdll.dll") && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")
           ? "(os error 12157)"
           : "(os error 12175)"},
      // ERROR_WINHTTP_CANNOT_CONNECT
      {"closed_port", "https://127.0.0.1:1/latest.json", "(os error 12029)"},
  };
  for (const Refusal& r : refusals) {
    auto got = updater::check_for_update(make_updater(r.endpoint));
    ASSERT_FALSE(got.ok()) << r.name;
    EXPECT_NE(got.error().text().find(r.text_part), std::string::npos) << r.name << ": " << got.error().text();
  }
}

TEST_F(WinUpdater, PackageSignedByAnotherKeyIsRefused) {
  set_routes({{"/latest.json", manifest("9.1.0", signature("other"))}, {"/setup.exe", package_route()}});
  const auto up = make_updater(url("/latest.json"));
  auto found = updater::check_for_update(up);
  ASSERT_TRUE(found.ok() && found->has_value());
  auto got = updater::download_update(up, **found, [](size_t, auto) {});
  ASSERT_TRUE(got.ok()) << got.error().text();
  auto verified = updater::verify_update_signature(up, **found, *got);
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error().text(), "The signature was created with a different key than the one provided");
}

// Check, download, verify and install: the recording installer is started
// with the passive argument and this process ends with 0.
TEST_F(WinUpdater, CheckDownloadVerifyInstall) {
  set_routes({{"/latest.json", manifest("9.1.0", signature("good"))}, {"/setup.exe", package_route()}});
  const fs::path record = *work_ / "installer-args.txt";
  const fs::path hook_marker = *work_ / "hook-ran.txt";
  SetEnvironmentVariableW(L"VELKO_URL_RECORD", record.c_str());
  EXPECT_EXIT(
      {
        updater::UpdaterConfig config = make_updater(url("/latest.json")).config();
        config.pre_exit_hook = [&] { std::ofstream(hook_marker) << "x"; };
        const auto up = *updater::build_updater(std::move(config));
        auto found = updater::check_for_update(up);
        if (!found.ok() || !found->has_value()) std::exit(3);
        auto got = updater::download_update(up, **found, [](size_t, auto) {});
        if (!got.ok()) std::exit(4);
        if (!updater::verify_update_signature(up, **found, *got).ok()) std::exit(5);
        auto failed = updater::install_update(up, **found, *got);
        std::fprintf(stderr, "install failed: %s\n", failed.error().text().c_str());
        std::exit(6);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(hook_marker));
  std::string args;
  for (int i = 0; i < 200 && args.empty(); ++i) {  // at most 20 s
    if (fs::exists(record)) args = read_file(record);
    if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(args.empty()) << "the installer did not run";
  const std::string self = args.substr(0, args.find('\n'));
  EXPECT_EQ(args.substr(self.size() + 1), "/P\n");
  EXPECT_TRUE(self.ends_with(".exe")) << self;
}

}  // namespace
