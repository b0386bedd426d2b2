#!/usr/bin/env bash
# Installs every Debian package the tools and their tests need; does nothing
# when they are all there already.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config ccache
  # Qt 6 widgets and SQL with its ODBC driver; FreeTDS's ODBC driver over unixODBC
  qt6-base-dev libqt6sql6-odbc unixodbc unixodbc-dev tdsodbc freetds-bin
  # the X11 platform plugin, for a real or virtual display (only recommended by Qt)
  qt6-qpa-plugins
  # the updater's whole-page fetches
  libcurl4-openssl-dev
  # OpenSSL: Ed25519 signatures of update manifests, SHA-256 to prove an Access
  # backup against its source
  libssl-dev
  # the CJK font that stands in for the designed "宋体", Qt's own dialogs in
  # Chinese; a virtual display for machines without one
  fonts-wqy-zenhei qt6-translations-l10n xvfb xauth
  # the fuzz targets: clang with libFuzzer and its sanitizer runtimes; llvm for
  # the symbolizer that names the lines in their reports
  clang libclang-rt-14-dev llvm
  # tests and benchmarks: GoogleTest, Google Benchmark, nginx, the TDS stand-in, OpenSSL
  googletest libgtest-dev libgmock-dev libbenchmark-dev nginx-light python3 openssl curl
  # the install test checks the menu entries; the centring test runs the
  # windows under a real window manager and reads their frames
  desktop-file-utils openbox x11-utils
  # the updater's tests against the other common web servers
  apache2 lighttpd
  # tests of the unattended backup: runs on the clock of another night or minute
  faketime
  # the Access backup's clone test makes a small XFS file system (shared
  # extents) in a file and mounts it
  xfsprogs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# FreeTDS's package registers its ODBC driver as "FreeTDS" only when unixODBC
# was there first; register it ourselves when it is missing. Checked on every
# run, so a run cut off after the packages went in still ends registered.
if ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  driver=$(dpkg -L tdsodbc | grep '/libtdsodbc\.so$' | head -n1)
  template=$(mktemp)
  trap 'rm -f "$template"' EXIT
  printf '[FreeTDS]\nDescription=FreeTDS ODBC driver\nDriver=%s\n' "$driver" > "$template"
  "${sudo_cmd[@]}" odbcinst -i -d -f "$template"
fi
