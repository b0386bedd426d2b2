#!/usr/bin/env bash
# Installs the Debian packages of the named groups; does nothing when they are
# all there already. The one list of what each tool needs.
#   scripts/install-deps.sh [GROUP...]        default: all
#   scripts/install-deps.sh --list [GROUP...] prints the packages, installs nothing
#                                             (and on standard error the display
#                                             group start-tool.sh adds for a tool)
# Groups: build, each tool of scripts/common.sh and the publisher's tool (each
# of these is build plus what that tool needs at run time), display (a virtual
# display for machines without one), tests (what the tests, benchmarks and
# fuzz targets add), all (every group).
set -euo pipefail
source "$(dirname "$0")/common.sh"

# Building any one tool configures the whole source tree, so this group holds
# every library the three tools link.
build=(
  cmake ninja-build g++ pkg-config ccache
  # Qt 6 widgets and SQL; unixODBC's headers for the backup tool's statements
  qt6-base-dev unixodbc-dev
  # the X11 platform plugin, for a real or virtual display (only recommended by Qt)
  qt6-qpa-plugins
  # the updater's whole-page fetches
  libcurl4-openssl-dev
  # OpenSSL: Ed25519 signatures of update manifests, SHA-256 to prove an Access
  # backup against its source, the look at a SQL Server's certificate
  libssl-dev
  # the CJK font that stands in for the designed "宋体", and Qt's own dialogs
  # in Chinese
  fonts-wqy-zenhei qt6-translations-l10n
)
# Safrendo reaches SQL Server through Qt's ODBC driver, unixODBC and FreeTDS's
# ODBC driver (registered as "FreeTDS" below); tsql checks a server by hand;
# notify-send tells the desktop when a nightly backup failed; Qt's SQLite
# driver holds the catalogue of backups, which the sqlite3 shell can read;
# OpenSSL looks at the server's certificate, which the system's store of
# authorities may vouch for.
Safrendo=(libqt6sql6-odbc unixodbc tdsodbc freetds-bin libnotify-bin libqt6sql6-sqlite sqlite3
  libssl3 ca-certificates)
# Setvanta's "测试连接" logs in and looks at the certificate the same way.
Setvanta=(libqt6sql6-odbc unixodbc tdsodbc libssl3 ca-certificates)
# The system's certificate store, against which an https update server is
# checked.
Novaroll=(ca-certificates)
novaroll_publish=()
# Xvfb for machines without a display; xauth for Xvfb's own start; xdpyinfo
# and xwininfo (x11-utils) to ask it whether it answers and the window is up.
display=(xvfb xauth x11-utils)
tests=(
  # the fuzz targets: clang with libFuzzer and its sanitizer runtimes; llvm for
  # the symbolizer that names the lines in their reports
  clang libclang-rt-14-dev llvm
  # a faster linker than ld for the many test programs
  lld
  # tests and benchmarks: GoogleTest, Google Benchmark, nginx, the TDS stand-in, OpenSSL
  googletest libgtest-dev libgmock-dev libbenchmark-dev nginx-light python3 openssl curl
  # the install test checks the menu entries; the centring test runs the
  # windows under a real window manager and reads their frames
  desktop-file-utils openbox
  # the install test checks the written systemd units
  systemd
  # the updater's tests against the other common web servers
  apache2 lighttpd
  # the updater's tests of a silent name server and of the system's CA bundle:
  # namespaces of their own (unshare, mount) and "lo" brought up there (ip);
  # the bundle an authority is appended to comes with Novaroll's packages
  util-linux mount iproute2
  # tests of the unattended backup: runs on the clock of another night or
  # minute, and the files a night opens (strace)
  faketime strace
  # the Access backup's clone test makes a small XFS file system (shared
  # extents) in a file and mounts it
  xfsprogs
  # the second copy's SFTP tests and benchmark start a real sshd on loopback
  # (its internal sftp server); ssh-keygen makes their host and user keys
  openssh-server openssh-client
)
# The S3 tests start an S3-compatible service that comes from the npm registry
# (tests/node/package.json); Debian's Node.js and npm run it where npm is not
# on the machine already.
command -v npm >/dev/null || tests+=(nodejs npm)

# Every group, in the order "all" installs them.
groups=(build "${DORMIVO_TOOLS[@]}" "$DORMIVO_PUBLISHER" display tests)

packages_of() {
  if is_dormivo_tool "$1" || [ "$1" = "$DORMIVO_PUBLISHER" ]; then
    local -n own=${1//-/_}
    printf '%s\n' "${build[@]}" ${own[@]+"${own[@]}"}
    return
  fi
  case "$1" in
    build) printf '%s\n' "${build[@]}" ;;
    display) printf '%s\n' "${display[@]}" ;;
    tests) printf '%s\n' "${tests[@]}" ;;
    all)
      for group in "${groups[@]}"; do
        packages_of "$group"
      done
      ;;
    *)
      local names
      names=$(printf '%s, ' "${groups[@]}")
      echo "install-deps.sh: no group '$1' (${names}all)" >&2
      return 2
      ;;
  esac
}

list_only=no
if [ "${1:-}" = --list ]; then
  list_only=yes
  shift
fi
[ $# -gt 0 ] || set -- all
packages=()
for group in "$@"; do
  listed=$(packages_of "$group") || exit 2
  [ -z "$listed" ] || mapfile -t -O "${#packages[@]}" packages <<<"$listed"
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')
if [ "$list_only" = yes ]; then
  printf '%s\n' "${packages[@]}"
  # A tool with a window gets the display group too from start-tool.sh on a
  # machine without a display; said apart from the list, which stays what
  # was asked for.
  case " $* " in
    *" display "* | *" all "*) ;;
    *)
      for group in "$@"; do
        if is_dormivo_tool "$group"; then
          echo "On a machine without a display, scripts/start-tool.sh $group also installs the display group: ${display[*]}" >&2
          break
        fi
      done
      ;;
  esac
  exit 0
fi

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
if printf '%s\n' "${packages[@]}" | grep -qx tdsodbc && ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  driver=$(dpkg -L tdsodbc | grep '/libtdsodbc\.so$' | head -n1)
  template=$(mktemp)
  trap 'rm -f "$template"' EXIT
  printf '[FreeTDS]\nDescription=FreeTDS ODBC driver\nDriver=%s\n' "$driver" > "$template"
  "${sudo_cmd[@]}" odbcinst -i -d -f "$template"
fi

# The test servers from npm, exactly as tests/node/package-lock.json pins them;
# --ignore-scripts: none of them builds or fetches anything when installed.
if printf '%s\n' "$@" | grep -qx -e tests -e all; then
  npm ci --prefix "$(dirname "$0")/../tests/node" --ignore-scripts --no-audit --no-fund
fi
