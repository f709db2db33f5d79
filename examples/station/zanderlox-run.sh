#!/bin/sh
# zanderlox-run.sh - runs the archive server over its station, after the
# mailer has tossed its inbound mail, and acts on the exit code. From cron:
#   */30 * * * *  /srv/fido/zanderlox/zanderlox-run.sh
# Cron mails whatever this prints to the sysop, so it prints only trouble.
# ZANDERLOX: the program (default: zanderlox on the PATH). PACK: a command that
# packs the new netmail for the mailer (default: none). ZANDERLOX_STATION: the
# station directory (default: the directory this script lies in).
station=${ZANDERLOX_STATION:-$(dirname "$0")}
# Without its station the server cannot start: the code of a failed start-up,
# never 1, which would read as "no netmail for the server".
cd "$station" 2>/dev/null || { echo "zanderlox: no station directory $station"; exit 3; }
server=${ZANDERLOX:-zanderlox}
log=zanderlox-console.log

echo "--- $(date '+%Y-%m-%d %H:%M:%S')" >> "$log"
"$server" > zanderlox-console.tmp
level=$?
tr -d '\r' < zanderlox-console.tmp >> "$log"
rm -f zanderlox-console.tmp

case $level in
  0|1|2)  # 0 no netmail, 1 none for the server, 2 requests answered; notices,
          # file requests and list responses may have been written in all three
    [ -z "$PACK" ] || $PACK ;;
  3) echo "zanderlox: start-up check failed, see $PWD/$log:"
     sed -n '/^--- /h; /^--- /!H; ${x;p;}' "$log" ;;
  7) ;;  # another run holds the station (a run started by hand, or the last
         # cron run still busy): it does the work, this one did nothing
  9) echo "zanderlox: message numbers reached 32767: renumber the netmail or backup directory, see $PWD/$log" ;;
  *) echo "zanderlox: stopped by a failed file operation ($(tail -n 1 "$log"))" ;;
esac
exit $level
