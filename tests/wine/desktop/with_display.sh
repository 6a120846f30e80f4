#!/usr/bin/env bash
# Runs a Windows test program under Wine on a private Xvfb, optionally while
# a Linux-side healthy service listens on a port of the service range.
#   with_display.sh WINE_SH WINE_ROOT NODE SERVICE_MJS PORT|- EXE [ARGS...]
# Xvfb and the service end with the program (every wait has a limit).
set -euo pipefail
wine_sh=$1 root=$2 node=$3 service=$4 port=$5
shift 5
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
display=""
# -displayfd writes the number and the line end in two writes: read to the newline.
if ! read -r -t 20 display <&"$fd" || [[ -z "$display" ]]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
if [[ "$port" != "-" ]]; then
  PORT=$port "$node" "$service" &
  pids+=($!)
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    sleep 0.1
  done
fi
# wine.sh unsets DISPLAY for the programs that need none; this one does.
export VELKO_KEEP_DISPLAY=1
bash "$wine_sh" run "$root" "$@"
