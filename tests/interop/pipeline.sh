#!/bin/bash
# Round trips through a real mail pipeline: two stations on loopback, each
# with its own binkd and crashmail. A user's request travels to the server,
# is tossed into its netmail, answered, scanned, packed and carried back.
#
# Usage: pipeline.sh SCENARIO ZANDERLOX ZANDERLOX-MSG [ZANLIST [ZANDERLOX-WEB]]
#   plain        a request from a node, the reply sent to it by the server's call
#   point        the same from a point, whose reply must reach the point
#   unlisted     a sender that no route line names
#   hold         a HOLD route: the reply waits until the user's side polls
#   filerequest  the server file-requests a member's list; the member answers
#                through binkd's SRIF hook and the next run files the list
#   highnode     the same through a member whose node number is past 9555
#                (1:200/9600): binkd finds the request under 00c82580
#   zanlist      a member makes its list with zanlist and sends it with
#                --send; its binkd carries it and the server files it silently
#   longreply    a search that hits 1 500 files: a reply of many parts, each
#                arriving unchanged and in order
#   msgwrite     the user's request written by zanderlox-msg write with its
#                defaults into the user's empty netmail directory: the user's
#                crashmail exports it, and it is answered
#   firsthour    a new sysop's path: a station made with --init, checked with
#                each of the usual mistakes (the check must fail on each),
#                mended, checked clean; its first run sends nothing; then a
#                member's list arrives, a request is answered and carried
#                back, and the site is published with zanderlox-web
# Exit 0 passed, 1 failed, 77 skipped (binkd or crashmail not installed).
set -u
scenario=$1

for tool in binkd crashmail crashwrite; do
  if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
    echo "SKIP: $tool is not installed (Debian packages binkd and crashmail)"
    exit 77
  fi
done
PATH=$PATH:/usr/sbin
if [ "$scenario" = firsthour ] && [ "$(id -u)" = 0 ] && ! command -v setpriv >/dev/null 2>&1; then
  echo "SKIP: setpriv is not installed (Debian package util-linux); root reads past any permission"
  exit 77
fi
server=$(realpath "$2")
msgtool=$(realpath "$3")
zanlist=$(realpath "${4:-zanlist}" 2>/dev/null)
webtool=$(realpath "${5:-zanderlox-web}" 2>/dev/null)

work=$(mktemp -d "${TMPDIR:-/tmp}/zlx-interop.XXXXXX")
daemons=()
failed=0

cleanup() {
  local pid
  for pid in "${daemons[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${daemons[@]}"; do
    wait "$pid" 2>/dev/null
  done
  if [ "$failed" != 0 ]; then
    local log
    for log in "$work"/*/binkd.log "$work"/*/crashmail.log "$work"/srv/server/zandrlox.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($scenario): $*"
  failed=1
  exit 1
}

# Every program of the pipeline runs bounded in time.
bounded() {
  timeout 30 "$@"
}

# ---------------------------------------------------------------------------
# The two stations.

srv_addr=1:100/1
usr_addr=1:200/1
[ "$scenario" = point ] && usr_addr=1:200/1.3
[ "$scenario" = highnode ] && usr_addr=1:200/9600

station_dirs() {
  mkdir -p "$work/$1"/{inbound,outbound,tmp,tmp-inbound,netmail,bad,pktin,files}
}

# crashmail.prefs: one netmail area of *.msg files, kill-sent honoured, every
# netmail sent straight to its destination (points included).
crashmail_prefs() {
  local st=$1 aka=$2 peer=$3 d=$work/$1
  cat > "$d/crashmail.prefs" <<EOF
SYSOP "$st sysop"
LOGFILE "$d/crashmail.log"
LOGLEVEL 4
DUPEFILE "$d/crashmail.dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 1
INBOUND "$d/inbound"
OUTBOUND "$d/outbound"
TEMPDIR "$d/tmp"
CREATEPKTDIR "$d/tmp"
PACKETDIR "$d/outbound"
STATSFILE "$d/crashmail.stats"
FORCEINTL
ALLOWKILLSENT
AKA $aka
NODE $peer "" ""
ROUTE "*:*/*.*" "*:*/*.*" $aka
NETMAIL "NETMAIL" $aka MSG "$d/netmail"
AREA "BAD" $aka MSG "$d/bad"
EOF
}

