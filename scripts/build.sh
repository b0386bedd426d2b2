#!/usr/bin/env bash
# Configures and builds the tools into ./build: the three tools and the update
# publisher's tool. --tests builds the tests and benchmarks as well, which need
# the test packages (scripts/install-deps.sh tests); without it the build needs
# no more than a machine set up by scripts/start-tool.sh or scripts/install.sh.
# Other arguments are CMake options and pass through.
#   scripts/build.sh [--tests] [-DNAME=VALUE...]
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
options=()
for argument in "$@"; do
  if [ "$argument" = --tests ]; then
    tests=ON
  else
    options+=("$argument")
  fi
done
if [ "$tests" = ON ] &&
  ! dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'install ok installed'; then
  echo "build.sh: --tests needs GoogleTest and the other test packages; install them with scripts/install-deps.sh tests" >&2
  exit 2
fi
# Said every time: a build folder configured with the tests before keeps them
# otherwise, and one configured without them would not gain them.
scripts/configure.sh -DDORMIVO_BUILD_TESTS=$tests ${options[@]+"${options[@]}"}
cmake --build build
