// no OS calls here
#include "platform/updater/package.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace updater {
namespace {

constexpr char kInvalidFormat[] = "invalid updater binary format";
constexpr std::string_view kElfMagic("\x7f" "ELF", 4);
constexpr std::string_view kZipMagic("PK\x03\x04", 4);

uint32_t read_le(std::string_view data, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(data[at + static_cast<size_t>(i)]);
  return v;
}

struct ZipEntry {
  std::string name;
  uint16_t flags = 0, method = 0;
  uint32_t crc = 0, compressed = 0, size = 0, local_offset = 0;
};

// The entries of the central directory; nullopt when it is malformed.
std::optional<std::vector<ZipEntry>> zip_entries(std::string_view zip) {
  if (zip.size() < 22) return std::nullopt;
  size_t eocd = std::string_view::npos;
  for (size_t at = zip.size() - 22 + 1; at-- > 0 && zip.size() - at <= 22 + 65535;)
    if (zip.substr(at, 4) == "PK\x05\x06") {
      eocd = at;
      break;
    }
  if (eocd == std::string_view::npos) return std::nullopt;
  const uint32_t count = read_le(zip, eocd + 10, 2);
  size_t at = read_le(zip, eocd + 16, 4);
  std::vector<ZipEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || zip.substr(at, 4) != "PK\x01\x02") return std::nullopt;
    ZipEntry e;
    e.flags = static_cast<uint16_t>(read_le(zip, at + 8, 2));
    e.method = static_cast<uint16_t>(read_le(zip, at + 10, 2));
    e.crc = read_le(zip, at + 16, 4);
    e.compressed = read_le(zip, at + 20, 4);
    e.size = read_le(zip, at + 24, 4);
    const size_t name_len = read_le(zip, at + 28, 2);
    const size_t skip = name_len + read_le(zip, at + 30, 2) + read_le(zip, at + 32, 2);
    e.local_offset = read_le(zip, at + 42, 4);
    if (at + 46 + skip > zip.size()) return std::nullopt;
    e.name = std::string(zip.substr(at + 46, name_len));
    entries.push_back(std::move(e));
    at += 46 + skip;
  }
  return entries;
}

// What one entry may inflate to. Installers are tens of megabytes; a
// directory that claims more is refused before anything is allocated.
constexpr uint64_t kMaxInflatedEntry = uint64_t{1} << 30;  // 1 GiB
// Deflate cannot expand data by more than about 1032:1 (a 258-byte match per
// two bits); a claim beyond that for the compressed size is a lie.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The raw deflate stream `in`, which must inflate to exactly `size` bytes.
// The output grows with what actually inflates (never past `size`), so a
// directory's size claim alone allocates nothing.
std::optional<std::string> inflate_raw(std::string_view in, uint32_t size) {
  if (size > kMaxInflatedEntry || size > (in.size() + 1) * kMaxDeflateRatio) return std::nullopt;
  std::string out;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    const size_t have = out.size();
    const size_t room = std::min<size_t>(size - have, std::max<size_t>(have, 64 * 1024));
    if (room == 0) break;  // full: the stream must end here
    out.resize(have + room);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(have + room - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ended early
  }
  if (rc == Z_OK && out.size() == size) {
    // Exactly full: the stream must end without another byte.
    char probe = 0;
    z.next_out = reinterpret_cast<Bytef*>(&probe);
    z.avail_out = 1;
    rc = inflate(&z, Z_NO_FLUSH);
    if (z.avail_out == 0) rc = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END || out.size() != size) return std::nullopt;
  return out;
}

// The entry's content; nullopt when it cannot be read.
std::optional<std::string> unpack(std::string_view zip, const ZipEntry& e) {
  const size_t at = e.local_offset;
  if ((e.flags & 1) != 0 || at + 30 > zip.size() || zip.substr(at, 4) != kZipMagic) return std::nullopt;
  const size_t data = at + 30 + read_le(zip, at + 26, 2) + read_le(zip, at + 28, 2);
  if (data > zip.size() || zip.size() - data < e.compressed) return std::nullopt;
  const std::string_view raw = zip.substr(data, e.compressed);
  if (e.method == 0) return e.compressed == e.size ? std::optional<std::string>(std::string(raw)) : std::nullopt;
  if (e.method == 8) return inflate_raw(raw, e.size);
  return std::nullopt;
}

// The content, when its CRC-32 matches too.
std::optional<std::string> entry_content(std::string_view zip, const ZipEntry& e) {
  auto content = unpack(zip, e);
  if (!content) return std::nullopt;
  const auto* bytes = reinterpret_cast<const Bytef*>(content->data());
  if (crc32(0L, bytes, static_cast<uInt>(content->size())) != e.crc) return std::nullopt;
  return content;
}

constexpr std::string_view kMsiMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

bool ends_with_ascii_ci(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// `name` with the extension of its kind unless it has it already.
std::string with_kind_extension(std::string name, InstallerKind kind) {
  const std::string_view ext = kind == InstallerKind::Msi ? ".msi" : ".exe";
  if (!ends_with_ascii_ci(name, ext)) name += ext;
  return name;
}

// The last part of an entry's name; "installer" when that is empty, a dot
// segment, or not a usable file name: a drive letter or any other colon
// ("C:evil" would join outside the folder on Windows), a NUL or another
// control character.
std::string bare_name(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return "installer";
  for (const char c : base)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ':') return "installer";
  return base;
}

}  // namespace

base::Result<Installer> installer_from_package(std::string_view package) {
  if (package.starts_with(kElfMagic)) return Installer{"installer", std::string(package)};
  if (!package.starts_with(kZipMagic)) return base::Error(kInvalidFormat);
  const auto entries = zip_entries(package);
  if (!entries) return base::Error(kInvalidFormat);
  for (const ZipEntry& e : *entries) {
    if (e.name.ends_with('/') || e.size < kElfMagic.size()) continue;
    auto content = entry_content(package, e);
    if (content && content->starts_with(kElfMagic)) return Installer{bare_name(e.name), std::move(*content)};
  }
  return base::Error("binary for the current target not found in the archive");
}

std::optional<InstallerKind> windows_installer_kind(std::string_view bytes) {
  if (bytes.starts_with(kMsiMagic)) return InstallerKind::Msi;
  if (bytes.starts_with("MZ")) return InstallerKind::Exe;
  return std::nullopt;
}

base::Result<Installer> windows_installer_from_package(std::string_view package) {
  if (const auto kind = windows_installer_kind(package))
    return Installer{with_kind_extension("installer", *kind), std::string(package)};
  if (!package.starts_with(kZipMagic)) return base::Error(kInvalidFormat);
  const auto entries = zip_entries(package);
  if (!entries) return base::Error(kInvalidFormat);
  for (const ZipEntry& e : *entries) {
    if (e.name.ends_with('/') || e.size < 2) continue;
    auto content = entry_content(package, e);
    if (!content) continue;
    if (const auto kind = windows_installer_kind(*content))
      return Installer{with_kind_extension(bare_name(e.name), *kind), std::move(*content)};
  }
  return base::Error("binary for the current target not found in the archive");
}

}  // namespace updater
