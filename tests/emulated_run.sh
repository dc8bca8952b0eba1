#!/usr/bin/env bash
# End-to-end checks of an engine built for another system, run through the command that hosts it
# (wine, qemu-aarch64 -L ..., or nothing for this machine's own build), against this machine's build:
#   tests/emulated_run.sh [--threads "1 4"] REFERENCE ENGINE [HOST COMMAND...]
# 1. The short bench gives the reference's node total.
# 2. A session through pipes (uci, isready, setoption, position, go depth, quit) prints what the
#    reference prints, but for the times and speeds in it.
# 3. For each thread count: during "go infinite" an "isready" is answered at once, the lines after
#    it wait for the search's end and run in order, and "stop" is answered promptly (the delay is
#    printed); then "quit" ends the program with status 0.
# Windows prints line ends as CR LF: the CR is dropped before anything is compared.
set -euo pipefail

threads="1"
if [[ ${1:-} == --threads ]]; then
  threads=$2
  shift 2
fi
if (($# < 2)); then
  echo "usage: $0 [--threads \"N ...\"] REFERENCE ENGINE [HOST COMMAND...]" >&2
  exit 2
fi
reference=$1
engine=$2
shift 2
host=("$@")
name=$(basename "$engine")

# A stopped search may take at most this long to print its move; far above the poll interval, even
# emulated, and far below "never".
StopLimitSeconds=5

fail() {
  echo "FAILED ($name): $*" >&2
  exit 1
}

# The node total of "bench 16 1 6".
short_bench() { "$@" bench 16 1 6 2>&1 >/dev/null | tr -d '\r' | sed -n 's/^Nodes searched *: //p'; }

# What a fixed session prints, less what depends on the clock: the fields time, nps and hashfull,
# and the lines a search prints only after a second or more (currmove, the nodes report).
session() {
  printf '%s\n' uci isready "setoption name Threads value 1" "position startpos moves e2e4 e7e5" \
    "go depth 9" isready "position fen 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1" "go depth 12" quit |
    "$@" 2>/dev/null | tr -d '\r' | grep -v -e '^info currmove' -e '^info nodes' |
    sed -E 's/ (time|nps|hashfull) [0-9]+//g'
}

expected=$(short_bench "$reference")
got=$(short_bench "${host[@]}" "$engine")
[[ -n $expected && $got == "$expected" ]] || fail "bench 16 1 6: ${got:-nothing}, the reference ${expected:-nothing}"
echo "$name: bench 16 1 6 = $got nodes, as the reference"

if ! diff <(session "$reference") <(session "${host[@]}" "$engine") >&2; then
  fail "the session differs from the reference's (above: < reference, > $name)"
fi
echo "$name: uci session through pipes as the reference's"

# The engine in the background, through two named pipes: lines are sent one by one and its replies
# read as they come.
fifos=$(mktemp -d)
pid=""
# A failed check leaves no engine behind.
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$fifos"' EXIT
mkfifo "$fifos/in" "$fifos/out"
send() { printf '%s\n' "$1" >&"$to"; }
# Reads replies until one matches the pattern, for at most `limit` seconds; the matching line is left
# in $reply.
await() {
  local pattern=$1 limit=$2
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    IFS= read -r -t $((deadline - SECONDS)) reply <&"$from" || break
    reply=${reply%$'\r'}
    transcript+="$reply"$'\n'
    [[ $reply =~ $pattern ]] && return 0
  done
  echo "$transcript" | tail -n 20 >&2
  fail "no reply matching '$pattern' within ${limit} s (last replies above)"
}

for n in $threads; do
  transcript=""
  "${host[@]}" "$engine" <"$fifos/in" >"$fifos/out" 2>/dev/null &
  pid=$!
  exec {to}>"$fifos/in" {from}<"$fifos/out"
  send uci
  await '^uciok$' 60  # the first start under wine makes its prefix
  send "setoption name Threads value $n"
  send "position startpos"
  send "go infinite"
  await '^info depth 6$' 60
  send isready
  await '^(readyok|bestmove)' 10
  [[ $reply == readyok ]] || fail "\"isready\" during the search got '$reply'"
  # Kept for after the search, in their order.
  send "position startpos moves e2e4"
  send d
  stopSent=${EPOCHREALTIME/./}
  send stop
  await '^bestmove ' "$StopLimitSeconds"
  delayMs=$(((${EPOCHREALTIME/./} - stopSent) / 1000))
  await '^Fen is: ' 10
  [[ $reply == "Fen is: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -" ]] ||
    fail "the lines sent during the search did not run after it, in order: '$reply'"
  send quit
  for ((tenths = 0; tenths < 300; tenths++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "still running 30 s after \"quit\""
  status=0
  wait "$pid" || status=$?
  pid=""
  exec {to}>&- {from}<&-
  ((status == 0)) || fail "\"quit\" ended the program with status $status"
  echo "$name: Threads $n: isready answered during go infinite, stop answered in ${delayMs} ms, quit with status 0"
done
