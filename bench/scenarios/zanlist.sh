# zanlist over a big member node: 100 000 files in 200 areas, half of the
# areas with a files.bbs describing every file, against find listing the
# same tree with sizes and dates. Target: under a second on warm caches.
zanlist_tree=$BENCH_DATA/zanlist-node
if [ ! -f "$zanlist_tree/zanlist.cfg" ]; then
  rm -rf "$zanlist_tree"
  mkdir -p "$zanlist_tree/out"
  {
    echo "ADDRESS 1:234/5"
    echo "NAME Benchmark Node"
  } > "$zanlist_tree/zanlist.cfg.tmp"
  zanlist_a=1
  while [ $zanlist_a -le 200 ]; do
    zanlist_dir=$zanlist_tree/areas/area$zanlist_a
    mkdir -p "$zanlist_dir"
    (cd "$zanlist_dir" && seq -f "F%05g.ZIP" 1 500 | xargs touch -d '2026-01-15 12:00')
    if [ $((zanlist_a % 2)) -eq 0 ]; then
      seq -f "F%05g.ZIP" 1 500 | awk '{ printf "%s  Benchmark file %d of this area\r\n             | a second line of description\r\n", $1, NR }' > "$zanlist_dir/files.bbs"
    fi
    echo "AREA Area_$zanlist_a areas/area$zanlist_a" >> "$zanlist_tree/zanlist.cfg.tmp"
    zanlist_a=$((zanlist_a + 1))
  done
  echo "OUTPUT out" >> "$zanlist_tree/zanlist.cfg.tmp"
  mv "$zanlist_tree/zanlist.cfg.tmp" "$zanlist_tree/zanlist.cfg"
fi
(cd "$zanlist_tree" && "$BUILD/zanlist" -c zanlist.cfg >/dev/null)  # warms the caches
zanlist_s=$(bench_time --in "$zanlist_tree" -- "$BUILD/zanlist" -c zanlist.cfg)
find_s=$(bench_time --in "$zanlist_tree" -- find areas -type f -printf '%s %t %p\n')
bench_row "zanlist: 100000 files in 200 areas" "$zanlist_s" "find -printf size date path" "$find_s" "target < 1 s"
