#!/usr/bin/env bash
# Runs the Windows updater tests under Wine against two local node HTTPS
# update servers: one with a certificate of a throw-away CA that the test
# program adds to the prefix's root store, one whose CA nobody trusts. Also
# signs a recording installer with a fresh minisign key (and with a second
# key) for the install cases.
#   with_update_server.sh WINE_SH WINE_ROOT NODE SERVER_MJS MINISIGN INSTALLER_EXE EXE
# The test program finds everything through VELKO_UPD_* variables; its
# folder is unique per run (Wine gives every program the same pid).
set -euo pipefail
wine_sh=$1 root=$2 node=$3 server=$4 minisign=$5 installer=$6 exe=$7

work=$(mktemp -d /tmp/velko-wine-updater-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work" || echo "could not remove $work" >&2
}
trap cleanup EXIT

quiet() { "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; exit 1; }; }

# A CA and a server certificate for 127.0.0.1 / localhost signed by it.
make_certs() {
  local dir=$work/$1
  mkdir -p "$dir"
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$dir/ext.cnf"
  quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 \
    -subj "/CN=Velko Wine Test CA $1 $(basename "$work")" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" -subj /CN=127.0.0.1
  quiet openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -out "$dir/server.pem" -extfile "$dir/ext.cnf"
}

# Starts the server for certificates $1 with routes file $2; its port goes
# into the variable named $3.
start_server() {
  local fifo=$work/$1.port
  mkfifo "$fifo"
  "$node" "$server" "$work/$1/server.pem" "$work/$1/server.key" "$2" "$work/$1-requests.jsonl" >"$fifo" &
  pids+=($!)
  local line=""
  if ! read -r -t 15 line <"$fifo" || [[ $line != PORT\ * ]]; then
    echo "the update server ($1) did not start" >&2
    exit 1
  fi
  printf -v "$3" '%s' "${line#PORT }"
}

make_certs trusted
make_certs stranger
echo '{}' >"$work/routes.json"
start_server trusted "$work/routes.json" trusted_port
start_server stranger "$work/routes.json" stranger_port

# The package: the recording installer, signed by the configured key and,
# for the refusal case, by another one.
cp "$installer" "$work/setup.exe"
quiet "$minisign" -G -W -f -p "$work/good.pub" -s "$work/good.key"
quiet "$minisign" -G -W -f -p "$work/other.pub" -s "$work/other.key"
quiet "$minisign" -S -s "$work/good.key" -m "$work/setup.exe" -x "$work/setup.exe.good.minisig"
quiet "$minisign" -S -s "$work/other.key" -m "$work/setup.exe" -x "$work/setup.exe.other.minisig"

export VELKO_UPD_WORK=$work VELKO_UPD_PORT=$trusted_port VELKO_UPD_STRANGER_PORT=$stranger_port
VELKO_UPD_PUBKEY=$(base64 -w0 <"$work/good.pub")
export VELKO_UPD_PUBKEY
rc=0
bash "$wine_sh" run "$root" "$exe" || rc=$?
exit "$rc"
