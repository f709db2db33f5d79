#!/bin/sh
# make demo: runs the server once over a fresh copy of the example station and
# shows what it did: the console, every message it wrote, and the files it
# moved, created or changed. Usage: sh examples/demo.sh [BUILD-DIRECTORY]
set -e
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) ;; *) build=$top/$build ;; esac
server=$build/zanderlox
msg=$build/zanderlox-msg
zanlist=$build/zanlist
station=$build/demo-station
requests=$top/examples/requests
for tool in "$server" "$msg" "$zanlist"; do
  [ -x "$tool" ] || { echo "demo: $tool is missing; run make first" >&2; exit 1; }
done

# The day the demo plays on. With faketime (make demo installs it) the server
# runs on a fixed day, so the demo shows the same every day; without it, the
# server runs today and the file dates are set relative to today.
if command -v faketime >/dev/null 2>&1; then
  today='2026-03-20 14:30:00'
  run_server() { NO_FAKE_STAT=1 faketime "$today" "$server"; }
else
  today=$(date '+%Y-%m-%d %H:%M:%S')
  run_server() { "$server"; }
fi
at() { LC_ALL=C date -d "$today $1" "$2"; }

rm -rf "$station"
cp -R "$top/examples/station" "$station"
find "$station" -name .keep -delete

# The member nodes make their lists with zanlist, from their file areas
# (examples/members: files.bbs files and a manifest of file lengths and dates).
members=$build/demo-members
sh "$top/examples/members/make-areas.sh" "$members"
rm -f "$station"/filelists/*.asf
for member in "$members"/*/; do
  (cd "$member" && "$zanlist" -o "$station/filelists" >/dev/null)
done
cd "$station"

# File dates, relative to the demo's day: the age of a list decides whether it
# is file-requested again (more than 15 days old) and whether its sysop is
# told that it is out of date (more than 40 days).
stamp() { touch -d "$(at "$1" '+%Y-%m-%d %H:%M:%S')" "$2"; }
stamp '50 days ago' filelists/0106902A.asf   # Rainy City: old
stamp '5 days ago'  filelists/010EA005.asf   # Lakeside: fresh, not requested again
stamp '30 days ago' filelists/010EA00C.asf   # Night Owl
stamp '20 days ago' filelists/02118064.asf   # Zuiderzee
stamp '12 days ago' filelists/03278007.asf   # Southern Cross
stamp '1 day ago'   netfiles/010EA011.asf
stamp '1 day ago'   netfiles/010EA014.asf
for f in zandr*.* ; do stamp '60 days ago' "$f"; done

# The control file: last month, day 1. So this run is the first of a new
# month (the lists of all registered nodes are requested) and more than ten
# days after the last periodic maintenance (the sysops are notified).
printf '%d\r\n1\r\n' "$(at '1 month ago' '+%-m')" > zandrlox.ctl
day=$(at '' '+%-d')

# The requests users sent, as their mail editors would leave them.
n=0
write() {
  n=$((n + 1))
  "$msg" write netmail --date "$(at "$((100 - n)) minutes ago" '+%d %b %y  %H:%M:%S')" "$@" >/dev/null
}
write --from "Joe User" --from-addr 1:234/40 --to-addr 1:234/1 --subject "pvt files" \
      --body "$requests/search.txt"
write --from "Anna de Vries" --from-addr 2:270/10.3 --to-addr 2:270/1 --subject "lists" \
      --body "$requests/listings.txt"
write --from "Joe User" --from-addr 1:234/40 --to-addr 1:234/1 --subject "register" \
      --body "$requests/register.txt"
write --from "Pete Point" --from-addr 1:234/40.1 --to-addr 1:234/1 --subject "register" \
      --body "$requests/register.txt"
write --from "Mary Hub" --from-addr 1:234/41 --to-addr 1:234/1 --subject "register" \
      --body "$requests/register-hub.txt"
write --from "Owen Night" --from-addr 1:234/12 --to-addr 1:234/1 --subject "register" \
      --body "$requests/register-held.txt"
write --from "Rita Rain" --from-addr 1:105/44 --to-addr 1:234/1 --subject "register" \
      --body "$requests/register-refused.txt"
write --from "Lakeside Sysop" --from-addr 1:234/5 --to-addr 1:234/1 --subject "register" \
      --body "$requests/register-again.txt"
# An old mail editor: zone 0 in the header and no INTL line.
write --from "Ted Typo" --from-addr 0:234/77 --to-addr 0:234/1 --no-kludges --subject "?" \
      --body "$requests/mistakes.txt"
write --from "Greedy Greg" --from-addr 1:234/50 --to-addr 1:234/1 --subject "all of it" \
      --body "$requests/everything.txt"
write --from "Noisy Ned" --from-addr 1:234/66 --to-addr 1:234/1 --subject "again" \
      --body "$requests/barred.txt"
write --from "Olga" --from-addr 3:632/9 --to FileFinder --to-addr 3:633/1 --subject "editor" \
      --body "$requests/alias.txt"
write --from "Joe User" --from-addr 1:234/40 --to "Sysop" --to-addr 1:234/1 --subject "nodelist" \
      --body "$requests/to-sysop.txt"

