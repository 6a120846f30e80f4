// Speed of the file commands on large inputs: a listing of 10,000 entries,
// reading 64 MiB (the byte-array encoding), writing 16 MiB (decoding the
// byte array and writing). Goals: encoding at least 1 GB/s of file bytes,
// decoding at least 400 MB/s of JSON text, the native listing of 10,000
// entries in 8 ms at most. BM_ListFolder10kFloor is what one readdir pass
// and one fstatat per entry cost on this machine, for the ratio.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <random>

#include "platform/base/json_write.h"
#include "platform/framework/command.h"
#include "src/main/commands.h"
#include "src/main/folder_grants.h"
#include "src/main/folder_listing.h"
#include "tests/unit/files/fake_app.h"
#include "tests/unit/files/temp_folder.h"

namespace fs = std::filesystem;
using namespace files_test;

namespace {

struct World {
  TempFolder root;
  fs::path granted = root.path() / "granted";
  fw::AppHandle app = make_fake_app({.data_folder = root.path() / "data"});
  World() {
    fs::create_directories(granted);
    fs::create_directories(root.path() / "data");
    write_text(root.path() / "data/allowed-folders.json", shell::grants_store_text({granted.string()}));
  }
};

std::vector<uint8_t> random_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  std::mt19937_64 rng(42);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

fs::path make_many(const World& w) {
  const auto dir = w.granted / "many";
  fs::create_directory(dir);
  for (int i = 0; i < 10000; ++i) write_text(dir / ("entry-" + std::to_string(i * 7919 % 10000) + ".txt"), "");
  return dir;
}

// The floor on this machine: one readdir pass and one fstatat per entry,
// on one thread, with no answer built.
void BM_ListFolder10kFloor(benchmark::State& state) {
  World w;
  const auto dir = make_many(w);
  for (auto _ : state) {
    DIR* d = ::opendir(dir.c_str());
    size_t total = 0;
    while (const dirent* e = ::readdir(d)) {
      struct stat st{};
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) total += static_cast<size_t>(st.st_size);
    }
    ::closedir(d);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListFolder10kFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the answer as the window's binary route gets it: records, not text.
class KeepAnswer final : public fw::Responder {
 public:
  explicit KeepAnswer(std::optional<fw::Records>* kept, std::string* error) : kept_(kept), error_(error) {}
  void settle(bool ok, std::string text) override { *error_ = ok ? "answered as JSON text" : std::move(text); }
  void settle_records(fw::Records records) override { *kept_ = std::move(records); }

 private:
  std::optional<fw::Records>* kept_;
  std::string* error_;
};

// The listing as the page's route answers it (records).
void BM_ListFolder10k(benchmark::State& state) {
  World w;
  const auto dir = make_many(w);
  const std::string args = "{\"path\":" + base::json_string(dir.string()) + "}";
  for (auto _ : state) {
    std::optional<fw::Records> kept;
    std::string error;
    shell::list_folder(fw::CommandCall("list_folder", args, w.app, std::make_unique<KeepAnswer>(&kept, &error)));
    if (!kept) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListFolder10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the answer's JSON text, as a route without records gets it.
void BM_ListFolder10kJsonText(benchmark::State& state) {
  World w;
  const auto dir = make_many(w);
  const std::string args = "{\"path\":" + base::json_string(dir.string()) + "}";
  for (auto _ : state) {
    auto r = call_command(shell::list_folder, w.app, "list_folder", args);
    if (!r.ok) state.SkipWithError(r.text.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListFolder10kJsonText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeByteArray64MiB(benchmark::State& state) {
  const auto bytes = random_bytes(64u << 20);
  for (auto _ : state) {
    auto text = shell::byte_array_json(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_EncodeByteArray64MiB)->Unit(benchmark::kMillisecond);

// The encoder alone: the output's memory is already mapped (reused string),
// so no page faults are counted.
void BM_EncodeByteArray64MiBWarm(benchmark::State& state) {
  const auto bytes = random_bytes(64u << 20);
  std::string text;
  for (auto _ : state) {
    text.clear();
    shell::append_byte_array_json(text, bytes);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_EncodeByteArray64MiBWarm)->Unit(benchmark::kMillisecond);

void BM_ReadFile64MiB(benchmark::State& state) {
  World w;
  const auto bytes = random_bytes(64u << 20);
  write_text(w.granted / "big.bin", std::string(bytes.begin(), bytes.end()));
  const std::string args = "{\"path\":" + base::json_string((w.granted / "big.bin").string()) + "}";
  for (auto _ : state) {
    auto r = call_command(shell::read_file, w.app, "read_file", args);
    if (!r.ok) state.SkipWithError(r.text.c_str());
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadFile64MiB)->Unit(benchmark::kMillisecond);

void BM_WriteToFolder16MiB(benchmark::State& state) {
  World w;
  const auto bytes = random_bytes(16u << 20);
  const std::string args = "{\"dir\":" + base::json_string(w.granted.string()) + ",\"name\":\"out.bin\",\"data\":" +
                           shell::byte_array_json(bytes) + "}";
  for (auto _ : state) {
    auto r = call_command(shell::write_to_folder, w.app, "write_to_folder", args);
    if (!r.ok) state.SkipWithError(r.text.c_str());
  }
  // Rate in JSON text decoded (the whole argument text).
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(args.size()));
  state.counters["json_MB"] = static_cast<double>(args.size()) / 1e6;
}
BENCHMARK(BM_WriteToFolder16MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
