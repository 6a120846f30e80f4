// minisign files and Base64, against one key, package and pair of
// signatures made by the real minisign tool (minisign/fixture: the public
// key only). No mutated signature, key or package ever verifies: a check
// that passes must have read exactly the fixture's key and signature
// fields, and the fixture's package.
//
// The first byte picks what the rest is:
//   'S' a signature file, checked against the fixture's key and package
//   'P' a package, checked against the fixture's key and both signatures
//   'K' a public-key file, checked with the fixture's package and signatures
//   'R' the signature setting (Base64 of a signature file) of a release check
//   'B' Base64 text: what decodes encodes back to the same text
// (any other byte picks one of them by its value).
#include <fstream>
#include <iterator>

#include "platform/updater/base64.h"
#include "platform/updater/minisign.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

using fuzz::shown;
using namespace updater;

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(VELKO_FUZZ_MINISIGN_DIR) + "/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FUZZ_CHECK(!text.empty(), std::string("missing fixture ") + name);
  return text;
}

struct Fixture {
  std::string key_file = read_fixture("key.pub");
  std::string package = read_fixture("package.bin");
  std::string prehashed_file = read_fixture("package.bin.minisig");
  std::string legacy_file = read_fixture("package.bin.legacy.minisig");
  MinisignPublicKey key = parse_public_key_file(key_file).value();
  MinisignSignature prehashed = parse_signature_file(prehashed_file).value();
  MinisignSignature legacy = parse_signature_file(legacy_file).value();
  Fixture() {
    FUZZ_CHECK(verify_minisign(key, prehashed, package).ok(), "the fixture's signature does not verify");
    FUZZ_CHECK(verify_minisign(key, legacy, package).ok(), "the fixture's legacy signature does not verify");
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

bool same(const MinisignSignature& a, const MinisignSignature& b) {
  return a.prehashed == b.prehashed && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

bool same(const MinisignPublicKey& a, const MinisignPublicKey& b) { return a.key_id == b.key_id && a.key == b.key; }

bool is_fixture_signature(const MinisignSignature& sig) {
  return same(sig, fixture().prehashed) || same(sig, fixture().legacy);
}

void signature_file(std::string_view text) {
  const auto& f = fixture();
  const auto sig = parse_signature_file(text);
  if (!sig) return;
  const bool verified = verify_minisign(f.key, *sig, f.package).ok();
  FUZZ_CHECK(!verified || is_fixture_signature(*sig), "a mutated signature verifies:\n" + shown(text));
}

void package(std::string_view bytes) {
  const auto& f = fixture();
  for (const auto* sig : {&f.prehashed, &f.legacy}) {
    const bool verified = verify_minisign(f.key, *sig, bytes).ok();
    FUZZ_CHECK(!verified || bytes == f.package, "a mutated package verifies: " + shown(bytes));
    // The download's own prehash gives the same verdict.
    MinisignPrehasher hasher;
    hasher.update(bytes.substr(0, bytes.size() / 2));
    hasher.update(bytes.substr(bytes.size() / 2));
    const MinisignPrehash digest = hasher.finish();
    FUZZ_CHECK(verify_minisign(f.key, *sig, bytes, &digest).ok() == verified, "the prehash changes the verdict");
  }
}

void key_file(std::string_view text) {
  const auto& f = fixture();
  const auto key = parse_public_key_file(text);
  if (!key) return;
  for (const auto* sig : {&f.prehashed, &f.legacy})
    FUZZ_CHECK(!verify_minisign(*key, *sig, f.package).ok() || same(*key, f.key),
               "a mutated key verifies:\n" + shown(text));
}

void release_setting(std::string_view setting) {
  const auto& f = fixture();
  const std::string pubkey = base64_encode(f.key_file);
  const bool verified = verify_release_signature(pubkey, setting, f.package, "1.2.3").ok();
  if (!verified) return;
  const auto decoded = base64_decode(setting);
  FUZZ_CHECK(decoded.ok(), "an invalid Base64 setting verifies");
  const auto sig = parse_signature_file(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
  FUZZ_CHECK(sig.ok() && is_fixture_signature(*sig), "a mutated signature setting verifies: " + shown(setting));
}

void base64(std::string_view text) {
  const auto decoded = base64_decode(text);
  if (decoded) {
    FUZZ_CHECK(base64_encode(decoded->data(), decoded->size()) == text, "decoding is not canonical: " + shown(text));
  } else {
    FUZZ_CHECK(!decoded.error().text().empty(), "a refusal without a reason");
  }
  const std::string encoded = base64_encode(text);
  const auto back = base64_decode(encoded);
  FUZZ_CHECK(back.ok() && std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) == text,
             "encode then decode changes " + shown(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::as_text(data + 1, size - 1);
  switch (data[0]) {
    case 'S': signature_file(rest); break;
    case 'P': package(rest); break;
    case 'K': key_file(rest); break;
    case 'R': release_setting(rest); break;
    case 'B': base64(rest); break;
    default:
      switch (data[0] % 5) {
        case 0: signature_file(rest); break;
        case 1: package(rest); break;
        case 2: key_file(rest); break;
        case 3: release_setting(rest); break;
        default: base64(rest); break;
      }
  }
  return 0;
}
