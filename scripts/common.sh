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