# binkd.cfg: listens on its own loopback port, knows the other station.
binkd_cfg() {
  local st=$1 addr=$2 port=$3 peer=$4 peerport=$5 d=$work/$1
  cat > "$d/binkd.cfg" <<EOF
address $addr@fidonet
sysname "$st"
sysop "$st sysop"
location "loopback"
nodeinfo 115200,TCP,BINKP
domain fidonet $d/outbound 1
inbound $d/inbound
inbound-nonsecure $d/inbound
temp-inbound $d/tmp-inbound
listen 127.0.0.1:$port
oport $peerport
connect-timeout 10
timeout 20
try 1
hold 0
pid-file $d/binkd.pid
log $d/binkd.log
loglevel 4
conlog 0
node $peer@fidonet 127.0.0.1:$peerport secret
EOF
  if [ "$st" = usr ]; then
    echo "exec \"$work/usr/freq.sh *S\" *.req" >> "$d/binkd.cfg"
  fi
}

# Starts a station's binkd server on a free port; tries a few ports, since
# another test may have taken one meanwhile.
start_daemon() {
  local st=$1 i pid
  for i in 1 2 3 4 5 6 7 8; do
    local port=$((20000 + (RANDOM * 7 + $$ + i * 131) % 40000))
    eval "${st}_port=$port"
    write_configs
    : > "$work/$st/binkd.log"
    # Bounded as well, so that a daemon outlives no killed test for long.
    timeout 170 binkd -s "$work/$st/binkd.cfg" >/dev/null 2>&1 &
    pid=$!
    local n
    for n in $(seq 50); do
      grep -q "listen on" "$work/$st/binkd.log" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && grep -q "listen on" "$work/$st/binkd.log"; then
      daemons+=("$pid")
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  fail "binkd of $st could not listen on a loopback port"
}

srv_port=0
usr_port=0
write_configs() {
  crashmail_prefs srv "$srv_addr" "$usr_addr"
  crashmail_prefs usr "$usr_addr" "$srv_addr"
  binkd_cfg srv "$srv_addr" "$srv_port" "$usr_addr" "$usr_port"
  binkd_cfg usr "$usr_addr" "$usr_port" "$srv_addr" "$srv_port"
}

# The archive server beside the server's binkd and crashmail: the tosser's
# netmail directory, binkd's inbound as the netfiles directory, and the one
# outbound directory of all three.
server_station() {
  local d=$work/srv/server top
  top=$(cd "$(dirname "$0")/../.." && pwd)
  mkdir -p "$d/filelists"
  cp "$top/examples/station/zandrhlp.txt" "$top/examples/station/zandrreg.txt" "$d/"
  : > "$d/zandrlox.reg"
  printf 'NORM ALL\r\n' > "$d/zandrlox.rte"
  # Maintenance done today: only what the scenario asks for happens.
  printf '%d\r\n%d\r\n' "$(date +%-m)" "$(date +%-d)" > "$d/zandrlox.ctl"
  cat > "$d/zandrlox.cfg" <<EOF
NODE $srv_addr
NETMAIL $work/srv/netmail
NETFILES $work/srv/inbound
FILELISTS filelists
OUTPATH $work/srv/outbound
MAILER BINKLEY
ORIGIN Loopback Archive Server
PHONEFORMAT ###-###-####
LOG
EOF
}

