#!/bin/sh
# zanderlox-run.sh - runs the archive server over its station, after the
# mailer has tossed its inbound mail, and acts on the exit code. From cron:
#   */30 * * * *  /srv/fido/zanderlox/zanderlox-run.sh
# Cron mails whatever this prints to the sysop, so it prints only trouble.
# ZANDERLOX: the program (default: zanderlox on the PATH). ZANDERLOX_STATION:
# the station directory (default: the directory this script lies in).
# TOSS: a command run first, such as the tosser's tossing step (default: none).
# PACK: a command that packs the new netmail for the mailer, after every
# completed run (default: none). POLL: a command run after PACK, such as the
# mailer's call to the nodes mail waits for (default: none). Each is a
# command line as you would type it, arguments and redirections included
# (it is run by sh -c); what it prints goes to the console log, and only when
# it fails (a non-zero exit) is it printed, for cron to mail. Redirect a
# command's output to /dev/null in its own line to keep it out of the log.
# WEB_SITE: a directory to publish the file lists in as a web site, after
# every run that filed a new list and whenever the site is not there yet
# (default: none, no site). ZANDERLOX_WEB: the program that writes it
# (default: zanderlox-web on the PATH); WEB_OPTIONS: more options for it,
# such as "--codepage CP850".
station=${ZANDERLOX_STATION:-$(dirname "$0")}
# Without its station the server cannot start: the code of a failed start-up,
# never 1, which would read as "no netmail for the server".
cd "$station" 2>/dev/null || { echo "zanderlox: no station directory $station"; exit 3; }
server=${ZANDERLOX:-zanderlox}
web=${ZANDERLOX_WEB:-zanderlox-web}
log=zanderlox-console.log

# Runs a sysop's command line (TOSS, PACK, POLL) by sh -c: its output goes
# to the log, and to the console only when it fails.
step() {
  name=$1
  command=$2
  [ -n "$command" ] || return 0
  sh -c "$command" > zanderlox-step.tmp 2>&1 < /dev/null
  status=$?
  echo "=== $name: $command (exit $status)" >> "$log"
  tr -d '\r' < zanderlox-step.tmp >> "$log"
  if [ $status -ne 0 ]; then
    echo "zanderlox-run: $name failed (exit $status): $command"
    tr -d '\r' < zanderlox-step.tmp
  fi
  rm -f zanderlox-step.tmp
  return $status
}

# Publishes the lists when WEB_SITE asks for it and there is something new.
publish() {
  [ -n "$WEB_SITE" ] || return 0
  grep -q '^Moved ' zanderlox-console.tmp || [ ! -d "$WEB_SITE" ] || return 0
  # shellcheck disable=SC2086  # WEB_OPTIONS holds several words
  "$web" -o "$WEB_SITE" $WEB_OPTIONS > zanderlox-web.tmp
  status=$?
  tr -d '\r' < zanderlox-web.tmp >> "$log"
  rm -f zanderlox-web.tmp
  [ $status -eq 0 ] || echo "zanderlox-web: the site in $WEB_SITE was not written (exit $status), see $PWD/$log"
}

echo "--- $(date '+%Y-%m-%d %H:%M:%S')" >> "$log"
step TOSS "$TOSS"
"$server" > zanderlox-console.tmp
level=$?
tr -d '\r' < zanderlox-console.tmp >> "$log"
case $level in 0|1|2) publish ;; esac
rm -f zanderlox-console.tmp

case $level in
  0|1|2)  # 0 no netmail, 1 none for the server, 2 requests answered; notices,
          # file requests and list responses may have been written in all three
    step PACK "$PACK"
    step POLL "$POLL" ;;
  3) echo "zanderlox: start-up check failed, see $PWD/$log:"
     sed -n '/^--- /h; /^--- /!H; ${x;p;}' "$log" ;;
  7) ;;  # another run holds the station (a run started by hand, or the last
         # cron run still busy): it does the work, this one did nothing
  9) echo "zanderlox: message numbers reached 32767: renumber the netmail or backup directory, see $PWD/$log" ;;
  *) echo "zanderlox: stopped by a failed file operation ($(tail -n 1 "$log"))" ;;
esac
exit $level
