#!/usr/bin/env bash
# Builds everything and runs every test tier (unit, integration, e2e, fuzz, wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
if [[ -f tests/package.json ]]; then
  (cd tests && npm ci --no-audit --no-fund --loglevel=error)
fi
cmake --preset default
cmake --build build/default -j "$(nproc)"
if [[ -f cmake/mingw-w64.cmake ]] && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  cmake --preset windows
  cmake --build build/windows -j "$(nproc)"
fi
# A test that fails is run once more before the run fails: the window and
# dialog tests drive real GUIs by timing, and a loaded machine can miss one.
# Both outcomes stay in the log.
ctest --test-dir build/default --output-on-failure -j 4 --timeout 600 --repeat until-pass:2
# The fuzz tier (clang-16, libFuzzer, ASan + UBSan): each target runs its
# reproducers and seeds once (fuzz.<target>.regressions), then mutates a copy
# of them inside build/fuzz for about 20 s (fuzz.<target>.run).
cmake --preset fuzz
cmake --build build/fuzz -j "$(nproc)"
rm -f build/fuzz/tests/fuzz/work/*/run/summary.txt
ctest --test-dir build/fuzz -L fuzz --output-on-failure -j "$(( $(nproc) < 9 ? $(nproc) : 9 ))"
cat build/fuzz/tests/fuzz/work/*/run/summary.txt 2>/dev/null || true
if [[ -f build/windows/CTestTestfile.cmake ]]; then
  # The Windows build (velko_desktop.exe with its resources, the libraries
  # and the Wine test programs) is made above; the wine tier runs it. Each
  # test has its own time limit, and its waits on children have limits too.
  ctest --test-dir build/windows -L wine --output-on-failure --timeout 300 --repeat until-pass:2
fi