# The station a new sysop makes: zanderlox --init, then the directories of
# zandrlox.cfg pointed at the tosser's netmail and binkd's in- and outbound.
first_hour_station() {
  local d=$work/srv/server
  bounded "$server" --init "$d" --address "$srv_addr" --name "Loopback Archive" --sysop "Test Sysop" \
    > "$work/init.txt" 2>&1 || { cat "$work/init.txt"; fail "zanderlox --init"; }
  bounded "$server" --init "$d" --address "$srv_addr" --name "Again" --sysop "Again" > /dev/null 2>&1 &&
    fail "--init wrote over the station it had made"
  sed -i -e "s|^NETMAIL netmail|NETMAIL $work/srv/netmail|" -e "s|^NETFILES netfiles|NETFILES $work/srv/inbound|" \
    -e "s|^OUTPATH outbound|OUTPATH $work/srv/outbound|" "$d/zandrlox.cfg"
  grep -q "^NETMAIL $work/srv/netmail" "$d/zandrlox.cfg" || fail "the new zandrlox.cfg has no NETMAIL line to edit"
}

# The check runs as a user without root's way past permissions, so that an
# unreadable file or an unwritable directory is one.
as_sysop() {
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi
}

check_station() {
  (cd "$work/srv/server" && as_sysop timeout 30 "$server" --check "$@" > "$work/check.txt" 2>&1)
}

# The check must fail (exit 3) and say this.
expect_check_fails() {
  local says=$1 rc
  shift
  check_station "$@"
  rc=$?
  [ "$rc" = 3 ] || { cat "$work/check.txt"; fail "the check ended with $rc, not 3, for: $says"; }
  tr -d '\r' < "$work/check.txt" | grep -qF -- "$says" || { cat "$work/check.txt"; fail "the check did not say: $says"; }
  tr -d '\r' < "$work/check.txt" | grep -q "^Check failed: " || fail "no \"Check failed:\" line for: $says"
}

# The check must pass and say this (a warning, or its last line).
expect_check_passes() {
  local says=$1 rc
  check_station
  rc=$?
  [ "$rc" = 0 ] || { cat "$work/check.txt"; fail "the check ended with $rc, not 0 (looking for: $says)"; }
  tr -d '\r' < "$work/check.txt" | grep -qF -- "$says" || { cat "$work/check.txt"; fail "the check did not say: $says"; }
}

# Each mistake of a first hour, made and mended in turn.
first_hour_mistakes() {
  local d=$work/srv/server dir
  # The check's user may read and write the whole station, as its owner would.
  chmod 755 "$work"
  chmod -R a+rwX "$work/srv"
  cp "$d/zandrlox.cfg" "$work/good.cfg"
  printf 'NOKILSEND\r\n' >> "$d/zandrlox.cfg"
  expect_check_fails 'Unknown keyword - "NOKILSEND".'
  cp "$work/good.cfg" "$d/zandrlox.cfg"
  printf 'NETMAL %s\r\n' "$work/srv/netmail" >> "$d/zandrlox.cfg"
  expect_check_fails '1 line of zandrlox.cfg set nothing'
  cp "$work/good.cfg" "$d/zandrlox.cfg"
  expect_check_fails 'Error opening /nonexistent/zandrlox.cfg as configuration file.' -c /nonexistent/zandrlox.cfg
  for text in zandrhlp.txt zandrreg.txt zandrmot.txt; do
    chmod 000 "$d/$text"
    expect_check_fails "$text cannot be read"
    chmod 666 "$d/$text"
  done
  for dir in "$work/srv/netmail" "$work/srv/inbound" "$work/srv/outbound" "$d/filelists" "$d/backup"; do
    chmod 555 "$dir"
    expect_check_fails "No file can be created in "
    chmod 777 "$dir"
  done
  # Warnings: the check passes, and says what to mend.
  cp "$d/zandrhlp.txt" "$work/good.hlp"
  tr -d '\r' < "$work/good.hlp" > "$d/zandrhlp.txt"
  expect_check_passes "Warning: zandrhlp.txt has line ends without CR (bare LF)"
  cp "$work/good.hlp" "$d/zandrhlp.txt"
  cp "$(cd "$(dirname "$0")/../.." && pwd)/examples/station/zandrlox.reg" "$d/zandrlox.reg"
  expect_check_passes "Warning: zandrlox.reg holds the example station's nodes"
  : > "$d/zandrlox.reg"
  # Mended: a clean pass, without a warning.
  expect_check_passes "Check passed: a run would start."
  tr -d '\r' < "$work/check.txt" | grep -q "Warning" && { cat "$work/check.txt"; fail "a warning on the mended station"; }
  return 0
}

