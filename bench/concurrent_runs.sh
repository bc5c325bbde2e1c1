#!/usr/bin/env bash
# Runs of Tarnvel that share a few CPUs: RUNS Fast runs on RUNS different
# alignments, started together on the CPUs CPUS, each computing its gene tree
# (and then the reference's branch lengths) with the real RAxML, against the
# same kind of run alone on the same CPUs. Prints, for each run, when it
# ended relative to the lone run's wall time, its exit status, its CPU time
# and peak memory (from /usr/bin/time -v, RAxML included), and whether it
# said it waited for CPUs.
#
#   bench/concurrent_runs.sh [tarnvel binary]     (default: build/src/driver/tarnvel)
#
# Settings (environment): CPUS (taskset list, default 0,1), RUNS (default 4),
# SITES (sites per alignment, default 400), BOOTSTRAPS (rapid bootstrap
# replicates, default 20), LONE (lone runs, the median is kept, default 3),
# LIMIT (seconds after which a run is stopped with SIGTERM, default 600),
# RAXML (default /usr/bin/raxmlHPC).
#
# The alignments are windows of SITES sites of the bundled example (26
# species, 800 sites), each starting elsewhere, with the example's reference
# tree. Everything is written in a temporary folder, removed at the end; the
# runs share CPUs through a lock folder of their own there. Run it on a quiet
# machine: the figures are wall times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarnvel=$(realpath "${1:-$root/build/src/driver/tarnvel}")
cpus=${CPUS:-0,1}
runs=${RUNS:-4}
sites=${SITES:-400}
bootstraps=${BOOTSTRAPS:-20}
lone_runs=${LONE:-3}
limit=${LIMIT:-600}
raxml=${RAXML:-/usr/bin/raxmlHPC}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARNVEL_CPU_LOCK_FOLDER="$work/locks"

# A folder for one run: the window of the example alignment from site `from`.
prepare() {
  local dir=$1 from=$2
  mkdir -p "$dir"
  cp "$root/example/reference.nwk" "$dir/reference.nwk"
  awk -v from="$from" -v width="$sites" \
    'NR == 1 { print $1, width; next } { print $1 "  " substr($2, from, width) }' \
    "$root/example/alignment.phy" > "$dir/aln.phy"
}

# One Fast run in its folder; its end time goes to end.txt, its status to
# status.txt, what /usr/bin/time measured to time.txt.
run_in() {
  local dir=$1
  (
    cd "$dir"
    set +e
    /usr/bin/time -v -o time.txt timeout "$limit" taskset -c "$cpus" "$tarnvel" \
      input.tree.file=reference.nwk aln.file=aln.phy aln.type=PHYLIP_SEQ sequence.type=dna \
      raxml.path="$raxml" raxml.nb_bp="$bootstraps" raxml.nb_proc=2 > out.txt 2> err.txt
    echo $? > status.txt
    date +%s.%N > end.txt
  )
}

# A value of time.txt, by the start of its line.
measured() { grep -F "$2" "$1/time.txt" | sed 's/.*: //'; }

# The first site of window k of `count` windows spread over the 800 sites.
window_start() {
  local k=$1 count=$2
  if [ "$count" -le 1 ]; then echo 1; else echo $((1 + k * (800 - sites) / (count - 1))); fi
}

echo "tarnvel: $tarnvel"
echo "CPUs: $cpus; $runs runs; $sites sites; $bootstraps bootstraps; limit ${limit} s"

lone_walls=()
for i in $(seq 1 "$lone_runs"); do
  dir="$work/lone$i"
  prepare "$dir" "$(window_start 0 "$runs")"
  start=$(date +%s.%N)
  run_in "$dir"
  wall=$(echo "$(cat "$dir/end.txt") - $start" | bc -l)
  lone_walls+=("$wall")
  printf 'lone run %d: %.2f s wall, status %s, %s s user, %s s system, %s KB peak\n' "$i" "$wall" \
    "$(cat "$dir/status.txt")" "$(measured "$dir" "User time")" \
    "$(measured "$dir" "System time")" "$(measured "$dir" "Maximum resident set size")"
done
lone=$(printf '%s\n' "${lone_walls[@]}" | sort -g | sed -n "$(((lone_runs + 1) / 2))p")
printf 'lone run (median): %.2f s\n' "$lone"

for k in $(seq 0 $((runs - 1))); do
  prepare "$work/together$k" "$(window_start "$k" "$runs")"
done
start=$(date +%s.%N)
for k in $(seq 0 $((runs - 1))); do
  run_in "$work/together$k" &
done
wait

echo "run  sites     status  end (s)  end / lone  user (s)  system (s)  peak (KB)  waited for CPUs"
for k in $(seq 0 $((runs - 1))); do
  dir="$work/together$k"
  end=$(echo "$(cat "$dir/end.txt") - $start" | bc -l)
  from=$(window_start "$k" "$runs")
  waited=no
  grep -q "^Waiting for [0-9]* free CPU" "$dir/err.txt" && waited=yes
  printf '%-4s %-9s %-7s %-8.2f %-11.2f %-9s %-11s %-10s %s\n' "$((k + 1))" \
    "$from-$((from + sites - 1))" "$(cat "$dir/status.txt")" "$end" "$(echo "$end / $lone" | bc -l)" \
    "$(measured "$dir" "User time")" "$(measured "$dir" "System time")" \
    "$(measured "$dir" "Maximum resident set size")" "$waited"
done
