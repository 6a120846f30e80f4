#!/usr/bin/env bash
# Download + verify of a 100 MiB package from the local HTTPS update server,
# against `curl -o /dev/null` of the same URL, alternating, one ratio per
# pair. Prints the median times and the ratio's min / median / max (goal: a
# median of at most 1.2 in every run; the max shows how far single pairs
# stray). With four processors or more the server runs on the first two and
# both clients on the others, so that neither client shares a core with it.
#   tests/bench/updater/run_download_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
runs="${2:-9}"
bench="$build/tests/bench/updater/bench_updater_download"
[[ -x "$bench" ]] || { echo "build bench_updater_download first ($bench)" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -keyout ca.key -out ca.pem -days 1 -subj "/CN=Velko Bench CA" 2>/dev/null
openssl req $ec -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null
echo "subjectAltName=IP:127.0.0.1" > ext.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -out server.pem -extfile ext.cnf 2>/dev/null
head -c $((100 * 1024 * 1024)) /dev/urandom > package.bin
minisign -G -W -p bench.pub -s bench.key >/dev/null
minisign -S -s bench.key -m package.bin -x package.bin.minisig >/dev/null
printf '{"/package": {"body_file": "%s"}}' "$work/package.bin" > routes.json

mkfifo port.fifo
server_cpus=() client_cpus=()
if command -v taskset >/dev/null && (($(nproc) >= 4)); then
  server_cpus=(taskset -c 0,1) client_cpus=(taskset -c "2-$(($(nproc) - 1))")
fi
"${server_cpus[@]}" node "$root/tests/fixtures/updater/update_server.mjs" server.pem server.key routes.json > port.fifo &
server_pid=$!
read -r _ port < port.fifo
url="https://127.0.0.1:$port/package"
sig="$(base64 -w0 package.bin.minisig)"
pub="$(base64 -w0 bench.pub)"
export CURL_CA_BUNDLE="$work/ca.pem"

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
curl_times=() ; ours=() ; ratios=()
for ((i = 0; i < runs; i++)); do
  t_curl="$("${client_cpus[@]}" curl -s --cacert ca.pem -o /dev/null -w '%{time_total}' "$url")"
  read -r seconds size events < <("${client_cpus[@]}" ${BENCH_WRAP:-} "$bench" "$url" "$sig" "$pub")
  curl_times+=("$t_curl") ; ours+=("$seconds")
  ratios+=("$(awk -v o="$seconds" -v c="$t_curl" 'BEGIN {printf "%.4f", o / c}')")
done
c=$(printf '%s\n' "${curl_times[@]}" | median)
o=$(printf '%s\n' "${ours[@]}" | median)
r=$(printf '%s\n' "${ratios[@]}" | median)
lo=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
hi=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)
echo "package: $size bytes, $events progress events per download, $runs runs"
echo "curl -o /dev/null   median ${c}s"
echo "download + verify   median ${o}s"
awk -v r="$r" -v lo="$lo" -v hi="$hi" 'BEGIN {
  printf "ratio min %.2f / median %.2f / max %.2f (goal median <= 1.20: %s)\n", lo, r, hi, r <= 1.2 ? "met" : "NOT met" }'