# The member's file-request processor, called by binkd with an SRIF file: it
# answers every request for a file in the member's files directory.
freq_processor() {
  cat > "$work/usr/freq.sh" <<EOF
#!/bin/sh
req=\$(sed -n 's/^RequestList[[:space:]]*//p' "\$1" | tr -d '\r')
rsp=\$(sed -n 's/^ResponseList[[:space:]]*//p' "\$1" | tr -d '\r')
: > "\$rsp"
tr -d '\r' < "\$req" | while read -r name rest; do
  name=\$(basename "\$name")
  [ -f "$work/usr/files/\$name" ] && echo "+$work/usr/files/\$name" >> "\$rsp"
done
exit 0
EOF
  chmod +x "$work/usr/freq.sh"
}

# ---------------------------------------------------------------------------
# The steps of the pipeline.

run_server() {
  (cd "$work/srv/server" && bounded "$server" > "$work/srv/server/console.txt" 2>&1)
  local rc=$?
  case $rc in 0 | 1 | 2) ;; *) cat "$work/srv/server/console.txt"; fail "the server ended with $rc" ;; esac
  # A sanitized build also ends with 1 when it finds a fault.
  if grep -q -e 'Sanitizer' -e 'runtime error:' "$work/srv/server/console.txt"; then
    cat "$work/srv/server/console.txt"
    fail "the server's sanitizer found a fault"
  fi
}

toss() { bounded crashmail SETTINGS "$work/$1/crashmail.prefs" TOSS > "$work/$1/toss.out" 2>&1 || fail "crashmail toss on $1"; }
scan() { bounded crashmail SETTINGS "$work/$1/crashmail.prefs" SCAN > "$work/$1/scan.out" 2>&1 || fail "crashmail scan on $1"; }
# The station's binkd calls out to every node it has mail for, then quits.
call_out() { bounded binkd -p "$work/$1/binkd.cfg" > /dev/null 2>&1 || fail "binkd call from $1"; }
# The station's binkd polls its peer (picking up what is held there).
poll() { bounded binkd -p -P "$2" "$work/$1/binkd.cfg" > /dev/null 2>&1 || fail "binkd poll from $1"; }

msg_files() { ls "$1" 2>/dev/null | grep -i '\.msg$' | sort -n; }

# The request as a user's editor would send it: crashwrite's packet, routed by
# the user's tosser into the outbound, carried by binkd to the server.
send_request() {
  printf '%s\n' "$@" > "$work/usr/request.txt"
  bounded crashwrite DIR "$work/usr/pktin" FROMNAME "Joe User" FROMADDR "$usr_addr" TONAME Zanderlox \
    TOADDR "$srv_addr" SUBJECT "files please" TEXT "$work/usr/request.txt" > /dev/null 2>&1 ||
    fail "crashwrite"
  bounded crashmail SETTINGS "$work/usr/crashmail.prefs" TOSSDIR "$work/usr/pktin" NOSECURITY \
    > "$work/usr/route.out" 2>&1 || fail "crashmail routing the request"
  poll usr "$srv_addr"
  toss srv
  [ -n "$(msg_files "$work/srv/netmail")" ] || fail "the request was not tossed into the server's netmail"
}

