#!/bin/sh
# Tells the desktop that the nightly backup failed, with the reason: the last
# line the failed run printed (its journal), else the last line of the
# program folder's log/backup.log, else how systemd saw the run end.
#   safrendo-backup-failed.sh PROGRAM_FOLDER
folder=$1
reason=
if [ -n "${MONITOR_INVOCATION_ID:-}" ] && command -v journalctl >/dev/null 2>&1; then
  reason=$(journalctl --user --no-pager -o cat "_SYSTEMD_INVOCATION_ID=$MONITOR_INVOCATION_ID" 2>/dev/null |
    sed '/^[[:space:]]*$/d' | tail -n 1)
fi
if [ -z "$reason" ] && [ -s "$folder/log/backup.log" ]; then
  reason=$(sed '/^[[:space:]]*$/d' "$folder/log/backup.log" | tail -n 1)
fi
if [ -z "$reason" ]; then
  reason="结束状态：${MONITOR_SERVICE_RESULT:-未知}（退出码 ${MONITOR_EXIT_STATUS:-未知}）"
fi
exec notify-send --urgency=critical --app-name=Safrendo --icon=dormivo-safrendo \
  "Dormivo 数据库备份失败" \
  "$reason
详情：journalctl --user -u safrendo-backup.service"
