# The web catalogue of a large network: writing the site of the 64 MB
# station against one search pass over it and a rewrite after one list
# changed against the full write, the site and its search index against the
# lists, and what a reader of the search page meets in headless Chromium:
# the bytes fetched on opening the page and for a rare and a common term,
# and the time from typing a rare term to its first hits, also with the
# bytes at 10 Mbit/s added.
# The full write makes every page (--all); the rewrite after one list
# changed is what a station's run script does after a run that filed a list.
web_bench() {
  if ! type bench_station >/dev/null 2>&1; then
    bench_fact "web: site of a 64 MB station" skipped "no bench_station in bench/lib.sh"
    return 0
  fi
  station=$(bench_station 64) || { bench_fact "web: site of a 64 MB station" skipped "no station"; return 0; }
  work=$BENCH_DATA/web-64mb
  rm -rf "$work"
  cp -r "$station" "$work"
  rm -rf "$work/site"
  # Lists arrive over weeks: all of them older than the site written over them.
  touch -d '2 hours ago' "$work"/filelists/*.asf
  changed=$(ls "$work"/filelists/*.asf | head -n 1)
  set -- $(grep '^rare KEY ' "$work/terms.txt" 2>/dev/null | head -n 1)
  term=${3:-ZIP}
  set -- $(grep '^common ' "$work/terms.txt" 2>/dev/null | head -n 1)
  common=${3:-UTILITY}
  msg="$BUILD/zanderlox-msg write netmail --from-addr 1:234/999 --to-addr 1:234/1"

  # One search pass: a run of the server answering one KEY request (writing
  # the request message is part of each timed run; it is a few milliseconds).
  search=$(bench_time --in "$work" -- sh -c "rm -f netmail/*.msg; echo 'KEY $term' | $msg >/dev/null && '$BUILD/zanderlox'")
  site=$(bench_time --in "$work" -- "$BUILD/zanderlox-web" --all -o site)
  bench_row "web: site of a 64 MB station" "$site" "one search pass" "$search" "$(nproc) cores; target: at most 2x"
  # The least any writer of these pages must do: files of the same sizes,
  # their bytes read from the lists and written as they are, into a new
  # directory, no old site taken away. What it leaves of twice one search
  # pass is all that reading the lists into pages, JSON and a deflated index
  # may take, on every core at once.
  floor=$(bench_time_prep "rm -rf floor" --in "$work" -- "$BUILD/zlx-sitefloor" filelists site floor)
  bench_row "web: the site's bytes alone, nothing made" "$floor" "one search pass" "$search" "$(nproc) cores; the floor of the row above"
  # The same over a site written earlier and since written back to the disk,
  # as a sysop's site from the last run is: its blocks are freed (and, where
  # the disk is mounted to discard, discarded) as it goes. Each run after an
  # untimed write and a sync.
  synced=""; i=0
  while [ $i -lt "$RUNS" ]; do
    (cd "$work" && "$BUILD/zanderlox-web" --all -o site >/dev/null 2>&1 && sync) || :
    start=$(date +%s.%N)
    (cd "$work" && "$BUILD/zanderlox-web" --all -o site >/dev/null 2>&1) || :
    synced="$synced $(echo "$(date +%s.%N) - $start" | bc -l)"
    i=$((i + 1))
  done
  synced=$(printf '%s\n' $synced | sort -g | awk '{ a[NR] = $1 } END { printf "%.4f", a[int((NR + 1) / 2)] }')
  bench_row "web: site over a synced old site" "$synced" "one search pass" "$search" "$(nproc) cores"
  # One list newly dated before each run: its node is made again, the rest kept.
  rewrite="touch '$changed' && '$BUILD/zanderlox-web' -o site"
  again=$(bench_time --in "$work" -- sh -c "$rewrite")
  bench_row "web: site rewrite after one list changed" "$again" "one search pass" "$search" "$(nproc) cores"
  bench_row "web: rewrite after one list, of a full write" "$again" "full write" "$site" "target: at most 0.2x"
  # The same on two processors, as on many sysops' machines and CI runners.
  if command -v taskset >/dev/null 2>&1 && [ "$(nproc)" -ge 2 ]; then
    search2=$(bench_time --in "$work" -- taskset -c 0,1 sh -c "rm -f netmail/*.msg; echo 'KEY $term' | $msg >/dev/null && '$BUILD/zanderlox'")
    site2=$(bench_time --in "$work" -- taskset -c 0,1 "$BUILD/zanderlox-web" --all -o site)
    bench_row "web: site of a 64 MB station, 2 cores" "$site2" "one search pass, 2 cores" "$search2" "taskset -c 0,1; target: at most 2x"
    floor2=$(bench_time_prep "rm -rf floor" --in "$work" -- taskset -c 0,1 "$BUILD/zlx-sitefloor" filelists site floor)
    bench_row "web: the site's bytes alone, 2 cores" "$floor2" "one search pass, 2 cores" "$search2" "taskset -c 0,1; the floor of the row above"
    again2=$(bench_time --in "$work" -- taskset -c 0,1 sh -c "$rewrite")
    bench_row "web: site rewrite after one list changed, 2 cores" "$again2" "one search pass, 2 cores" "$search2" "taskset -c 0,1"
  else
    bench_fact "web: site of a 64 MB station, 2 cores" skipped "needs taskset and two processors"
  fi

  rm -rf "$work/floor"
  lists=$(cat "$work"/filelists/*.asf | wc -c)
  index=$(cat "$work"/site/search-index.js "$work"/site/grams-*.js "$work"/site/node-*.js | wc -c)
  bench_fact "web: search index / lists" "$(echo "scale=3; $index / $lists" | bc -l)" \
    "$index of $lists bytes; target: at most 0.5"
  sitebytes=$(find "$work/site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  bench_fact "web: site / lists" "$(echo "scale=3; $sitebytes / $lists" | bc -l)" \
    "$sitebytes of $lists bytes; target: at most 2"
  opening=$(cat "$work"/site/search.html "$work"/site/style.css "$work"/site/search.js "$work"/site/search-index.js | wc -c)
  bench_fact "web: bytes fetched opening the search page" "$opening" "target: at most 200000"

  browser=$(command -v chromium || true)
  if [ -z "$browser" ]; then
    bench_fact "web: first hits in Chromium" skipped "chromium is not installed"
    return 0
  fi
  sandbox=""; [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
  # The page's own report of one search typed from its address, or nothing.
  measure_term() {
    profile=$(mktemp -d)
    log=$profile/console.log
    timeout 90 "$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync --user-data-dir="$profile/data" $sandbox \
      --enable-logging=stderr --v=0 "file://$work/site/search.html?kind=KEY&measure=$1" 2>"$log" &
    pid=$!
    n=0
    while [ $n -lt 600 ] && ! grep -q 'zanderlox-web measure' "$log"; do sleep 0.1; n=$((n + 1)); done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || :  # a killed browser is no failure of the run
    grep -o 'zanderlox-web measure[^"]*' "$log" | head -n 1
    rm -rf "$profile"
  }
  field() { echo "$2" | sed "s/.*$1=\([0-9.]*\).*/\1/"; }
  firsts=""; i=0
  while [ $i -lt 3 ]; do
    line=$(measure_term "$term")
    [ -n "$line" ] || { bench_fact "web: first hits in Chromium" failed "the page reported nothing"; return 0; }
    firsts="$firsts $(field first-results-ms "$line")"
    rare=$(field fetched-bytes "$line")
    i=$((i + 1))
  done
  line=$(measure_term "$common")
  [ -n "$line" ] || { bench_fact "web: first hits in Chromium" failed "the page reported nothing"; return 0; }
  bench_fact "web: bytes fetched for a rare term" "$rare" \
    "KEY $term; $(echo "scale=3; $rare / $index" | bc -l) of the index; target: at most 0.1"
  bench_fact "web: bytes fetched for a common term" "$(field fetched-bytes "$line")" \
    "KEY $common; first hits after $(field first-results-ms "$line") ms"
  median() { printf '%s\n' $* | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] / 1000 }'; }
  first=$(median $firsts)
  bench_fact "web: typing to first hits (s)" "$first" "KEY $term; target: at most 1 s"
  bench_fact "web: first hits at 10 Mbit/s (s)" "$(echo "scale=3; $first + ($opening + $rare) * 8 / 10000000" | bc -l)" \
    "KEY $term, its bytes and the page's at 10 Mbit/s added; target: at most 2 s"
}
web_bench
