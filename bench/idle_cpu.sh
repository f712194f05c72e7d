#!/bin/bash
# What a game left standing costs: the demonstration game under Xvfb, pinned to one core, its
# own CPU time (utime + stime of every thread, from /proc/PID/stat) over a span, as a share of
# one core, and how often its main thread woke (voluntary context switches). Other programs'
# load hardly inflates a process's own CPU time, so the figure holds on a shared machine.
#
#   bench/idle_cpu.sh [tavo binary] [runs] [seconds] [core]
#
# Defaults: build/release/tavo, 5 runs of 40 s on core 7 after 10 s to settle. The demo files
# come from the build's demo folder beside the binary; each run plays a fresh copy in a
# scratch data folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tavo="$(realpath "${1:-$here/build/release/tavo}")"
runs="${2:-5}" span="${3:-40}" core="${4:-7}" settle=10
demo="$(dirname "$tavo")/demo"
[ -x "$tavo" ] && [ -e "$demo/tavo_demo.gam" ] || {
  echo "needs $tavo and $demo/tavo_demo.gam (cmake --build build/release --target tavo tavo_demo)" >&2
  exit 1
}
hz=$(getconf CLK_TCK)
work="$(mktemp -d)"
xvfb="" game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# utime + stime, counted after the name's closing parenthesis: a thread's name may hold spaces.
ticks_of() { sed 's/.*) //' "$1" | awk '{print $12 + $13}'; }
cpu_ticks() { ticks_of "/proc/$1/stat"; }
main_ticks() { ticks_of "/proc/$1/task/$1/stat"; }
# Fails when the board thread is not there (the game did not start or has ended): its idle
# figure would read as perfect.
board_ticks() {
  local t
  for t in /proc/"$1"/task/*; do
    [ "$(cat "$t/comm" 2>/dev/null)" = "tavo board" ] && { ticks_of "$t/stat"; return; }
  done
  return 1
}
no_board() {
  echo "run $1: the game has no board thread (it did not start or has ended); its output:" >&2
  tail -n 20 "$work/run$1.log" >&2
  exit 1
}
main_wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status"; }

display=":$((200 + $$ % 500))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

total=0 both_total=0
for run in $(seq 1 "$runs"); do
  home="$work/home$run"
  mkdir -p "$home/TAVO"
  cp "$demo"/tavo_demo.* "$home/TAVO/"
  DISPLAY="$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$home" \
    HOME="$home" taskset -c "$core" "$tavo" "$home/TAVO/tavo_demo.gam" >"$work/run$run.log" 2>&1 &
  game=$!
  sleep "$settle"
  b0=$(board_ticks "$game") || no_board "$run"
  t0=$(cpu_ticks "$game") m0=$(main_ticks "$game") w0=$(main_wakeups "$game")
  sleep "$span"
  b1=$(board_ticks "$game") || no_board "$run"
  t1=$(cpu_ticks "$game") m1=$(main_ticks "$game") w1=$(main_wakeups "$game")
  kill "$game" && wait "$game" 2>/dev/null || true
  game=""
  share=$(echo "scale=3; 100 * ($t1 - $t0) / $hz / $span" | bc)
  both=$(echo "scale=3; 100 * ($m1 - $m0 + $b1 - $b0) / $hz / $span" | bc)
  total=$(echo "scale=3; $total + $share" | bc)
  both_total=$(echo "scale=3; $both_total + $both" | bc)
  printf 'run %d: %s %% of one core (main thread %s %%, board thread %s %%), main thread woke %s times/s\n' \
    "$run" "$share" "$(echo "scale=3; 100 * ($m1 - $m0) / $hz / $span" | bc)" \
    "$(echo "scale=3; 100 * ($b1 - $b0) / $hz / $span" | bc)" \
    "$(echo "scale=1; ($w1 - $w0) / $span" | bc)"
done
printf 'mean: %s %% of one core over %d runs of %d s; main and board threads %s %%\n' \
  "$(echo "scale=2; $total / $runs" | bc)" "$runs" "$span" "$(echo "scale=2; $both_total / $runs" | bc)"
