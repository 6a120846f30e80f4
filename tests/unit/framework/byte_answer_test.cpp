// Byte-array answers: they reach a responder with a binary route as bytes
// (also through the command guard), and any other responder as the JSON
// array text a page would parse to the same Array of numbers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/framework/command.h"
#include "platform/framework/headless/headless.h"

namespace {

struct Settled {
  bool ok = false;
  bool bytes = false;
  std::string text;
  std::vector<uint8_t> values;
};

class TextOnly : public fw::Responder {
 public:
  explicit TextOnly(Settled* out) : out_(out) {}
  void settle(bool ok, std::string text) override { *out_ = {ok, false, std::move(text), {}}; }

 protected:
  Settled* out_;
};

class WithBytes final : public TextOnly {
 public:
  using TextOnly::TextOnly;
  void settle_bytes(std::vector<uint8_t> bytes) override { *out_ = {true, true, {}, std::move(bytes)}; }
};

fw::CommandCall call_to(const fw::AppHandle& app, std::unique_ptr<fw::Responder> responder) {
  return fw::CommandCall("read_file", "{}", app, std::move(responder));
}

TEST(ByteAnswers, TakeTheBinaryRouteWhereThereIsOneAndJsonTextElsewhere) {
  auto app = fw::headless::TestApp::start(fw::Builder(), fw::Context{}, nullptr);
  const std::vector<uint8_t> bytes = {0, 9, 10, 99, 100, 255};
  const auto by = [&](auto respond, bool binary) {
    Settled got;
    std::unique_ptr<fw::Responder> r;
    if (binary) r = std::make_unique<WithBytes>(&got);
    else r = std::make_unique<TextOnly>(&got);
    respond(call_to(app->handle(), std::move(r)));
    return got;
  };
  const auto direct = [&](fw::CommandCall c) { fw::respond_to_page(std::move(c), bytes); };
  const auto as_answer = [&](fw::CommandCall c) { fw::respond_to_page(std::move(c), fw::Answer::bytes(bytes)); };
  const auto guarded = [&](fw::CommandCall c) {
    fw::run_command_guarded(std::move(c), [&](fw::CommandCall inner) { fw::respond_to_page(std::move(inner), bytes); });
  };
  for (const auto& [name, respond] : {std::pair<const char*, std::function<void(fw::CommandCall)>>{"direct", direct},
                                      {"answer", as_answer}, {"guarded", guarded}}) {
    const Settled binary = by(respond, true);
    EXPECT_TRUE(binary.ok && binary.bytes) << name;
    EXPECT_EQ(binary.values, bytes) << name;
    const Settled text = by(respond, false);
    EXPECT_TRUE(text.ok && !text.bytes) << name;
    EXPECT_EQ(text.text, "[0,9,10,99,100,255]") << name;
  }
  const Settled error = by([](fw::CommandCall c) { fw::respond_to_page(std::move(c), fw::Answer::error("找不到这个文件")); }, true);
  EXPECT_FALSE(error.ok);
  EXPECT_EQ(error.text, "找不到这个文件");
}

TEST(ByteAnswers, JsonTextOfEveryValueAndLength) {
  EXPECT_EQ(fw::byte_array_json_text({}), "[]");
  for (size_t n : {1u, 2u, 3u, 255u, 256u, 1000u}) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 37 + n);
    const auto parsed = nlohmann::json::parse(fw::byte_array_json_text(bytes));
    ASSERT_TRUE(parsed.is_array()) << n;
    EXPECT_EQ(parsed.get<std::vector<int>>(), std::vector<int>(bytes.begin(), bytes.end())) << n;
  }
}

}  // namespace
