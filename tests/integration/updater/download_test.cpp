// Downloading a package: chunks, the announced total, failures.
#include "tests/integration/updater/server_fixture.h"

namespace updater_test {
namespace {

using nlohmann::json;

struct Seen {
  std::vector<size_t> lengths;
  std::vector<std::optional<uint64_t>> totals;
  std::vector<size_t> kept_before;  // bytes collected when the callback ran
};

class Download : public ServerTest {
 protected:
  base::Result<std::string> download(const json& route, Seen& seen) {
    set_routes({{"/package", route}});
    updater::AvailableUpdate update;
    update.version = "0.63.0";
    update.download_url = url("/package");
    size_t so_far = 0;
    auto r = updater::download_update(make_updater(), update, [&](size_t n, std::optional<uint64_t> total) {
      seen.lengths.push_back(n);
      seen.totals.push_back(total);
      seen.kept_before.push_back(so_far);
      so_far += n;
    });
    if (!r) return r.error();
    // The prehash made while the chunks arrived is the hash of the whole.
    EXPECT_EQ(r->prehash(), updater::UpdatePackage(std::string(r->bytes())).prehash());
    return std::string(r->bytes());
  }
};

TEST_F(Download, CallsBackOncePerChunkWithTheAnnouncedTotal) {
  const std::string body(200, 'p');
  Seen seen;
  auto r = download({{"body", body}, {"chunks", {50, 50, 50, 50}}, {"delay_ms", 40}, {"headers", {{"Content-Length", "200"}}}}, seen);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, body);
  EXPECT_EQ(seen.lengths, (std::vector<size_t>{50, 50, 50, 50}));
  EXPECT_EQ(seen.totals, (std::vector<std::optional<uint64_t>>(4, 200)));
  EXPECT_EQ(seen.kept_before, (std::vector<size_t>{0, 50, 100, 150}));

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(sent[0]["headers"]["user-agent"], "velko-updater/1.0.0");
  EXPECT_FALSE(sent[0]["headers"].contains("accept-encoding"));
}

// A body that arrives at once comes in many pieces from the HTTP client;
// pieces close together are reported together, and every byte exactly once,
// the last ones too.
TEST_F(Download, ReportsEveryByteOnceWhenPiecesComeTogether) {
  const std::string body(size_t{3} << 20, 'b');
  Seen seen;
  auto r = download({{"body", body}}, seen);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->size(), body.size());
  size_t sum = 0;
  for (const size_t n : seen.lengths) {
    sum += n;
    EXPECT_LE(n, size_t{(64 + 100) << 10});  // one report gathers up to 64 KiB, plus the piece that crossed it
  }
  EXPECT_EQ(sum, body.size());
  EXPECT_EQ(seen.totals.back(), body.size());
}

TEST_F(Download, HasNoTotalWithoutAContentLength) {
  Seen seen;
  auto r = download({{"body", std::string(300, 'q')}, {"chunks", {100, 100, 100}}, {"delay_ms", 20}}, seen);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->size(), 300u);
  ASSERT_FALSE(seen.totals.empty());
  for (const auto& t : seen.totals) EXPECT_EQ(t, std::nullopt);
}

TEST_F(Download, AcceptsAPlusSignedContentLength) {
  Seen seen;
  auto r = download({{"body", std::string(200, 'r')}, {"headers", {{"Content-Length", "+200"}}}}, seen);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_FALSE(seen.totals.empty());
  EXPECT_EQ(seen.totals[0], 200u);
}

TEST_F(Download, ReportsFailedStatusesWithTheirReason) {
  struct Row {
    int status;
    std::string error;
  };
  const Row rows[] = {{404, "Download request failed with status: 404 Not Found"},
                      {500, "Download request failed with status: 500 Internal Server Error"},
                      {599, "Download request failed with status: 599 <unknown status code>"},
                      {302, "Download request failed with status: 302 Found"}};
  for (const auto& row : rows) {
    Seen seen;
    auto r = download({{"status", row.status}, {"body", "nope"}}, seen);
    ASSERT_FALSE(r) << row.status;
    EXPECT_EQ(r.error().text(), row.error);
    EXPECT_TRUE(seen.lengths.empty()) << row.status;
  }
  updater::AvailableUpdate missing;
  missing.download_url = url("/nothing-here");
  auto r = updater::download_update(make_updater(), missing, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Download request failed with status: 404 Not Found");
}

TEST_F(Download, FailsWhenTheStreamBreaks) {
  Seen seen;
  auto r = download({{"body", std::string(1000, 's')}, {"headers", {{"Content-Length", "1000"}}}, {"chunks", {100}},
                     {"delay_ms", 10}, {"drop_after", 100}},
                    seen);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("Transferred a partial file")) << r.error().text();
  EXPECT_EQ(seen.lengths, std::vector<size_t>{100});
}

}  // namespace
}  // namespace updater_test
