// The release manifest the update endpoint answers, and RFC 3339 dates.
// No OS calls here.
//
// {"version": "0.63.0", "notes": "...", "pub_date": "2025-03-01T08:30:00Z",
//  "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig file>"}}}
//
// "version" and "platforms" are required; "notes" and "pub_date" may be
// absent or null. Platform keys are "<os>-<arch>" (linux-x86_64,
// linux-aarch64, windows-x86_64, ...).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/semver.h"

namespace updater {

// A date-time with the offset it was written in.
struct OffsetDateTime {
  int year = 0;          // 0..9999
  int month = 1;         // 1..12
  int day = 1;           // 1..31
  int hour = 0;          // 0..23
  int minute = 0;        // 0..59
  int second = 0;        // 0..59 (a leap second 60 is kept as written)
  uint32_t nanosecond = 0;
  int32_t offset_seconds = 0;  // east of UTC; negative west ("-00:30" is -1800)
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ('t', 'z' and a
// blank separator accepted). Digits past nanoseconds are dropped.
std::optional<OffsetDateTime> parse_rfc3339(std::string_view text);

struct PlatformEntry {
  std::string target;  // the key, filled by select_platform
  std::string url;
  std::string signature;
};

struct UpdateManifest {
  base::Version version;
  std::string version_text;  // as the manifest wrote it
  std::optional<std::string> notes;
  std::optional<OffsetDateTime> pub_date;
  std::map<std::string, PlatformEntry> platforms;
};

// Parses the manifest (all of `json`: a NUL byte is no end). Malformed JSON
// (a number beyond double range, text after the value, nesting deeper than
// base::kMaxJsonNesting included) fails with the JSON reader's description
// followed by " at line L column C"; a manifest of the wrong shape fails
// with "Could not fetch a valid release JSON from the remote". Never throws.
base::Result<UpdateManifest> parse_manifest(std::string_view json);

// The entry for the first of `targets` the manifest has. With one target a
// miss is "the platform `T` was not found in the response `platforms`
// object"; with several, "None of the fallback platforms `[\"a\", \"b\"]`
// were found in the response `platforms` object".
base::Result<PlatformEntry> select_platform(const UpdateManifest& manifest, const std::vector<std::string>& targets);

}  // namespace updater
