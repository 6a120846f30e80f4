// Decoding the arguments of a large write: 60 MB of byte-array JSON (16 MiB
// of random bytes), the short string keys beside it, and a string key at the
// end of a large object. Rates are MB/s of JSON text; goal: at least 400 MB/s
// for a byte array. The *Reader cases run the full JSON reader alone, for
// comparison. The nesting pre-scan that every argument and answer passes
// is timed on both kinds of text: numbers, and strings as a folder listing
// writes them.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/base/json_nesting.h"
#include "platform/framework/command.h"
#include "platform/framework/command_args_internal.h"

namespace {

class NullResponder : public fw::Responder {
 public:
  void settle(bool, std::string) override {}
};

fw::CommandCall call_with(std::string args) {
  return fw::CommandCall("write_to_folder", std::move(args), fw::AppHandle(nullptr), std::make_unique<NullResponder>());
}

// "[b0,b1,...]" of `n` random bytes, as a page's JSON.stringify writes it.
std::string random_byte_array(size_t n) {
  std::mt19937_64 rng(42);
  std::string text = "[";
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ',';
    text += std::to_string(static_cast<uint8_t>(rng()));
  }
  return text + "]";
}

const std::string& write_args_data_last() {
  static const std::string args = R"({"dir":"/home/u/out","name":"out.bin","data":)" + random_byte_array(16u << 20) + "}";
  return args;
}

const std::string& write_args_data_first() {
  static const std::string args = R"({"data":)" + random_byte_array(16u << 20) + R"(,"dir":"/home/u/out","name":"out.bin"})";
  return args;
}

void rate(benchmark::State& state, size_t text_size) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text_size));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text_size) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The three keys of write_to_folder, as the command reads them.
void BM_WriteArgsDataLast(benchmark::State& state) {
  const fw::CommandCall call = call_with(write_args_data_last());
  for (auto _ : state) {
    benchmark::DoNotOptimize(fw::command_arg_string(call, "dir")->size());
    benchmark::DoNotOptimize(fw::command_arg_string(call, "name")->size());
    benchmark::DoNotOptimize(fw::command_arg_bytes(call, "data")->size());
  }
  rate(state, call.args_json().size());
}
BENCHMARK(BM_WriteArgsDataLast)->Unit(benchmark::kMillisecond);

// The string keys come after the array: each lookup skips it.
void BM_WriteArgsDataFirst(benchmark::State& state) {
  const fw::CommandCall call = call_with(write_args_data_first());
  for (auto _ : state) {
    benchmark::DoNotOptimize(fw::command_arg_string(call, "dir")->size());
    benchmark::DoNotOptimize(fw::command_arg_string(call, "name")->size());
    benchmark::DoNotOptimize(fw::command_arg_bytes(call, "data")->size());
  }
  rate(state, call.args_json().size());
}
BENCHMARK(BM_WriteArgsDataFirst)->Unit(benchmark::kMillisecond);

void BM_BytesReader(benchmark::State& state) {
  const std::string& args = write_args_data_last();
  for (auto _ : state) benchmark::DoNotOptimize(fw::args_internal::parse_bytes(args, "write_to_folder", "data")->size());
  rate(state, args.size());
}
BENCHMARK(BM_BytesReader)->Unit(benchmark::kMillisecond);

// A string key after 100,000 other members: strings with escapes and
// non-ASCII text, numbers, nested arrays and objects.
const std::string& large_object() {
  static const std::string args = [] {
    std::string text = "{";
    for (int i = 0; i < 100000; ++i) {
      const std::string n = std::to_string(i);
      text += "\"k" + n + "\":\"some \\\"quoted\\\" text \xc3\xa9\\u00e9 " + n + "\",";
      text += "\"n" + n + "\":[" + n + ",-1.5e3,true,null,{\"x\":[]}],";
    }
    return text + "\"path\":\"/home/u/docs\"}";
  }();
  return args;
}

void BM_StringKeyInLargeObject(benchmark::State& state) {
  const fw::CommandCall call = call_with(large_object());
  for (auto _ : state) benchmark::DoNotOptimize(fw::command_arg_string(call, "path")->size());
  rate(state, call.args_json().size());
}
BENCHMARK(BM_StringKeyInLargeObject)->Unit(benchmark::kMillisecond);

void BM_StringKeyInLargeObjectReader(benchmark::State& state) {
  const std::string& args = large_object();
  for (auto _ : state) benchmark::DoNotOptimize(fw::args_internal::parse_string(args, "list_folder", "path")->size());
  rate(state, args.size());
}
BENCHMARK(BM_StringKeyInLargeObjectReader)->Unit(benchmark::kMillisecond);

// A listing answer of 10,000 entries: strings, short numbers and booleans.
const std::string& listing_text() {
  static const std::string text = [] {
    std::string t = "[";
    for (int i = 0; i < 10000; ++i) {
      const std::string name = "entry-" + std::to_string(i) + ".txt";
      if (i) t += ',';
      t += R"({"name":")" + name + R"(","path":"/home/user/cases/2026/)" + name + R"(","size":)" +
           std::to_string(i % 97) + R"(,"is_dir":false})";
    }
    return t + "]";
  }();
  return text;
}

void BM_NestingScanListing(benchmark::State& state) {
  const std::string& text = listing_text();
  for (auto _ : state) benchmark::DoNotOptimize(base::json_nesting_within(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NestingScanListing)->Unit(benchmark::kMicrosecond);

void BM_NestingScanByteArray(benchmark::State& state) {
  const std::string& text = write_args_data_last();
  for (auto _ : state) benchmark::DoNotOptimize(base::json_nesting_within(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NestingScanByteArray)->Unit(benchmark::kMillisecond);

// One long string with an escape every 61 bytes (as Windows paths have them).
void BM_NestingScanEscapedString(benchmark::State& state) {
  static const std::string text = [] {
    std::string t = "\"";
    for (size_t i = 0; i < 10'000'000; ++i) t += i % 61 == 0 ? "\\\\" : "a";
    return t + "\"";
  }();
  for (auto _ : state) benchmark::DoNotOptimize(base::json_nesting_within(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NestingScanEscapedString)->Unit(benchmark::kMillisecond);

}  // namespace
