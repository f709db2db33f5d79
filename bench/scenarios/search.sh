# Search, intake, an empty run and a run of many requests, each beside the
# plain tools that do the same work over the same bytes. Sourced by run.sh.
server=$BUILD/zanderlox

# A working station over the generated lists of MB megabytes, so that the
# shared station stays as generated: its own data files and netmail, the
# lists read where bench_station keeps them. Prints its path.
search_station() {
  lists=$(bench_station "$1") || return 1
  work=$BENCH_DATA/search-work-$1mb
  if [ ! -d "$work" ]; then
    mkdir -p "$work/netmail" "$work/netfiles" "$work/outbound" "$work/requests"
    cp "$lists"/zandrlox.rte "$lists"/zandrlox.reg "$lists"/zandrhlp.txt "$lists"/zandrreg.txt "$work"/
  fi
  # No reply limit: the many-hit row measures writing every reply line.
  { sed "s|^FILELISTS .*|FILELISTS $lists/filelists|" "$lists/zandrlox.cfg"; printf 'MAXREPLY 0\r\n'; } > "$work/zandrlox.cfg"
  printf '%s\n' "$work"
}

# The shell command that puts the station back before a timed run: the named
# requests in the netmail directory and nothing else, no result file, and
# the maintenance done today.
search_prep() {
  echo "rm -f netmail/*.msg tmp*.\$\$\$; n=0; for r in $*; do n=\$((n+1)); cp requests/\$r.msg netmail/\$n.msg; done; $bench_ctl"
}

search_rows() {
  mb=$1
  lists=$(bench_station "$mb") || return 1
  work=$(search_station "$mb")
  size=$(du -sm "$lists/filelists" | cut -f1)
  for k in 1 16 256; do
    grep '^rare ' "$lists/terms.txt" | head -n $k | cut -d' ' -f2- > "$work/rare-$k.cmd"
    cut -d' ' -f2 "$work/rare-$k.cmd" > "$work/rare-$k.terms"
    bench_request "$work" rare-$k "$work/rare-$k.cmd"
    prep=$(search_prep rare-$k)
    ours=$(bench_time_prep "$prep" --in "$work" -- "$server")
    grep_s=$(bench_time --in "$lists" -- grep -F -i -c -f "$work/rare-$k.terms" -r filelists)
    rg_s=$(bench_time --in "$lists" -- rg -j1 -F -i -c -f "$work/rare-$k.terms" filelists)
    note=$(echo "$size / $ours" | bc -l | xargs printf '%.0f MB/s')
    bench_row "search ${size} MB, $k rare term(s)" "$ours" "GNU grep -F -i -c" "$grep_s" "$note"
    bench_row "search ${size} MB, $k rare term(s)" "$ours" "ripgrep -j1 -F -i -c" "$rg_s"
    [ $k = 1 ] && one=$ours
    [ $k = 256 ] && bench_fact "  256 terms / 1 term" "$(echo "$ours / $one" | bc -l | xargs printf '%.2fx')" "target <= 2x"
  done

  # Many hits: every reply line written, no reply limit. Over the large
  # collection the replies would run out of message numbers.
  [ "$mb" = 64 ] || { search_memory_row "$mb"; return 0; }
  grep '^common ' "$lists/terms.txt" | head -n 16 | cut -d' ' -f2- > "$work/common.cmd"
  cut -d' ' -f2 "$work/common.cmd" > "$work/common.terms"
  bench_request "$work" common "$work/common.cmd"
  prep=$(search_prep common)
  ours=$(bench_time_prep "$prep" --in "$work" -- "$server")
  (cd "$work" && eval "$prep" && "$server" >/dev/null 2>&1) || :
  replies=$(ls "$work/netmail" | wc -l); replies=$((replies - 1))
  bytes=$(du -sb "$work/netmail" | cut -f1)
  grep_s=$(bench_time --in "$lists" -- sh -c "grep -F -i -h -f '$work/common.terms' -r filelists > '$work/grep-out.txt'")
  bench_row "search ${size} MB, 16 common terms" "$ours" "GNU grep -F -i (lines to a file)" "$grep_s" \
    "$replies reply messages, $((bytes / 1048576)) MB"
  rm -f "$work/grep-out.txt"
  search_memory_row "$mb"
}

# Peak memory of the 256-term request.
search_memory_row() {
  work=$(search_station "$1")
  size=$(du -sm "$(bench_station "$1")/filelists" | cut -f1)
  rss=$(cd "$work" && eval "$(search_prep rare-256)" && bench_rss -- "$server")
  bench_fact "peak RSS, 256 terms over ${size} MB" "$((rss / 1024)).$((rss % 1024 * 10 / 1024)) MB" "target < 16 MB"
}

search_other_rows() {
  lists=$(bench_station 64) || return 1
  work=$(search_station 64)

  # A run with nothing to do.
  prep=$(search_prep)
  ours=$(bench_time_prep "$prep" --in "$work" -- "$server")
  true_s=$(bench_time -- /bin/true)
  bench_row "empty netmail directory" "$ours" "/bin/true" "$true_s" "target <= 3x"

  # 50 requests of 4 search commands each, in one run.
  names=""
  i=0
  while [ $i -lt 50 ]; do
    grep '^rare ' "$lists/terms.txt" | sed -n "$((i * 4 % 256 + 1)),$((i * 4 % 256 + 4))p" | cut -d' ' -f2- > "$work/req-$i.cmd"
    bench_request "$work" req-$i "$work/req-$i.cmd"
    cut -d' ' -f2 "$work/req-$i.cmd" > "$work/req-$i.terms"
    names="$names req-$i"
    i=$((i + 1))
  done
  prep=$(search_prep $names)
  ours=$(bench_time_prep "$prep" --in "$work" -- "$server")
  grep_s=$(bench_time --in "$lists" -- sh -c "for i in \$(seq 0 49); do grep -F -i -c -f '$work'/req-\$i.terms -r filelists; done")
  bench_row "50 requests of 4 searches, one run" "$ours" "50 x GNU grep -F -i -c" "$grep_s"

  # Intake of one 100 MB list.
  big=$BENCH_DATA/list-100mb.asf
  [ -f "$big" ] || "$BUILD/zlx-genstation" --list "$big" 100 1993
  intake=$BENCH_DATA/search-intake
  if [ ! -d "$intake" ]; then
    mkdir -p "$intake/netmail" "$intake/netfiles" "$intake/filelists" "$intake/outbound"
    cp "$lists"/zandrlox.cfg "$lists"/zandrlox.rte "$lists"/zandrlox.reg "$lists"/zandrhlp.txt "$lists"/zandrreg.txt "$intake"/
  fi
  prep="rm -f filelists/*.asf netmail/*.msg; cp '$big' netfiles/010EA005.asf; $bench_ctl"
  ours=$(bench_time_prep "$prep" --in "$intake" -- "$server")
  wc_s=$(bench_time -- wc -l "$big")
  bench_row "intake of a 100 MB list" "$ours" "wc -l" "$wc_s" "target <= 2x"
  # The check's pieces side by side each hold a stretch of the mapped list.
  (cd "$intake" && eval "$prep") >/dev/null 2>&1
  kb=$(bench_rss --in "$intake" -- "$server")
  bench_fact "peak RSS, intake of a 100 MB list" "$((kb / 1024)).$((kb % 1024 * 10 / 1024)) MB" "$(nproc) cores; bound 16 MB"
}

search_rows 64
search_other_rows
search_rows 512
