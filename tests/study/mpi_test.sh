#!/bin/sh
# dravo-study as an MPI job on this machine: 1, 2 and 4 ranks write byte for byte what one process
# writes (the JSON's speed object aside), for spin- and jackpot-limited studies over several
# settings, on either generator; bad input is reported once; and a rank killed mid-job ends the
# job with a failure and leaves no result file and no temporary file. Exit status 77 (skipped)
# without mpirun.
#
# Usage: mpi_test.sh DRAVO_STUDY
set -u
study=$(readlink -f "$1")
command -v mpirun >/dev/null || { echo "skipped: mpirun is not installed"; exit 77; }
mpi="mpirun --oversubscribe"
[ "$(id -u)" -eq 0 ] && mpi="$mpi --allow-run-as-root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
# The JSON without its speed object, the last member of the document.
unspeeded() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); d.pop("speed"); print(json.dumps(d, sort_keys=True))' "$1"; }

# A factor of 0 never wins in the raised mode, which only a spin limit can end. The ideal
# generator's runs are shared among the ranks as the machine's are.
for limit in "--factor 0,7,391 --spins 30000" "--factor 3,7,391 --jackpots 150" \
  "--factor 0,7 --spins 20000 --generator ideal"; do
  set -- --seeds 0-599,65000-65535 --odds 4,352,391 $limit --threads 2
  "$study" "$@" --format json --runs one.csv --report one.html >one.json || fail "one process: $*"
  "$study" "$@" >one.txt || fail "one process, text: $*"
  for ranks in 1 2 4; do
    $mpi -np $ranks "$study" "$@" --format json --runs job.csv --report job.html >job.json 2>job.err ||
      { fail "$ranks ranks: $*"; cat job.err; }
    $mpi -np $ranks "$study" "$@" >job.txt 2>>job.err || fail "$ranks ranks, text: $*"
    cmp -s one.txt job.txt || fail "$ranks ranks: the text differs ($*)"
    cmp -s one.csv job.csv || fail "$ranks ranks: --runs differs ($*)"
    cmp -s one.html job.html || fail "$ranks ranks: --report differs ($*)"
    [ "$(unspeeded one.json)" = "$(unspeeded job.json)" ] || fail "$ranks ranks: the JSON differs ($*)"
    grep -q "\"ranks\": $ranks" job.json || fail "$ranks ranks: speed does not give the ranks"
  done
done

# Bad input: every rank finds it, rank 0 alone says so, and the job fails with its status.
$mpi -np 3 "$study" --odds 3 >out 2>err
status=$?
[ $status -eq 2 ] || fail "bad input: status $status"
[ "$(grep -c "^dravo-study: --odds" err)" -eq 1 ] || { fail "bad input is not reported once"; cat err; }
[ -s out ] && fail "bad input: something on standard output"

# A rank killed mid-job: the job fails, and no result file or temporary file is left.
mkdir killed
$mpi -np 2 "$study" --seeds 0-65535 --spins 4294967296 --threads 1 --progress never \
  --output killed/out.txt --runs killed/runs.csv >/dev/null 2>kill.err &
job=$!
victim=""
for attempt in $(seq 100); do
  # mpirun starts the ranks on this machine as its own children.
  for pid in $(pgrep -P $job -x dravo-study); do
    tr '\0' '\n' <"/proc/$pid/environ" | grep -qx 'OMPI_COMM_WORLD_RANK=1' && victim=$pid
  done
  [ -n "$victim" ] && break
  sleep 0.1
done
if [ -z "$victim" ]; then
  fail "rank 1 of the job was not found"
  kill $job
else
  sleep 0.5
  kill -9 "$victim"
fi
wait $job
status=$?
[ $status -ne 0 ] || fail "a killed rank: the job ended with status 0"
grep -q "rank 1" kill.err || { fail "a killed rank: no message names rank 1"; cat kill.err; }
[ -z "$(ls -A killed)" ] || { fail "a killed rank: files were left"; ls -la killed; }
exit $failed