# The server answers; its reply is kept aside to compare with what arrives.
answer() {
  run_server
  grep -q "Exiting with errorlevel 2" "$work/srv/server/console.txt" || {
    cat "$work/srv/server/console.txt"; fail "the request was not served"; }
  local reply
  reply=$(msg_files "$work/srv/netmail" | tail -n 1)
  cp "$work/srv/netmail/$reply" "$work/reply.msg"
  # The tosser leaves whatever was in its memory after the NUL of a name; the
  # reply carries the name alone.
  "$msgtool" show --raw "$work/reply.msg" | grep -q '^To-field: *"Joe User" + 28 NUL$' ||
    fail "the reply's To field is not the sender's name alone"
  scan srv
  [ -z "$(msg_files "$work/srv/netmail")" ] ||
    fail "netmail left on the server after the scan: $(msg_files "$work/srv/netmail" | tr '\n' ' ')"
}

# What a reader sees of a message, less what the tossers may change on the
# way: the attribute word, a Via line, how the origin line is ended.
readable() {
  "$msgtool" show "$1" | grep -v -e '^Attr:' -e '^End:' -e 'Via ' | sed 's/^[!:|] \( \* Origin:\)/| \1/'
}

# The user's side holds exactly one message, and it is the server's reply.
expect_reply_arrived() {
  toss usr
  local got
  got=$(msg_files "$work/usr/netmail")
  [ "$(echo "$got" | grep -c .)" = 1 ] || fail "the user's netmail holds: ${got:-nothing}"
  readable "$work/reply.msg" > "$work/sent.txt"
  readable "$work/usr/netmail/$got" > "$work/received.txt"
  diff -u "$work/sent.txt" "$work/received.txt" || fail "the reply arrived changed"
  grep -q "^To: *Joe User, $usr_addr\$" "$work/received.txt" || fail "the reply is not addressed to Joe User at $usr_addr"
}

# ---------------------------------------------------------------------------

station_dirs srv
station_dirs usr
freq_processor
if [ "$scenario" = firsthour ]; then first_hour_station; else server_station; fi
start_daemon srv
start_daemon usr

