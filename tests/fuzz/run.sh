#!/usr/bin/env bash
# Runs the fuzz harnesses of a build made with -DVELTRANE_FUZZ=ON, each for the given seconds, a few at
# a time, from a fresh copy of its checked-in seed corpus (tests/fuzz/corpus/NAME), with the protocol
# dictionary. Fails when any harness finds a crash, a hang or a failed check, and names the inputs that
# show it (in BUILD/fuzz-run/NAME/), with the end of the harness's log.
#
#   tests/fuzz/run.sh BUILD SECONDS [JOBS] [NAME...]
#
# JOBS harnesses run at once (default 2); NAME picks harnesses (default all of them). The corpus each
# run grows stays in BUILD/fuzz-run/NAME/corpus until the next run.
set -euo pipefail

if (($# < 2)); then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
build=$(realpath "$1")
seconds=$2
jobs=${3:-2}
shift $(($# < 3 ? 2 : 3))
here=$(realpath "$(dirname "$0")")
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  harnesses=(fen uci_move san position go setoption bench book session)
fi

# One harness: its output in log, what it finds in crash-*, timeout-*, oom-* beside it.
run_one() {
  local name=$1
  local program="${build}/tests/fuzz/${name}_fuzz"
  local dir="${build}/fuzz-run/${name}"
  rm -rf "${dir}"
  mkdir -p "${dir}/corpus"
  cp "${here}/corpus/${name}/"* "${dir}/corpus/"
  # A hang of 10 s is a finding; so is a leak, which the sanitizer reports at the end.
  "${program}" -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="${here}/uci.dict" -artifact_prefix="${dir}/" "${dir}/corpus" >"${dir}/log" 2>&1
}
export -f run_one
export build seconds here

for name in "${harnesses[@]}"; do
  [[ -x "${build}/tests/fuzz/${name}_fuzz" ]] || { echo "no harness ${name} in ${build}/tests/fuzz" >&2; exit 2; }
done
status=0
printf '%s\n' "${harnesses[@]}" | xargs -P "${jobs}" -I{} bash -c 'run_one {}' || status=$?

failed=0
for name in "${harnesses[@]}"; do
  dir="${build}/fuzz-run/${name}"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${dir}/log")
  cov=$(grep -o 'cov: [0-9]*' "${dir}/log" | tail -n 1 || true)
  findings=$(find "${dir}" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \))
  if [[ -n "${findings}" || -z "${runs}" ]]; then
    failed=1
    echo "=== ${name}: FOUND A FAULT (${runs:-no} runs, ${cov})"
    echo "${findings}"
    tail -n 30 "${dir}/log"
  else
    echo "=== ${name}: ${runs} runs, ${cov}, nothing found"
  fi
done
((failed == 0 && status == 0))
