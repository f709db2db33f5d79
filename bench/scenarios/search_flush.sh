# What flushing costs: the many-hit request and a run of 50 requests, each
# timed as a run that flushes every commit (the default) against the same
# run with NOFLUSH, on the same disk in the same session. Sourced by run.sh
# after search.sh, whose station and request helpers it uses.
server=$BUILD/zanderlox

# A copy of the 64 MB working station (its requests included) whose
# zandrlox.cfg ends with the given extra line. Prints its path.
flush_station() {
  work=$(search_station 64)
  copy=$BENCH_DATA/flush-work-$1
  mkdir -p "$copy/netmail" "$copy/netfiles" "$copy/outbound" "$copy/requests"
  cp "$work"/zandrlox.rte "$work"/zandrlox.reg "$work"/zandrhlp.txt "$work"/zandrreg.txt "$copy"/
  cp "$work"/requests/*.msg "$copy/requests/"
  { cat "$work/zandrlox.cfg"; [ "$1" = noflush ] && printf 'NOFLUSH\r\n'; } > "$copy/zandrlox.cfg"
  printf '%s\n' "$copy"
}

flush_rows() {
  lists=$(bench_station 64) || return 1
  work=$(search_station 64)
  # The requests of search.sh, made there when it ran.
  [ -f "$work/requests/common.msg" ] && [ -f "$work/requests/req-49.msg" ] || return 0
  flushed=$(flush_station flush)
  unflushed=$(flush_station noflush)
  names=""
  i=0
  while [ $i -lt 50 ]; do names="$names req-$i"; i=$((i + 1)); done
  for row in "common|search 64 MB, 16 common terms" "$names|50 requests of 4 searches, one run"; do
    which=${row%%|*}; label=${row#*|}
    prep=$(search_prep $which)
    on=$(bench_time_prep "$prep" --in "$flushed" -- "$server")
    off=$(bench_time_prep "$prep" --in "$unflushed" -- "$server")
    replies=$(cd "$flushed" && eval "$prep" && { "$server" >/dev/null 2>&1 || :; } && ls netmail | wc -l)
    bench_row "$label, flushed" "$on" "the same run, NOFLUSH" "$off" "$((replies - 1)) messages"
  done
}

flush_rows
