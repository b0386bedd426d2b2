#!/bin/sh
# Tells the desktop that the nightly backup failed, with the reason: the last
# line the failed run printed (its journal), else the newest row of the
# catalogue of backups (Safrendo --list), else how systemd saw the run end.
# Every text handed on is valid UTF-8: the notification service refuses
# anything else.
#   safrendo-backup-failed.sh PROGRAM_FOLDER
folder=$1
reason=
if [ -n "${MONITOR_INVOCATION_ID:-}" ] && command -v journalctl >/dev/null 2>&1; then
  reason=$(journalctl --user --no-pager -o cat "_SYSTEMD_INVOCATION_ID=$MONITOR_INVOCATION_ID" 2>/dev/null |
    sed '/^[[:space:]]*$/d' | tail -n 1)
fi
if [ -z "$reason" ] && [ -x "$folder/Safrendo" ]; then
  # The catalogue's fields are separated by tabs; a notice reads better with blanks.
  reason=$("$folder/Safrendo" --list 2>/dev/null | head -n 1 | tr '\t' ' ')
fi
if [ -z "$reason" ]; then
  reason="结束状态：${MONITOR_SERVICE_RESULT:-未知}（退出码 ${MONITOR_EXIT_STATUS:-未知}）"
fi
# A line cut in the middle of a character, or bytes of another encoding,
# lose only what is not UTF-8.
reason=$(printf '%s' "$reason" | iconv -f UTF-8 -t UTF-8 -c)
exec notify-send --urgency=critical --app-name=Safrendo --icon=dormivo-safrendo \
  "Dormivo 数据库备份失败" \
  "$reason
详情：journalctl --user -u safrendo-backup.service；Safrendo --list"
