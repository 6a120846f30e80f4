// Builder, App and TestApp of the headless backend.
#include <cstdlib>

#include "platform/framework/headless/headless.h"
#include "platform/framework/headless/headless_backend.h"
#include "platform/framework/modules/registration.h"
#include "platform/framework/shared/bridge.h"

namespace fw {

base::Result<App> Builder::build(Context context) {
  register_backend_modules();
  auto backend = std::make_unique<headless::HeadlessBackend>();
  auto* raw_backend = backend.get();
  auto state = make_app_state(std::move(context), std::move(facilities_), std::move(handler_), std::move(setup_),
                              std::move(backend));
  raw_backend->attach(state);
  return App(std::move(state));
}

void App::run(RunCallback callback) {
  auto& backend = static_cast<headless::HeadlessBackend&>(*state_->backend);
  backend.run_loop(handle(), callback);
  run_pre_exit_cleanup(handle());
  std::exit(0);
}

}  // namespace fw

namespace fw::headless {

struct TestApp::Impl {
  std::shared_ptr<AppState> state;
  HeadlessBackend* backend = nullptr;
  RunCallback callback;
  std::thread loop;

  void join() {
    if (loop.joinable() && loop.get_id() != std::this_thread::get_id()) loop.join();
  }
};

std::unique_ptr<TestApp> TestApp::start(Builder builder, Context context, RunCallback callback, Options options) {
  auto built = builder.build(std::move(context));
  if (!built) base::panic("headless build failed: " + built.error().text());
  auto app = std::unique_ptr<TestApp>(new TestApp);
  app->impl_ = std::make_unique<Impl>();
  Impl& impl = *app->impl_;
  impl.state = built->handle().shared();
  impl.state->program_folder_override = std::move(options.program_folder);
  impl.state->data_folder_override = std::move(options.data_folder);
  impl.backend = static_cast<HeadlessBackend*>(impl.state->backend.get());
  impl.callback = std::move(callback);
  impl.loop = std::thread([state = impl.state, backend = impl.backend, cb = &impl.callback] {
    backend->run_loop(AppHandle(state), *cb);
  });
  impl.backend->wait_until([&] { return impl.backend->started(); }, std::chrono::hours(1));
  return app;
}

TestApp::~TestApp() {
  if (!impl_) return;
  close_window();
  impl_->join();
  run_pre_exit_cleanup(handle());
}

AppHandle TestApp::handle() const { return AppHandle(impl_->state); }

std::optional<PageCallReply> TestApp::invoke(const std::string& window_label, const std::string& page_url,
                                             const std::string& command, const std::string& args_json,
                                             std::chrono::milliseconds limit) {
  struct Pending {
    std::mutex mutex;
    std::optional<PageCallReply> reply;
  };
  auto pending = std::make_shared<Pending>();
  auto* backend = impl_->backend;
  auto source = bridge::call_source(window_label, window_label, page_url);
  const bool posted = backend->post([state = impl_->state, backend, pending, source, command, args_json] {
    bridge::deliver_call(AppHandle(state), source, command, args_json, [backend, pending](bridge::Reply reply) {
      const bool bytes = reply.kind == bridge::Reply::Kind::Bytes;
      const bool records = reply.kind == bridge::Reply::Kind::Records;
      auto settled = std::make_shared<PageCallReply>(
          PageCallReply{reply.ok(), reply.ok() ? reply.json_text() : std::move(reply.text), bytes, records});
      const auto record = [backend, pending, settled] {
        {
          std::lock_guard lock(pending->mutex);
          pending->reply = *settled;
        }
        backend->note_change();
      };
      // As a real page: an answer from another thread reaches the page
      // through the loop, after what was posted before it (events).
      if (backend->on_loop_thread() || !backend->post(record)) record();
    });
  });
  if (!posted) return std::nullopt;
  backend->wait_until(
      [&] {
        std::lock_guard lock(pending->mutex);
        return pending->reply.has_value();
      },
      limit);
  std::lock_guard lock(pending->mutex);
  return pending->reply;
}

std::string TestApp::local_page_url() { return std::string(kLocalOrigin) + "/index.html"; }

std::vector<std::string> TestApp::navigations() const { return impl_->backend->navigations(); }
std::vector<std::string> TestApp::evaluated_scripts() const { return impl_->backend->evaluated_scripts(); }
std::vector<EmittedEvent> TestApp::emitted_events() const { return impl_->backend->emitted_events(); }
std::vector<std::string> TestApp::failure_messages() const { return impl_->backend->failure_messages(); }
std::vector<RunEventKind> TestApp::run_events() const { return impl_->backend->run_events(); }

bool TestApp::wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds limit) {
  return impl_->backend->wait_until(predicate, limit);
}

void TestApp::close_window() {
  auto* backend = impl_->backend;
  const bool posted = backend->post([state = impl_->state, backend] { backend->close(AppHandle(state)); });
  (void)posted;  // already closed: nothing to do but wait for the loop
  impl_->join();
}

void TestApp::destroy_window_silently() {
  auto* backend = impl_->backend;
  if (backend->on_loop_thread()) {
    backend->remove_windows(*impl_->state);
    return;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  const bool posted = backend->post([state = impl_->state, backend, done] {
    backend->remove_windows(*state);
    *done = true;
  });
  if (posted) backend->wait_until([&] { return done->load(); }, std::chrono::seconds(30));
}

}  // namespace fw::headless
