#!/usr/bin/env bash
# Runs Windows test programs under Wine with one prefix kept in the build
# folder.
#   wine.sh boot ROOT          boot ROOT/prefix once (reused while it is ready)
#   wine.sh run ROOT EXE ARGS  run EXE in that prefix; answers EXE's exit code
# Wine always runs with WINEDEBUG=-all and LANG=C.UTF-8 (other locales break
# non-ASCII file names), and with HOME inside ROOT so the real one is never
# touched. Tests sharing the prefix hold the ctest lock "wine_prefix": a run
# ends with `wineserver -k` for the prefix.
set -euo pipefail

wine_env() {
  local root=$1
  mkdir -p "$root/home"
  export WINEPREFIX="$root/prefix" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
  export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share"
  export XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache"
  # No Mono or Gecko installers: the tests need neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Programs get no display unless the caller runs them on one (Xvfb).
  if [[ -z "${VELKO_KEEP_DISPLAY:-}" ]]; then unset DISPLAY; fi
  unset WAYLAND_DISPLAY
}

boot() {
  local root=$1
  wine_env "$root"
  if [[ -f "$WINEPREFIX/.velko-ready" ]]; then return 0; fi
  # A half-made prefix (an earlier boot was interrupted) is thrown away.
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  local start=$SECONDS
  wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed" >&2; return 1; }
  wineserver -w
  touch "$WINEPREFIX/.velko-ready"
  echo "booted $WINEPREFIX in $((SECONDS - start)) s"
}

run() {
  local root=$1
  shift
  wine_env "$root"
  if [[ ! -f "$WINEPREFIX/.velko-ready" ]]; then
    echo "no Wine prefix at $WINEPREFIX (the wine.prefix.boot test makes it)" >&2
    return 1
  fi
  # Also when ctest ends this script at a test's time limit: nothing of the
  # prefix keeps running into the next test.
  trap 'wineserver -k 2>/dev/null || true' EXIT
  trap 'exit 143' TERM INT
  local rc=0
  wine "$@" || rc=$?
  return "$rc"
}

cmd=${1:?usage: wine.sh boot ROOT | run ROOT EXE [ARGS...]}
shift
case "$cmd" in
  boot) boot "$@" ;;
  run) run "$@" ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac
