#!/usr/bin/env bash
# Where RAxML's threads run when a run shares the machine with other users'
# runs and other programs. Each scene runs Fast runs of the bundled example
# (26 species, 800 DNA sites, raxml.nb_bp=20 rapid bootstraps, RAxML on two
# threads) with the real RAxML; figures are wall time (start to end of each
# run) and, from /usr/bin/time -v, the CPU time (user + system, RAxML
# included) and peak memory of each run.
#
#   bench/cpu_placement.sh [tarnvel binary]    (default: build/src/driver/tarnvel)
#
# Scenes (SCENES, default "lone users busy later"):
#   lone   one run alone.
#   users  two runs started at the same moment, one by root, one by the user
#          "nobody" (needs root; each user has a lock folder of its own).
#   own    as many runs of this user as half the CPUs, started at the same
#          moment: their RAxML threads fill the CPUs.
#   busy   one run beside two busy loops pinned to the two lowest CPUs it may use.
#   later  one run; once its RAxML threads run, two busy loops are pinned to
#          the CPUs they are on at that moment (other work that starts later).
# Every run is on the CPUs CPUS (default: all of this process's), through
# taskset. While RAxML runs, the scene's threads are sampled every 0.2 s: a
# sample is "crowded" when two of its running (state R) threads, RAxML's or a
# busy loop's, last ran on the same CPU. Only the scene's own threads count
# (those of processes this script started, directly or not): the RAxML runs
# of other users of the machine are left out. A run still going after LIMIT seconds (default 600) is
# stopped (status 124). The scenes are played ROUNDS times (default 3), one
# round after the other; the table gives each run's median over the rounds
# (and the worst status).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarnvel=$(realpath "${1:-$root/build/src/driver/tarnvel}")
cpus=${CPUS:-$(taskset -cp $$ | sed 's/.*: //')}
scenes=${SCENES:-lone users own busy later}
limit=${LIMIT:-600}
rounds=${ROUNDS:-3}
other_user=nobody

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-bench-XXXXXX")
busy_pids=()
cleanup() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

measured() { grep -F "$2" "$1/time.txt" | sed 's/.*: //'; }
cpu_seconds() { echo "$(measured "$1" "User time") + $(measured "$1" "System time")" | bc -l; }
wall_seconds() { echo "$(cat "$1/end.txt") - $(cat "$1/start.txt")" | bc -l; }

# A folder $1 with the example, for the user $2 (empty: this one), and a lock
# folder of that user's own.
prepare() {
  mkdir -p "$1"
  cp "$root/example/alignment.phy" "$root/example/reference.nwk" "$1/"
  mkdir -m 700 "$1/locks"
  if [ -n "$2" ]; then chown -R "$(id -u "$2"):$(id -g "$2")" "$1"; fi
}

# One Fast run in folder $1 as user $2 (empty: this one).
run_in() {
  local dir=$1 user=$2
  local as=()
  [ -n "$user" ] && as=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --)
  (
    cd "$dir"
    date +%s.%N > start.txt
    set +e
    TARNVEL_CPU_LOCK_FOLDER="${TARNVEL_LOCKS_OF_RUN:-$dir/locks}" /usr/bin/time -v -o time.txt \
      timeout "$limit" taskset -c "$cpus" "${as[@]}" "$tarnvel" input.tree.file=reference.nwk \
      aln.file=alignment.phy aln.type=PHYLIP_SEQ sequence.type=dna \
      raxml.path=/usr/bin/raxmlHPC raxml.nb_proc=2 raxml.nb_bp=20 model.type=GTR \
      > out.txt 2> err.txt
    echo $? > status.txt
    date +%s.%N > end.txt
  )
}

# The running threads of the scene's RAxML runs and busy loops (of RAxML
# only, with "raxml" as $1), one "CPU" line each: threads of processes that
# descend from this script.
running_threads() {
  ps -eLo pid=,ppid=,stat=,psr=,comm=,args= |
    awk -v top=$$ -v only="${1:-}" '
      { pid[NR] = $1; state[NR] = $3; cpu[NR] = $4; name[NR] = $5; last[NR] = $NF; parent[$1] = $2 }
      END {
        for (i = 1; i <= NR; i++) {
          if (state[i] !~ /^R/) continue
          if (name[i] !~ /^raxmlHPC/ && (only == "raxml" || last[i] != "tarnvel-busy")) continue
          p = pid[i]
          while (p > 1 && p != top) p = parent[p]
          if (p == top) print cpu[i]
        }
      }'
}

# Samples until the file $1 exists; writes "<samples> <crowded>" to $2.
sample_until() {
  local samples=0 crowded=0
  while [ ! -e "$1" ]; do
    local on
    on=$(running_threads)
    if [ -n "$on" ] && [ "$(echo "$on" | grep -c .)" -ge 2 ]; then
      samples=$((samples + 1))
      if [ "$(echo "$on" | sort | uniq -d | grep -c .)" -gt 0 ]; then crowded=$((crowded + 1)); fi
    fi
    sleep 0.2
  done
  echo "$samples $crowded" > "$2"
}