snapshot() { find . -type f | LC_ALL=C sort | while read -r f; do
  printf '%s %s\n' "$(cksum < "$f" | tr ' ' '-')" "$f"; done; }
snapshot > "$build/demo-before.txt"

field() { "$msg" show "$1" | sed -n "s/^$2: *//p" | head -1; }
# Text lines of a message as `zanderlox-msg show` prints them; a long body is
# shortened to its head and tail.
show_message() {
  "$msg" show "$1" | awk -v file="$1" '
    /^Text:/ { intext = 1; print; next }
    intext && /^End:/ { intext = 0; flush(); print; next }
    intext { body[++count] = $0; next }
    { print }
    function flush(   i) {
      if (count <= 160) { for (i = 1; i <= count; i++) print body[i] }
      else {
        for (i = 1; i <= 30; i++) print body[i]
        printf "  ... %d lines left out (zanderlox-msg show %s shows all) ...\n", count - 42, file
        for (i = count - 11; i <= count; i++) print body[i]
      }
      count = 0
    }'
}

cat <<EOF
=== The demo station: $station
A station of the Lakeside archive server, 1:234/1 with the AKAs 2:270/1 and
3:633/1, as the mailer has left it at $(at '' '+%H:%M on %d %B %Y'):
- five member lists in filelists/, written by zanlist from the member nodes'
  file areas (examples/members), one of them 50 days old;
- two new lists in netfiles/: Harbour Lights (warnings, but usable) and
  Basement BBS (a telephone number with blanks: unusable);
- zandrlox.ctl says the last maintenance was on day 1 of last month, so this
  run requests the lists of the registered nodes and notifies their sysops;
- these messages in netmail/:
EOF
for f in $(ls netmail | sort -n); do
  printf '  %-7s %-15s %-12s -> %-10s %-9s %s\n' "$f" \
    "$(field "netmail/$f" From | sed 's/, [^,]*$//')" "$(field "netmail/$f" From | sed 's/.*, //')" \
    "$(field "netmail/$f" To | sed 's/, [^,]*$//')" "$(field "netmail/$f" To | sed 's/.*, //')" \
    "$("$msg" show "netmail/$f" | sed -n 's/^[|:!] //p' | grep -v '^---\|^ \* Origin' |
       head -3 | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
done
echo
echo "=== Console of: zanderlox"
set +e
run_server > "$build/demo-console.txt"
status=$?
set -e
tr -d '\r' < "$build/demo-console.txt"
echo "(exit code $status: at least one request was answered)"
cat <<'EOF'
"Writing control file" twice: a new month (file requests of the registered
lists) and then the periodic maintenance (notices to sysops). "Moved": the
usable new list; the unusable one became a .bad file without a console line.
"Scanning": each list once per request that searches. "compare 234 234 TRUE":
a request came to 0:234/1 and is answered from 1:234/1, the same net/node.
EOF
if [ "$day" -le 11 ]; then
  echo "(Today is day $day of the month: periodic maintenance runs only more than ten"
  echo " days after the day in zandrlox.ctl, so install faketime to see its notices.)"
fi
snapshot > "$build/demo-after.txt"

# Files whose checksum is new: written or changed by the run.
changed=$(awk 'NR == FNR { seen[$0] = 1; next } !($0 in seen) { print $2 }' \
  "$build/demo-before.txt" "$build/demo-after.txt")
removed=$(awk 'NR == FNR { now[$2] = 1; next } !($2 in now) { print $2 }' \
  "$build/demo-after.txt" "$build/demo-before.txt")
messages=$(printf '%s\n' $changed | grep -i '^\./netmail/.*\.msg$' | sort -t/ -k3 -n)

echo
echo "=== Messages of the maintenance and of the intake"
replies=no
for f in $messages; do
  if [ $replies = no ] && [ "$(field "$f" Subject)" = "Inquiry results." ]; then
    replies=yes
    echo "=== Replies to the requests, in message order (and the file requests REGISTER made)"
  fi
  echo "--- $f"
  show_message "$f"
  echo
done

echo "=== Files the run removed (served requests, lists taken in)"
printf '%s\n' $removed | LC_ALL=C sort -t/ -k2,2 -k3n
echo
echo "=== Files the run created or changed (messages above)"
for f in $(printf '%s\n' $changed | grep -iv '^\./netmail/.*\.msg$' | LC_ALL=C sort -t/ -k2,2 -k3n); do
  case $f in
    *.asf|*.ASF|*.bad|*.BAD)
      lines=$("$msg" list "$f" | wc -l)
      echo "--- $f (file list, $lines lines)"
      "$msg" list "$f" | head -6 | sed 's/^/    /'
      [ "$lines" -le 6 ] || echo "    ..." ;;
    */backup/*)
      echo "--- $f (backup copy of a served request)" ;;
    *.flo|*.FLO)
      echo "--- $f (flow file, $(wc -c < "$f") bytes)" ;;
    *)
      echo "--- $f"
      tr -d '\r' < "$f" | sed 's/^/    /' ;;
  esac
done
echo
echo "Exit code $status. The station is in $station; look around, or run"
echo "the server there again: cd $station && $server"
