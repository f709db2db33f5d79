# Work that must grow no faster than its input: a list with many AKA lines
# (searched and listed), and a request of many search commands whose reply
# is cut at MAXREPLY. Each row times the larger input against the smaller
# in the same run. Sourced by run.sh.
server=$BUILD/zanderlox

# lin_list FILE AKAS FILES [ZONES]: a list of 1:396/17 with AKAS AKA lines
# (in net 1 of as many zones as ZONES says, else in zone 2) and FILES file
# entries, every name holding ZIP.
lin_list() {
  awk -v akas="$2" -v files="$3" -v zones="${4:-0}" 'BEGIN {
    printf "%cA\r\n%cZanList\r\n%c1:396/17\r\n", 1, 2, 3
    for (i = 0; i < akas; i++)
      if (zones > 0) printf "%c%d:1/%d\r\n", 13, i % zones + 1, i % 30000
      else printf "%c2:%d/%d\r\n", 13, int(i / 30000) + 1, i % 30000
    printf "%cBig_BBS\r\n%c555-111-2222\r\n%cFiles\r\n", 4, 5, 6
    for (i = 0; i < files; i++)
      printf "%cZIP%06d.ZIP\r\n%c1000\r\n%c930101\r\n%ca file to unzip, number %d\r\n", 7, i, 8, 9, 10, i
  }' > "$1"
}

# lin_station NAME: a station of its own (the generated station's data
# files, its own lists), with the default reply limit. Prints its path.
lin_station() {
  base=$(bench_station 64) || return 1
  st=$BENCH_DATA/linear-$1
  mkdir -p "$st/netmail" "$st/netfiles" "$st/outbound" "$st/filelists" "$st/requests"
  cp "$base"/zandrlox.rte "$base"/zandrlox.reg "$base"/zandrhlp.txt "$base"/zandrreg.txt "$st"/
  grep -v '^MAXREPLY' "$base/zandrlox.cfg" | sed "s|^FILELISTS .*|FILELISTS filelists|" > "$st/zandrlox.cfg"
  printf '%s\n' "$st"
}

# lin_request STATION NAME LINES...: requests/NAME.msg holding the lines.
lin_request() {
  st=$1; name=$2; shift 2
  mkdir -p "$st/requests"
  printf '%s\n' "$@" > "$st/requests/$name.cmd"
  bench_request "$st" "$name" "$st/requests/$name.cmd"
}

lin_prep() {
  echo "rm -f netmail/*.msg tmp*.\$\$\$; cp requests/$1.msg netmail/1.msg; $bench_ctl"
}

# Seconds of one request over a station.
lin_time() { bench_time_prep "$(lin_prep "$2")" --in "$1" -- "$server"; }

lin_aka_rows() {
  for n in 100000 400000; do
    st=$(lin_station "akas-$n") || return 1
    [ -f "$st/filelists/0118C011.asf" ] || lin_list "$st/filelists/0118C011.asf" "$n" 1000
    lin_request "$st" prog "PROG ZIP"
    lin_request "$st" nodes "LISTNODES"
  done
  small=$BENCH_DATA/linear-akas-100000; large=$BENCH_DATA/linear-akas-400000
  for what in prog nodes; do
    s=$(lin_time "$small" $what); l=$(lin_time "$large" $what)
    label=$([ $what = prog ] && echo "PROG ZIP" || echo "LISTNODES")
    bench_row "$label, 400k AKA lines" "$l" "the same, 100k AKA lines" "$s" "linear: <= 4x"
  done
  # ZONES over AKAs in a zone each: the zone list grows with them.
  for n in 8000 32000; do
    st=$(lin_station "zones-$n") || return 1
    [ -f "$st/filelists/0118C011.asf" ] || lin_list "$st/filelists/0118C011.asf" "$n" 10 "$n"
    lin_request "$st" zones "ZONES"
  done
  s=$(lin_time "$BENCH_DATA/linear-zones-8000" zones); l=$(lin_time "$BENCH_DATA/linear-zones-32000" zones)
  bench_row "ZONES, 32k AKAs in as many zones" "$l" "the same, 8k" "$s" "linear: <= 4x"
}

lin_command_rows() {
  st=$(lin_station commands) || return 1
  if [ ! -f "$st/filelists/0118C019.asf" ]; then
    for k in 0 1 2 3 4 5 6 7 8 9; do lin_list "$st/filelists/0118C01$k.asf" 0 20000; done
  fi
  for n in 100 200 400; do
    i=0; set --
    while [ $i -lt $n ]; do set -- "$@" "PROG ."; i=$((i + 1)); done
    lin_request "$st" "prog-$n" "$@"
  done
  t100=$(lin_time "$st" prog-100); t200=$(lin_time "$st" prog-200); t400=$(lin_time "$st" prog-400)
  bench_row "200 x PROG ., 10 lists of 20 000 files" "$t200" "the same, 100 commands" "$t100" "linear: <= 2x"
  bench_row "400 x PROG ., 10 lists of 20 000 files" "$t400" "the same, 100 commands" "$t100" "linear: <= 4x"
}

lin_aka_rows
lin_command_rows