case $scenario in
  plain | point)
    send_request HELP ZONES
    answer
    call_out srv
    expect_reply_arrived
    ;;
  unlisted)
    # No route line for the sender: the reply is sent all the same.
    printf 'NORM 1:999/999\r\n' > "$work/srv/server/zandrlox.rte"
    send_request HELP
    answer
    call_out srv
    expect_reply_arrived
    ;;
  hold)
    printf 'HOLD %s\r\nNORM ALL\r\n' "$usr_addr" > "$work/srv/server/zandrlox.rte"
    send_request HELP
    answer
    # Held mail is no reason to call: the server's binkd leaves it waiting.
    call_out srv
    [ -z "$(ls "$work/usr/inbound")" ] || fail "held mail was sent without a poll"
    poll usr "$srv_addr"
    expect_reply_arrived
    ;;
  filerequest|highnode)
    # The member's list, as the cataloguer writes it: code byte, value, CR LF.
    list=$work/usr/files/010C8001.asf
    printf '\001A\r\n\002ZanList file list of the User Board\r\n\0031:200/1\r\n\004User_Board\r\n' > "$list"
    printf '\005612-555-0123\r\n\006Utilities\r\n\007TOOLS.ZIP\r\n\010123456\r\n\011260101\r\n' >> "$list"
    printf '\012Handy tools for the sysop\r\n' >> "$list"
    # A registered member and a new month: the first run requests its list
    # from an empty netmail directory.
    # Past 9555 a node has no list name of its own: there it is the node
    # that 1:200/1's list is requested from.
    req=00c80001.req
    if [ "$scenario" = highnode ]; then
      printf '1:200/1 %s\r\n' "$usr_addr" > "$work/srv/server/zandrlox.reg"
      req=00c82580.req
    else
      printf '%s %s\r\n' "$usr_addr" "$usr_addr" > "$work/srv/server/zandrlox.reg"
    fi
    rm "$work/srv/server/zandrlox.ctl"
    run_server
    [ -f "$work/srv/outbound/$req" ] || { ls "$work/srv/outbound"; fail "no request file $req in the outbound"; }
    msg_files "$work/srv/netmail" | grep -qx 1.msg && fail "the server wrote 1.msg, which the tosser never sends"
    scan srv
    [ -z "$(msg_files "$work/srv/netmail")" ] || fail "the File Request. message was not sent"
    call_out srv
    [ -f "$work/srv/inbound/010C8001.asf" ] || fail "the member's list did not arrive"
    toss usr
    grep -lq "File Request\." "$work"/usr/netmail/*.msg 2>/dev/null || fail "the member got no File Request. message"
    run_server
    grep -q "^Moved 010C8001.asf" "$work/srv/server/console.txt" || {
      cat "$work/srv/server/console.txt"; fail "the next run did not file the list"; }
    cmp -s "$list" "$work/srv/server/filelists/010C8001.asf" || fail "the filed list differs from the member's"
    ;;
  zanlist)
    # The member's sysop catalogues an area and sends the list: one line in
    # the flow file of the server's node, which the member's binkd carries.
    mkdir -p "$work/usr/files/utils"
    : > "$work/usr/files/utils/TOOLS.ZIP"
    truncate -s 123456 "$work/usr/files/utils/TOOLS.ZIP"
    printf 'tools.zip  Handy tools\r\n           | for the sysop\r\n' > "$work/usr/files/utils/files.bbs"
    (cd "$work/usr" && bounded "$zanlist" --address "$usr_addr" --name "User Board" --phone 612-555-0123 \
      --area Utilities=files/utils -o files --send "$srv_addr" --outbound "$work/usr/outbound" \
      > zanlist.out 2>&1) || { cat "$work/usr/zanlist.out"; fail "zanlist"; }
    [ -f "$work/usr/outbound/00640001.flo" ] || fail "no flow file for the server's node"
    call_out usr
    [ -f "$work/srv/inbound/010C8001.asf" ] || fail "the member's list did not arrive"
    [ -f "$work/usr/files/010C8001.asf" ] || fail "the mailer removed the member's list after sending it"
    run_server
    grep -q "^Moved 010C8001.asf" "$work/srv/server/console.txt" || {
      cat "$work/srv/server/console.txt"; fail "the server did not file the list"; }
    cmp -s "$work/usr/files/010C8001.asf" "$work/srv/server/filelists/010C8001.asf" ||
      fail "the filed list differs from the member's"
    [ -z "$(msg_files "$work/srv/netmail")" ] || fail "the server answered the list: $(msg_files "$work/srv/netmail")"
    ;;
  longreply)
    # A member's list of 1 500 files: PROG without a term hits them all, and
    # the reply runs to 15 parts, more than the server writes on its own
    # thread before its part writers take over.
    list=$work/srv/server/filelists/010C8001.asf
    printf '\001A\r\n\002ZanList file list of the User Board\r\n\0031:200/1\r\n\004User_Board\r\n' > "$list"
    printf '\005612-555-0123\r\n\006Archives\r\n' >> "$list"
    for n in $(seq 1 1500); do
      printf '\007FILE%04d.ZIP\r\n\010%d\r\n\011260101\r\n\012Archive %d of the collection\r\n' "$n" "$((n * 100))" "$n"
    done >> "$list"
    printf 'MAXREPLY 0\r\n' >> "$work/srv/server/zandrlox.cfg"
    send_request PROG
    run_server
    grep -q "Exiting with errorlevel 2" "$work/srv/server/console.txt" || {
      cat "$work/srv/server/console.txt"; fail "the request was not served"; }
    mkdir -p "$work/sent"
    sent=$(msg_files "$work/srv/netmail")
    [ "$(echo "$sent" | grep -c .)" -ge 8 ] || fail "the reply has only $(echo "$sent" | grep -c .) parts"
    i=0
    for m in $sent; do i=$((i + 1)); readable "$work/srv/netmail/$m" > "$work/sent/$i.txt"; done
    scan srv
    [ -z "$(msg_files "$work/srv/netmail")" ] || fail "netmail left on the server after the scan"
    call_out srv
    toss usr
    got=$(msg_files "$work/usr/netmail")
    [ "$(echo "$got" | grep -c .)" = "$i" ] || fail "$i parts sent, the user's netmail holds: ${got:-nothing}"
    # Tossed in the order they were packed, each under the next number.
    i=0
    for m in $got; do
      i=$((i + 1))
      readable "$work/usr/netmail/$m" > "$work/received.txt"
      diff -u "$work/sent/$i.txt" "$work/received.txt" || fail "part $i arrived changed"
    done
    grep -q "FILE1500.ZIP" "$work/received.txt" || fail "the last part does not end the hits"
    echo "all $i parts arrived unchanged, in order"
    ;;
  msgwrite)
    printf 'HELP\n' | bounded "$msgtool" write "$work/usr/netmail" --from "Joe User" --from-addr "$usr_addr" \
      --to-addr "$srv_addr" --subject "files please" > "$work/usr/write.out" 2>&1 ||
      { cat "$work/usr/write.out"; fail "zanderlox-msg write"; }
    scan usr
    grep -q "No messages exported" "$work/usr/scan.out" && { cat "$work/usr/scan.out"; fail "crashmail exported nothing"; }
    [ -z "$(msg_files "$work/usr/netmail")" ] ||
      fail "the request stayed in the user's netmail after the scan: $(msg_files "$work/usr/netmail" | tr '\n' ' ')"
    call_out usr
    toss srv
    [ -n "$(msg_files "$work/srv/netmail")" ] || fail "the request did not reach the server's netmail"
    answer
    call_out srv
    expect_reply_arrived
    ;;
  firsthour)
    first_hour_mistakes
    # The first run of the new station (a new month, no control file) sends
    # nothing to anybody.
    run_server
    [ -z "$(msg_files "$work/srv/netmail")" ] || fail "the first run wrote netmail: $(msg_files "$work/srv/netmail")"
    [ -z "$(find "$work/srv/outbound" -type f)" ] || fail "the first run wrote into the outbound"
    scan srv
    call_out srv
    [ -z "$(ls "$work/usr/inbound")" ] || fail "the first run sent something to the member"
    # A member sends its list; the next run files it and answers a search.
    list=$work/usr/files/010C8001.asf
    printf '\001A\r\n\002ZanList file list of the User Board\r\n\0031:200/1\r\n\004User_Board\r\n' > "$list"
    printf '\005612-555-0123\r\n\006Utilities\r\n\007TOOLS.ZIP\r\n\010123456\r\n\011260101\r\n' >> "$list"
    printf '\012Handy tools for the sysop\r\n' >> "$list"
    echo "$list" > "$work/usr/outbound/00640001.flo"
    call_out usr
    [ -f "$work/srv/inbound/010C8001.asf" ] || fail "the member's list did not arrive"
    send_request "PROG TOOLS"
    answer
    grep -q "^Moved 010C8001.asf" "$work/srv/server/console.txt" || {
      cat "$work/srv/server/console.txt"; fail "the run did not file the member's list"; }
    "$msgtool" show "$work/reply.msg" | grep -q "TOOLS.ZIP" || fail "the reply does not name TOOLS.ZIP"
    call_out srv
    expect_reply_arrived
    # The web catalogue, into a directory of this test's own.
    (cd "$work/srv/server" && bounded "$webtool" -o "$work/site" > "$work/web.txt" 2>&1) || {
      cat "$work/web.txt"; fail "zanderlox-web"; }
    [ -f "$work/site/index.html" ] || fail "the site has no index.html"
    grep -rqF "TOOLS.ZIP" "$work/site" || fail "the site does not list TOOLS.ZIP"
    ;;
  *)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac
echo "PASS ($scenario)"
exit 0
