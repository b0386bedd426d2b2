#!/usr/bin/env bash
# The README's by-hand steps for the nightly backup's units, run as a reader
# runs them (the lines of the block after "To set them up by hand", in the
# source folder, in a fresh home): every line works in the order written, and
# the units they write pass systemd's own check. No user manager runs here, so
# systemctl is a stand-in that records what it was asked.
#   readme_nightly_steps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The indented block that follows the paragraph naming the by-hand set-up.
awk '/To set them up by hand/ { found = 1 }
     found && /^    / { inside = 1; print substr($0, 5); next }
     inside { exit }' "$source_dir/README.md" >"$work/steps.sh"
[ -s "$work/steps.sh" ] || fail "no by-hand steps found in README.md"

export HOME=$work/home
mkdir -p "$HOME/Dormivo"
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
# The program folder the units name, as install.sh leaves it.
printf '#!/bin/sh\nexit 0\n' >"$HOME/Dormivo/Safrendo"
chmod 755 "$HOME/Dormivo/Safrendo"
mkdir "$work/bin"
cat >"$work/bin/systemctl" <<'RECORDER'
#!/bin/sh
echo "$*" >>"$SYSTEMCTL_CALLS"
RECORDER
chmod +x "$work/bin/systemctl"
export SYSTEMCTL_CALLS=$work/systemctl.calls

(cd "$source_dir" && PATH=$work/bin:$PATH bash -euo pipefail "$work/steps.sh") >"$work/steps.out" 2>&1 ||
  fail "the README's steps failed: $(cat "$work/steps.out")"

unit_dir=$HOME/.config/systemd/user
for unit in safrendo-backup.service safrendo-backup.timer safrendo-backup-failed.service; do
  [ -s "$unit_dir/$unit" ] || fail "the steps wrote no $unit"
  ! grep -n '@[A-Z]*@' "$unit_dir/$unit" || fail "$unit keeps a placeholder"
done
grep -qxF "ExecStart=\"$HOME/Dormivo/Safrendo\" --backup --keep 7" "$unit_dir/safrendo-backup.service" ||
  fail "the service starts: $(grep ExecStart "$unit_dir/safrendo-backup.service")"
grep -qxF "OnCalendar=*-*-* 02:30:00" "$unit_dir/safrendo-backup.timer" || fail "the timer is not at 02:30"
[ -x "$HOME/.local/share/dormivo/safrendo-backup-failed.sh" ] || fail "the notice's script is not installed"
systemd-analyze --user verify "$unit_dir/safrendo-backup.service" "$unit_dir/safrendo-backup.timer" \
  "$unit_dir/safrendo-backup-failed.service" || fail "systemd-analyze verify refuses the units"
[ "$(cat "$SYSTEMCTL_CALLS")" = "--user daemon-reload
--user enable --now safrendo-backup.timer" ] || fail "systemctl was asked: $(cat "$SYSTEMCTL_CALLS")"
echo "the README's nightly steps set up units systemd takes"
