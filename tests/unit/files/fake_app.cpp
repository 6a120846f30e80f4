// The application handle of the direct command calls: the framework's own
// shared code (handles, windows, posting, data folder) over a backend of the
// test's own, which decides how a hand-over to the main thread goes.
#include "tests/unit/files/fake_app.h"

#include "platform/framework/app.h"
#include "platform/framework/shared/app_state.h"

namespace files_test {
namespace {

// Plays the main thread: the calls run on it (InPlace, LoopClosed) or come
// from elsewhere and are posted (PostFails, DroppedUnrun).
class FakeBackend final : public fw::Backend {
 public:
  explicit FakeBackend(HandOver hand_over) : hand_over_(hand_over) {}
  bool on_loop_thread() const override {
    return hand_over_ == HandOver::InPlace || hand_over_ == HandOver::LoopClosed;
  }
  // Accepted and discarded (DroppedUnrun), or refused.
  bool post(std::function<void()>) override { return hand_over_ == HandOver::DroppedUnrun; }
  void navigate(const std::string&, const std::string&) override {}
  void evaluate(const std::string&, const std::string&) override {}
  void emit_to_pages(const std::string&, const std::string&) override {}
  // A stand-in handle: the headless dialogs only compare it with nullptr.
  void* native_window(const std::string&) override { return &window_; }

 private:
  HandOver hand_over_;
  int window_ = 0;
};

class Capture : public fw::Responder {
 public:
  explicit Capture(Reply* out) : out_(out) {}
  void settle(bool ok, std::string text) override { *out_ = Reply{ok, std::move(text)}; }

 private:
  Reply* out_;
};

}  // namespace

fw::AppHandle make_fake_app(FakeAppOptions options) {
  auto state = fw::make_app_state(fw::Context{}, {}, {}, {}, std::make_unique<FakeBackend>(options.hand_over));
  // An empty override makes the data folder lookup fail.
  state->data_folder_override = options.data_folder.value_or(std::filesystem::path());
  if (options.hand_over == HandOver::LoopClosed) state->loop_closed = true;
  if (options.main_window) state->add_window("main");
  return fw::AppHandle(state);
}

Reply call_command(void (*command)(fw::CommandCall), const fw::AppHandle& app, const std::string& name,
                   const std::string& args_json) {
  Reply reply{false, "<unsettled>"};
  command(fw::CommandCall(name, args_json, app, std::make_unique<Capture>(&reply)));
  return reply;
}

}  // namespace files_test
