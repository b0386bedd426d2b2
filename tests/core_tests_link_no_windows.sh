#!/usr/bin/env bash
# Fails naming every test of logic whose built program links Qt Gui or Qt
# Widgets, directly or through a library: such a test would pass only where a
# window system's libraries are installed, and hides logic that leans on them.
# $1 lists the programs, one a line, as CMake wrote it from dormivo_add_test.
set -euo pipefail
list=$1
[[ -s $list ]] || { echo "测试程序清单为空或不存在：$list" >&2; exit 1; }
failed=0
while IFS= read -r program; do
  [[ -n $program ]] || continue
  if [[ ! -x $program ]]; then
    echo "逻辑测试程序未构建：$program" >&2
    failed=1
    continue
  fi
  windows=$(ldd "$program" | grep -oE 'libQt6(Widgets|Gui)\.so[^ ]*' | sort -u | paste -sd ' ' || true)
  if [[ -n $windows ]]; then
    echo "逻辑测试程序链接了窗口库（$windows）：$program" >&2
    failed=1
  fi
done <"$list"
exit $failed
