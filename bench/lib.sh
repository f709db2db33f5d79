# Shared helpers of the whole-program benchmarks: timing by medians, one table.
# Sourced by run.sh before every scenario in scenarios/*.sh.
#   BUILD       the optimised build directory holding the programs
#   BENCH_DATA  where generated inputs are cached between runs (under BUILD)
#   RUNS        how many times each command is timed (the median is reported)
: "${RUNS:=5}"

# Median wall-clock seconds of RUNS runs of a command, output discarded.
# Usage: bench_time [--in DIR] -- command args...
bench_time() {
  dir=.
  if [ "$1" = "--in" ]; then dir=$2; shift 2; fi
  [ "$1" = "--" ] && shift
  i=0; times=""
  while [ $i -lt "$RUNS" ]; do
    start=$(date +%s.%N)
    (cd "$dir" && "$@" >/dev/null 2>&1) || :  # the server's exit codes 1 and 2 are no failure
    end=$(date +%s.%N)
    times="$times $(echo "$end - $start" | bc -l)"
    i=$((i + 1))
  done
  printf '%s\n' $times | sort -g | awk '{ a[NR] = $1 } END { m = int((NR + 1) / 2); printf "%.4f\n", a[m] }'
}

# Peak resident memory of one run in kilobytes. Usage: bench_rss [--in DIR] -- command args...
bench_rss() {
  dir=.
  if [ "$1" = "--in" ]; then dir=$2; shift 2; fi
  [ "$1" = "--" ] && shift
  (cd "$dir" && /usr/bin/time -f '%M' -o /tmp/zlx-bench-rss.$$ "$@" >/dev/null 2>&1) || :
  # time writes a line of its own before the figure when the exit code is not 0
  tail -n 1 /tmp/zlx-bench-rss.$$; rm -f /tmp/zlx-bench-rss.$$
}

# One row of the table. Usage: bench_row SCENARIO SUBJECT_SECONDS BASELINE BASELINE_SECONDS [NOTE]
# The ratio is subject / baseline; a note may carry throughput or a target.
bench_row() {
  ratio=$(echo "if ($4 > 0) $2 / $4 else 0" | bc -l)
  printf '%-44s %10.4f  %-28s %10.4f  %7.2fx  %s\n' "$1" "$2" "$3" "$4" "$ratio" "${5:-}"
}

# A row that is a plain measurement with no timing baseline. Usage: bench_fact SCENARIO VALUE [NOTE]
bench_fact() {
  printf '%-44s %10s  %-28s %10s  %8s  %s\n' "$1" "$2" "" "" "" "${3:-}"
}

# The path of a generated station of about MB megabytes of member lists:
# zandrlox.cfg and the data files, filelists/ holding the lists, an empty
# netmail/, netfiles/ and outbound/, and terms.txt (rare and common search
# terms, see bench/genstation). Made once under $BENCH_DATA by zlx-genstation
# (deterministic by seed) and reused by every later run. Usage: bench_station MB
bench_station() {
  station=$BENCH_DATA/station-$1mb
  if [ ! -f "$station/.complete" ]; then
    rm -rf "$station"
    "$BUILD/zlx-genstation" "$station" "$1" 1993 >&2 || return 1
    : > "$station/.complete"
  fi
  printf '%s\n' "$station"
}

# Like bench_time, but runs PREP (a shell command, untimed) in DIR before every
# timed run, to put a station back as the scenario needs it.
# Usage: bench_time_prep PREP [--in DIR] -- command args...
bench_time_prep() {
  prep=$1; shift
  dir=.
  if [ "$1" = "--in" ]; then dir=$2; shift 2; fi
  [ "$1" = "--" ] && shift
  i=0; times=""
  while [ $i -lt "$RUNS" ]; do
    (cd "$dir" && eval "$prep") >/dev/null 2>&1 || :
    start=$(date +%s.%N)
    (cd "$dir" && "$@" >/dev/null 2>&1) || :  # the server's exit codes 1 and 2 are no failure
    end=$(date +%s.%N)
    times="$times $(echo "$end - $start" | bc -l)"
    i=$((i + 1))
  done
  printf '%s\n' $times | sort -g | awk '{ a[NR] = $1 } END { m = int((NR + 1) / 2); printf "%.4f\n", a[m] }'
}

# bench_request DIR NAME BODY: DIR/requests/NAME.msg, a request from 1:100/5
# to the server whose text is the lines of the file BODY.
bench_request() {
  tmp=$1/requests/tmp
  rm -rf "$tmp"; mkdir -p "$tmp"
  awk '{ printf "%s\r\n", $0 }' "$3" > "$tmp/body"
  "$BUILD/zanderlox-msg" write "$tmp" --from "Bench User" --from-addr 1:100/5 --to-addr 1:234/1 --to Zanderlox \
    --subject files --body "$tmp/body" >/dev/null
  mv "$tmp"/*.msg "$1/requests/$2.msg"  # the first free number, never 1
  rm -rf "$tmp"
}

# The shell command that marks today's maintenance done before a timed run.
bench_ctl="printf '%d\\r\\n%d\\r\\n' \$(date +%-m) \$(date +%-d) > zandrlox.ctl"
