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
station=$build/demo-station
for tool in "$server" "$msg"; do
  [ -x "$tool" ] || { echo "demo: $tool is missing; run make first" >&2; exit 1; }
done

rm -rf "$station"
cp -R "$top/examples/station" "$station"
find "$station" -name .keep -delete
cd "$station"

# Give two lists some age, so that periodic maintenance has something to say.
touch -d '50 days ago' filelists/0106902A.asf
touch -d '20 days ago' filelists/02118064.asf

# The requests users sent, as their mail editors would leave them.
write() { "$msg" write netmail --date "$(LC_ALL=C date '+%d %b %y  %H:%M:%S')" "$@" >/dev/null; }
write --from "Joe User" --from-addr 1:234/40 --to-addr 1:234/1 --subject "pvt files" \
      --body "$top/examples/requests/search.txt"
write --from "Anna de Vries" --from-addr 2:270/10.3 --to-addr 2:270/1 --subject "lists" \
      --body "$top/examples/requests/listings.txt"
write --from "Joe User" --from-addr 1:234/40 --to-addr 1:234/1 --subject "register" \
      --body "$top/examples/requests/register.txt"
write --from "Pete Point" --from-addr 1:234/40.1 --to-addr 1:234/1 --subject "register" \
      --body "$top/examples/requests/register.txt"
write --from "Mary Hub" --from-addr 1:234/41 --to-addr 1:234/1 --subject "register" \
      --body "$top/examples/requests/register-hub.txt"
write --from "Greedy Greg" --from-addr 1:234/50 --to-addr 1:234/1 --subject "all of it" \
      --body "$top/examples/requests/everything.txt"
write --from "Noisy Ned" --from-addr 1:234/66 --to-addr 1:234/1 --subject "again" \
      --body "$top/examples/requests/barred.txt"
write --from "Olga" --from-addr 3:632/9 --to FileFinder --to-addr 3:633/1 --subject "editor" \
      --body "$top/examples/requests/alias.txt"
write --from "Joe User" --from-addr 1:234/40 --to "Sysop" --to-addr 1:234/1 --subject "nodelist" \
      --body "$top/examples/requests/to-sysop.txt"

snapshot() { find . -type f | LC_ALL=C sort | while read -r f; do
  printf '%s %s\n' "$(cksum < "$f" | tr ' ' '-')" "$f"; done; }
snapshot > "$build/demo-before.txt"

echo "=== Station $station, before the run"
echo "netmail: $(ls netmail | sort -V | tr '\n' ' ')"
echo "netfiles: $(ls netfiles | tr '\n' ' ')"
echo
echo "=== Console of: zanderlox"
set +e
"$server" > "$build/demo-console.txt"
status=$?
set -e
tr -d '\r' < "$build/demo-console.txt"
echo "(exit code $status)"
snapshot > "$build/demo-after.txt"

# Files whose checksum is new: written or changed by the run.
changed=$(awk 'NR == FNR { seen[$0] = 1; next } !($0 in seen) { print $2 }' \
  "$build/demo-before.txt" "$build/demo-after.txt")
removed=$(awk 'NR == FNR { now[$2] = 1; next } !($2 in now) { print $2 }' \
  "$build/demo-after.txt" "$build/demo-before.txt")

echo
echo "=== Messages the run wrote"
for f in $(printf '%s\n' $changed | grep -i '^\./netmail/.*\.msg$' | sort -V); do
  echo "--- $f"
  "$msg" show "$f"
  echo
done

echo "=== Files the run removed"
for f in $removed; do echo "$f"; done
echo
echo "=== Files the run created or changed (messages above)"
for f in $(printf '%s\n' $changed | grep -iv '^\./netmail/.*\.msg$' | sort -V); do
  case $f in
    *.asf|*.ASF|*.bad|*.BAD)
      echo "--- $f (file list)"
      "$msg" list "$f" | head -8
      [ "$("$msg" list "$f" | wc -l)" -le 8 ] || echo "    ..." ;;
    */backup/*)
      echo "--- $f (backup copy of a served request)" ;;
    *)
      echo "--- $f"
      tr -d '\r' < "$f" | sed 's/^/    /' ;;
  esac
done
echo
echo "Exit code $status. The station is in $station; look around, or run"
echo "$server there again (cd $station && $server)."
