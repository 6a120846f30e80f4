#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Safe to run again.
set -euo pipefail
need=(build-essential cmake ninja-build pkg-config git
      libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
      libcurl4-openssl-dev libsodium-dev zlib1g-dev libbrotli-dev brotli nlohmann-json3-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      libayatana-appindicator3-dev
      xvfb xauth xdotool openbox imagemagick x11-utils minisign openssl python3 unicode-data
      fonts-wqy-microhei)
# fonts-wqy-microhei: the pages' Chinese texts need a CJK font, else every
# character is an empty box. This one is 5 MB installed and covers the
# common Han characters; fonts-noto-cjk would be 90 MB for the same texts.
# node and npm may come from elsewhere than Debian; only add Debian's when absent.
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [[ "${1:-}" == "--tests" ]]; then
  need+=(g++-mingw-w64-x86-64-posix wine64 wine libz-mingw-w64-dev dpkg-dev)
  # The fuzz tier: clang's libFuzzer and sanitizer runtimes (against libstdc++).
  need+=(clang-16 libclang-rt-16-dev)
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows build compiles libsodium and the Brotli decoder from Debian's
# own source packages (cmake/debian-sources.txt pins them). They are fetched
# once into a cache folder outside the work tree.
if [[ "${1:-}" == "--tests" ]]; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  src_list=/etc/apt/sources.list.d/velko-deb-src.sources
  if [[ ! -f $src_list ]]; then
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' \
      'Suites: bookworm bookworm-updates' 'Components: main' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' '' \
      'Types: deb-src' 'URIs: http://deb.debian.org/debian-security' \
      'Suites: bookworm-security' 'Components: main' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | $SUDO tee "$src_list" >/dev/null
    $SUDO apt-get update -q
  fi
  cache=${VELKO_DEB_SRC_CACHE:-/var/cache/velko-deb-src}
  $SUDO mkdir -p "$cache"
  here=$(cd "$(dirname "$0")/.." && pwd)
  while read -r pkg version folder; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    [[ -f "$cache/$folder/.velko-$version" ]] && continue
    $SUDO rm -rf "${cache:?}/$folder"
    (cd "$cache" && $SUDO apt-get source -q "$pkg=$version" >/dev/null)
    $SUDO touch "$cache/$folder/.velko-$version"
  done < "$here/cmake/debian-sources.txt"
fi
