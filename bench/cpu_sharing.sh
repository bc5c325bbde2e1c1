#!/usr/bin/env bash
# How runs share CPUs through their CPU slots, in two scenes; figures are
# wall time (start to end of each run) and, from /usr/bin/time -v, the CPU
# time and peak memory of each run, RAxML included.
#
#   bench/cpu_sharing.sh [tarnvel binary]     (default: build/src/driver/tarnvel)
#
# 1. "Other CPUs": run 1 on the CPUs HELD (default 4,5) whose stand-in RAxML
#    answers -v at once and otherwise sleeps 20 s and fails; one second later
#    run 2 on the same CPUs, whose stand-in fails at once (it waits for run 1);
#    one second later run 3 on the CPUs FREE (default 0,1), whose stand-in
#    fails at once. Run 3 should end within a second, without waiting.
# 2. "Twelve runs": RUNS (default 12) Fast runs on CPUS (default 0,1), each
#    computing the gene tree of 8 species (tests/data/dna_8species_two_moved.phy,
#    100 rapid bootstraps) with the real RAxML and then the reference's branch
#    lengths: first one after the other, then all started together (in order,
#    without waiting between starts). Shows each run's end and its rank among
#    the ends, the last end over the back-to-back total, and the rank of the
#    first run started.
#
# Settings (environment): HELD, FREE, CPUS, RUNS, RAXML (default
# /usr/bin/raxmlHPC), SCENES ("1 2", the scenes to run). Every run uses a
# lock folder of the benchmark's own, in its temporary folder (removed at the
# end), so that other Tarnvel runs of the user do not change the figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarnvel=$(realpath "${1:-$root/build/src/driver/tarnvel}")
held=${HELD:-4,5}
free=${FREE:-0,1}
cpus=${CPUS:-0,1}
runs=${RUNS:-12}
raxml=${RAXML:-/usr/bin/raxmlHPC}
scenes=${SCENES:-1 2}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARNVEL_CPU_LOCK_FOLDER="$work/locks"

now() { date +%s.%N; }
measured() { grep -F "$2" "$1/time.txt" | sed 's/.*: //'; }
cpu_seconds() { echo "$(measured "$1" "User time") + $(measured "$1" "System time")" | bc -l; }
waited() { if grep -q "^Waiting for [0-9]* free CPU" "$1/err.txt"; then echo yes; else echo no; fi; }

# A folder with the 8-species alignment `aln` and its reference tree.
prepare() {
  mkdir -p "$1"
  cp "$root/tests/data/$2" "$1/aln.phy"
  echo "((((A,B),C),D),(((E,F),G),H));" > "$1/ref.nwk"
}

# One Fast run in folder $1 on the CPUs $2 with RAxML $3; writes start.txt,
# end.txt, status.txt, time.txt, out.txt and err.txt there.
run_in() {
  local dir=$1 on=$2 program=$3
  (
    cd "$dir"
    now > start.txt
    set +e
    /usr/bin/time -v -o time.txt taskset -c "$on" "$tarnvel" input.tree.file=ref.nwk \
      aln.file=aln.phy sequence.type=dna raxml.path="$program" > out.txt 2> err.txt
    echo $? > status.txt
    now > end.txt
  )
}

elapsed() { echo "$(cat "$1/end.txt") - $2" | bc -l; }

echo "tarnvel: $tarnvel"

if [[ " $scenes " == *" 1 "* ]]; then
  echo
  echo "Scene 1: run 1 holds CPUs $held for 20 s, run 2 waits for them, run 3 runs on CPUs $free"
  stand_ins="$work/stand-ins"
  mkdir -p "$stand_ins"
  printf '#!/bin/sh\ncase " $* " in *" -v "*) exit 0 ;; esac\nsleep 20\nexit 1\n' > "$stand_ins/slow.sh"
  printf '#!/bin/sh\nexit 1\n' > "$stand_ins/quick.sh"
  chmod +x "$stand_ins"/*.sh
  for k in 1 2 3; do prepare "$work/scene1/run$k" dna_8species.phy; done
  run_in "$work/scene1/run1" "$held" "$stand_ins/slow.sh" &
  sleep 1
  run_in "$work/scene1/run2" "$held" "$stand_ins/quick.sh" &
  sleep 1
  run_in "$work/scene1/run3" "$free" "$stand_ins/quick.sh" &
  wait
  echo "run  CPUs   status  wall (s)  CPU (s)  peak (KB)  waited for CPUs"
  for k in 1 2 3; do
    dir="$work/scene1/run$k"
    on=$held
    [ "$k" = 3 ] && on=$free
    printf '%-4s %-6s %-7s %-9.2f %-8.2f %-10s %s\n' "$k" "$on" "$(cat "$dir/status.txt")" \
      "$(elapsed "$dir" "$(cat "$dir/start.txt")")" "$(cpu_seconds "$dir")" \
      "$(measured "$dir" "Maximum resident set size")" "$(waited "$dir")"
  done
fi

if [[ " $scenes " == *" 2 "* ]]; then
  echo
  echo "Scene 2: $runs runs of 8 species on CPUs $cpus"
  back_to_back=0
  for k in $(seq 1 "$runs"); do
    dir="$work/alone/run$k"
    prepare "$dir" dna_8species_two_moved.phy
    run_in "$dir" "$cpus" "$raxml"
    back_to_back=$(echo "$back_to_back + $(elapsed "$dir" "$(cat "$dir/start.txt")")" | bc -l)
  done
  printf 'one after the other: %.2f s in all\n' "$back_to_back"

  for k in $(seq 1 "$runs"); do prepare "$work/together/run$k" dna_8species_two_moved.phy; done
  start=$(now)
  for k in $(seq 1 "$runs"); do
    run_in "$work/together/run$k" "$cpus" "$raxml" &
  done
  wait
  ends=$(for k in $(seq 1 "$runs"); do echo "$k $(elapsed "$work/together/run$k" "$start")"; done |
    sort -k2 -g | awk '{ print $1 }')
  rank() { echo "$ends" | grep -n -x "$1" | cut -d: -f1; }
  echo "run  status  end (s)  end rank  CPU (s)  peak (KB)  waited for CPUs"
  last=0
  for k in $(seq 1 "$runs"); do
    dir="$work/together/run$k"
    end=$(elapsed "$dir" "$start")
    last=$(echo "if ($end > $last) $end else $last" | bc -l)
    printf '%-4s %-7s %-8.2f %-9s %-8.2f %-10s %s\n' "$k" "$(cat "$dir/status.txt")" "$end" \
      "$(rank "$k")" "$(cpu_seconds "$dir")" "$(measured "$dir" "Maximum resident set size")" \
      "$(waited "$dir")"
  done
  printf 'last end: %.2f s, %.2f times the runs one after the other; the first run started ended %s of %s\n' \
    "$last" "$(echo "$last / $back_to_back" | bc -l)" "$(rank 1)" "$runs"
fi
