#!/usr/bin/env python3
"""Compares the C++ lower-casing with Python's str.lower (an independent
implementation of the same full mapping) for every scalar value that
Python's Unicode database assigns, each on a line of its own, and for
sigma contexts."""
import subprocess
import sys
import unicodedata


def main():
    cli = sys.argv[1]
    chars = [chr(c) for c in range(0x110000)
             if not 0xD800 <= c <= 0xDFFF and unicodedata.category(chr(c)) != "Cn" and chr(c) not in "\r\n"]
    words = chars + ["ΟΔΟΣ", "ΑΣΑ", "Α.Σ", "ΑΣ'Α", "ΑΣ\u0301", "1Σ", "ΣΣ Σ ΑΣ"]
    text = "\n".join(words)
    out = subprocess.run([cli], input=text.encode("utf-8"), capture_output=True, check=True).stdout
    got = out.decode("utf-8").split("\n")
    if len(got) != len(words):
        sys.exit(f"expected {len(words)} lines, got {len(got)}")
    bad = [(w, g, w.lower()) for w, g in zip(words, got) if g != w.lower()]
    for w, g, want in bad[:20]:
        print(f"U+{ord(w[0]):04X} {w!r}: got {g!r}, want {want!r}")
    print(f"{len(words) - len(bad)} passed, {len(bad)} failed (Python's Unicode {unicodedata.unidata_version})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
