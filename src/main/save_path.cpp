#include "src/main/save_path.h"

#include <cstdio>
#include <functional>

#include "platform/base/siphash.h"
#include "platform/base/utf.h"
#include "platform/framework/command.h"
#include "platform/framework/dialogs.h"
#include "platform/os/clock.h"
#include "platform/os/environment.h"
#include "platform/os/file_system.h"
#include "platform/os/process.h"
#include "platform/os/random.h"
#include "src/main/commands.h"
#include "src/main/text_case.h"

namespace shell {
namespace {

// The calling thread's key pair, drawn from the system once per thread.
struct ThreadKeys {
  uint64_t k0 = 0, k1 = 0;
  ThreadKeys() {
    uint8_t raw[16];
    os::fill_random(raw);
    for (int i = 0; i < 8; ++i) {
      k0 |= static_cast<uint64_t>(raw[i]) << (8 * i);
      k1 |= static_cast<uint64_t>(raw[8 + i]) << (8 * i);
    }
  }
};

// One token half: i (u64), the time in nanoseconds (u128) and the process id
// (u32), little-endian, under the key pair (k0, k1).
uint64_t token_half(uint64_t i, uint64_t k0, uint64_t k1, os::Nanos128 now, uint32_t pid) {
  uint8_t message[28];
  for (int b = 0; b < 8; ++b) message[b] = static_cast<uint8_t>(i >> (8 * b));
  for (int b = 0; b < 16; ++b) message[8 + b] = static_cast<uint8_t>(now >> (8 * b));
  for (int b = 0; b < 4; ++b) message[24 + b] = static_cast<uint8_t>(pid >> (8 * b));
  return base::siphash(k0, k1, message, base::SipRounds{1, 3});
}

// Control characters U+0080–U+009F are the two-byte sequences C2 80–C2 9F.
bool replaced_ascii(unsigned char c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*': return true;
    default: return c < 0x20 || c == 0x7F;
  }
}

// A usable environment value: set and valid text.
std::optional<std::string> text_env(const char* name) {
  auto value = os::env_var(name);
  if (value && base::is_valid_utf8(*value)) return value;
  return std::nullopt;
}

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Records the chosen path in a new save-grant file; answers its token.
fw::Answer record_save_grant(const fw::AppHandle& app, const std::string& chosen) {
  auto data = fw::application_data_folder(app);
  if (!data) return fw::Answer::error(fw::framework_error_text(data.error()));
  const auto folder = *data / std::string(kSaveGrantsFolder);
  if (auto made = os::create_folder_all(folder, os::FolderAccess::OwnerOnly); !made)
    return fw::Answer::error(made.error().text());
  const std::string token = new_grant_token();
  if (auto written = os::write_whole_file(folder / (token + ".txt"), bytes_of(chosen)); !written)
    return fw::Answer::error(written.error().text());
  return fw::Answer::string(token);
}

fw::Answer pick_save_answer(const fw::CommandCall& call) {
  auto default_name = fw::command_arg_string(call, "defaultName");
  if (!default_name) return fw::Answer::error(default_name.error().text());
  const fw::AppHandle app = fw::command_app_handle(call);
  auto [sender, receiver] = base::oneshot_channel<DialogReply>();
  SaveDialogRequest request{.app = fw::clone_app_handle(app), .reply = std::move(sender),
                            .default_name = sanitize_file_name(*default_name)};
  request.extension = save_extension(request.default_name);
  request.type_label = std::string(save_type_labels(request.extension));
  // std::function needs a copyable closure: the request is shared by its
  // copies, and its sender closes the channel when the last copy goes.
  auto shared = std::make_shared<SaveDialogRequest>(std::move(request));
  auto handed = fw::send_to_event_loop(app, [shared]() mutable { show_save_dialog(std::move(*shared)); });
  shared.reset();
  if (!handed) return fw::Answer::error(std::string(kSaveHandOverFailed) + fw::framework_error_text(handed.error()));
  const auto reply = receiver.recv();
  if (!reply) return fw::Answer::error(std::string(kSaveDialogInterrupted) + base::kClosedChannelText);
  if (!*reply) return fw::Answer::null();
  return record_save_grant(app, **reply);
}

}  // namespace

void pick_save_path(fw::CommandCall call) {
  fw::Answer answer = pick_save_answer(call);
  fw::respond_to_page(std::move(call), std::move(answer));
}

void show_save_dialog(SaveDialogRequest request) {
  fw::SaveDialogSettings settings{.title = std::string(kSaveDialogTitle), .start_folder = save_start_folder(),
                                  .file_name = request.default_name};
  if (!request.extension.empty()) {
    settings.filter_name = request.type_label;
    settings.filter_pattern = "*." + request.extension;
    settings.default_extension = request.extension;
  }
  if (auto window = fw::find_window(request.app, "main")) settings.owner = fw::native_window_handle(*window);
  request.reply.send(fw::show_save_dialog_native(request.app, settings));
}

std::string sanitize_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (replaced_ascii(c)) {
      out += '_';
    } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      out += '_';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string save_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower_case_full(name.substr(dot + 1));
}

std::string_view save_type_labels(std::string_view extension) {
  if (extension == "pdf") return "PDF 文档";
  if (extension == "zip") return "压缩包";
  if (extension == "xlsx") return "Excel 表格";
  if (extension == "docx") return "Word 文档";
  return "文件";
}

std::string grant_token_from(uint64_t& k0, uint64_t k1, const std::function<os::Nanos128()>& clock, uint32_t pid) {
  uint64_t h[2];
  for (uint64_t i = 0; i < 2; ++i) {
    // Every hash state takes the current pair, then k0 moves on (wrapping).
    const uint64_t key0 = k0++;
    h[i] = token_half(i, key0, k1, clock(), pid);
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(h[0]),
                static_cast<unsigned long long>(h[1]));
  return std::string(text, 32);
}

std::string new_grant_token() {
  thread_local ThreadKeys keys;
  return grant_token_from(keys.k0, keys.k1, os::unix_time_nanos, os::current_process_id());
}

std::optional<std::string> save_start_folder() {
  auto base_folder = text_env("USERPROFILE");
  if (!base_folder) base_folder = text_env("HOME");
  if (!base_folder || base_folder->empty()) return std::nullopt;
  // The variable's text is UTF-8 on both systems; so is the answer.
  const std::filesystem::path candidate =
      std::filesystem::path(std::u8string(base_folder->begin(), base_folder->end())) / "Downloads";
  auto meta = os::file_metadata(candidate, os::FollowLinks::Yes);
  if (!meta || meta->kind != os::FileKind::Directory) return std::nullopt;
  const std::u8string text = candidate.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace shell
