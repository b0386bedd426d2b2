# Sourced by the scripts here: what more than one of them needs to agree on.

# The three tools of the program folder, each an executable of that name.
DORMIVO_TOOLS=(Safrendo Setvanta Novaroll)

# The update publisher's tool, built beside them but never part of the program
# folder.
DORMIVO_PUBLISHER=novaroll-publish

# Whether $1 names one of them.
is_dormivo_tool() {
  local tool
  for tool in "${DORMIVO_TOOLS[@]}"; do
    [ "$1" = "$tool" ] && return 0
  done
  return 1
}

# CMake's compiler launcher: ccache where it is installed, so a second build
# of the same sources (another build folder, a fresh clone) is quick.
DORMIVO_LAUNCHER=()
if command -v ccache >/dev/null; then
  DORMIVO_LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Runs a command as one phase of a longer run (installing, a build, a test
# run) and, when DORMIVO_PHASE_LOG names a file, notes there how long it took
# and how it ended, for the table print_phase_table shows at the run's end.
#   run_phase NAME COMMAND [ARGUMENTS...]
run_phase() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  if [ -n "${DORMIVO_PHASE_LOG:-}" ]; then
    printf '%s\t%s\t%s\n' "$name" "$((SECONDS - started))" "$status" >>"$DORMIVO_PHASE_LOG"
  fi
  return "$status"
}

# The phases noted in DORMIVO_PHASE_LOG, one line each with its minutes and
# seconds, and their sum; a phase that failed says so.
print_phase_table() {
  [ -s "${DORMIVO_PHASE_LOG:-}" ] || return 0
  awk -F'\t' '
    function clock(s) { return sprintf("%3d min %02d s", int(s / 60), s % 60) }
    { total += $2; printf "  %-40s %s%s\n", $1, clock($2), ($3 == 0 ? "" : "  (failed, exit " $3 ")") }
    END { printf "  %-40s %s\n", "all phases", clock(total) }' "$DORMIVO_PHASE_LOG"
}

# Runs the tests of a build folder; further arguments go to ctest. A test
# often waits (for a server, a child program, a bound it proves) rather than
# computes, so more run at once than there are cores; tests that share
# something no other may hold meanwhile (UDP 1434) say so with a
# RESOURCE_LOCK. DORMIVO_TEST_JOBS sets another number.
run_tests() {
  local build_dir=$1
  shift
  ctest --test-dir "$build_dir" --output-on-failure -j "${DORMIVO_TEST_JOBS:-6}" --timeout 600 "$@"
}