# A busy loop pinned to CPU $1, marked tarnvel-busy for the sampler.
start_busy_loop() {
  taskset -c "$1" perl -e '1 while 1' tarnvel-busy &
  busy_pids+=($!)
}
stop_busy_loops() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait "${busy_pids[@]}" 2> /dev/null || true
  busy_pids=()
}

# Records one run's figures under its label: status, wall, CPU, peak, and
# the crowded samples of its scene ("<samples> <crowded>", or empty).
row() {
  local dir=$1 label=$2
  echo "$label|$(cat "$dir/status.txt")|$(wall_seconds "$dir")|$(cpu_seconds "$dir")|$(measured "$dir" "Maximum resident set size")|$3" \
    >> "$work/rows.txt"
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

summary() {
  echo "run                        status  wall (s)  CPU (s)  peak (KB)  crowded / samples (all rounds)"
  cut -d'|' -f1 "$work/rows.txt" | awk '!seen[$0]++' | while read -r label; do
    local rows
    rows=$(grep -F "$label|" "$work/rows.txt")
    local field
    field() { echo "$rows" | cut -d'|' -f"$1"; }
    local crowded
    crowded=$(field 6 | awk 'NF == 2 { s += $1; c += $2 } END { if (s) print c " / " s }')
    printf '%-26s %-7s %-9.2f %-8.2f %-10s %s\n' "$label" "$(field 2 | sort -g | tail -1)" \
      "$(field 3 | median)" "$(field 4 | median)" "$(field 5 | median)" "$crowded"
  done
}

echo "tarnvel: $tarnvel"
echo "CPUs: $cpus, $rounds rounds"

for round in $(seq 1 "$rounds"); do
for scene in $scenes; do
  rm -rf "$work/$scene"* 2> /dev/null || true
  case $scene in
    lone)
      prepare "$work/lone" ""
      sample_until "$work/lone.gone" "$work/lone.samples" &
      sampler=$!
      run_in "$work/lone" ""
      touch "$work/lone.gone"; wait "$sampler"
      row "$work/lone" "lone" "$(cat "$work/lone.samples")"
      ;;
    users)
      if [ "$(id -u)" -ne 0 ]; then echo "users: skipped (needs root)"; continue; fi
      prepare "$work/users-root" ""
      prepare "$work/users-other" "$other_user"
      sample_until "$work/users.gone" "$work/users.samples" &
      sampler=$!
      run_in "$work/users-root" "" &
      first=$!
      run_in "$work/users-other" "$other_user" &
      second=$!
      wait "$first" "$second"
      touch "$work/users.gone"; wait "$sampler"
      row "$work/users-root" "users: root" "$(cat "$work/users.samples")"
      row "$work/users-other" "users: $other_user" ""
      ;;
    own)
      count=$(( $(taskset -c "$cpus" nproc) / 2 ))
      sample_until "$work/own.gone" "$work/own.samples" &
      sampler=$!
      runners=()
      for k in $(seq 1 "$count"); do
        prepare "$work/own$k" ""
        # One lock folder for all: the runs share the slots.
        rmdir "$work/own$k/locks"
      done
      mkdir -p -m 700 "$work/own-locks"
      for k in $(seq 1 "$count"); do
        ( TARNVEL_LOCKS_OF_RUN="$work/own-locks" run_in "$work/own$k" "" ) &
        runners+=($!)
      done
      wait "${runners[@]}"
      touch "$work/own.gone"; wait "$sampler"
      for k in $(seq 1 "$count"); do
        row "$work/own$k" "own: $count runs, run $k" "$([ "$k" = 1 ] && cat "$work/own.samples")"
      done
      ;;
    busy)
      lowest=$(echo "$cpus" | tr ',' '\n' | sed 's/-.*//' | head -1)
      second_cpu=$(taskset -c "$cpus" bash -c 'taskset -cp $$' | sed 's/.*: //' | tr ',' '\n' |
        awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }' | sed -n 2p)
      start_busy_loop "$lowest"
      start_busy_loop "$second_cpu"
      prepare "$work/busy" ""
      sample_until "$work/busy.gone" "$work/busy.samples" &
      sampler=$!
      run_in "$work/busy" ""
      touch "$work/busy.gone"; wait "$sampler"
      stop_busy_loops
      row "$work/busy" "busy loops on lowest CPUs" "$(cat "$work/busy.samples")"
      ;;
    later)
      prepare "$work/later" ""
      run_in "$work/later" "" &
      runner=$!
      on=""
      while [ "$(echo "$on" | grep -c .)" -lt 2 ] && kill -0 "$runner" 2> /dev/null; do
        sleep 0.1
        on=$(running_threads raxml | sort -u)
      done
      for cpu in $on; do start_busy_loop "$cpu"; done
      sample_until "$work/later.gone" "$work/later.samples" &
      sampler=$!
      wait "$runner"
      touch "$work/later.gone"; wait "$sampler"
      stop_busy_loops
      row "$work/later" "busy loops later" "$(cat "$work/later.samples")"
      ;;
    *) echo "unknown scene $scene" >&2; exit 2 ;;
  esac
done
done
summary
