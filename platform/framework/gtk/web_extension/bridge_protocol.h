// The user messages between the bridge's web-process extension and the
// window (both sides are built from this tree, always together).
#pragma once

#include <cstdint>

namespace fw::gtk::protocol {

// The folder beside the program that holds the extension.
inline constexpr const char* kExtensionFolder = "web-extension";

// What the extension offers the page API, once per document.
inline constexpr const char* kConnectName = "__velkoNativeBridge";

// Page -> window: (id, command, page URL, arguments JSON).
inline constexpr const char* kCallMessage = "velko.call";
inline constexpr const char* kCallSignature = "(ssss)";

// Window -> page, as the reply: (kind, fd index or -1, length, inline bytes).
// With an fd the body is the first `length` bytes of a memfd sealed against
// shrinking and writing; otherwise it is the inline bytes.
inline constexpr const char* kAnswerMessage = "velko.answer";
inline constexpr const char* kAnswerSignature = "(yht@ay)";  // format string
inline constexpr const char* kAnswerType = "(yhtay)";
inline constexpr uint8_t kKindJson = 0;
inline constexpr uint8_t kKindBytes = 1;
inline constexpr uint8_t kKindError = 2;
inline constexpr uint8_t kKindRecords = 3;  // the body is encoded records (platform/framework/records.h)

// Bodies from this size on travel in a memfd.
inline constexpr uint64_t kInlineLimit = 64 * 1024;

}  // namespace fw::gtk::protocol
