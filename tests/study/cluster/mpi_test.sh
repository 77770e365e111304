#!/bin/sh
# dravo-study as an MPI job on this machine: 1, 2 and 4 ranks write byte for byte what one process
# writes (the JSON's speed object aside), for spin- and jackpot-limited studies over several
# settings, on either generator; bad input is reported once; a rank killed mid-job ends the job
# with a failure and leaves no result file and no temporary file; and a fatal failure on any rank
# ends every rank with the status one process would give and the failing rank's message, leaving
# every file as it was. Exit status 77 (skipped) without mpirun.
#
# Usage: mpi_test.sh DRAVO_STUDY DRAVO_STUDY_FAULTS
set -u
study=$(readlink -f "$1")
faulty=$(readlink -f "$2")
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
    # No thread starts on rank 0, its dispenser's neither: every rank takes a fixed share.
    DRAVO_STUDY_FAULT=ThreadStart $mpi -x DRAVO_STUDY_FAULT -np $ranks "$faulty" "$@" >job.txt 2>>job.err ||
      fail "$ranks ranks, no thread on rank 0: $*"
    cmp -s one.txt job.txt || fail "$ranks ranks, no thread on rank 0: the text differs ($*)"
    cmp -s one.csv job.csv || fail "$ranks ranks: --runs differs ($*)"
    cmp -s one.html job.html || fail "$ranks ranks: --report differs ($*)"
    [ "$(unspeeded one.json)" = "$(unspeeded job.json)" ] || fail "$ranks ranks: the JSON differs ($*)"
    grep -q "\"ranks\": $ranks" job.json || fail "$ranks ranks: speed does not give the ranks"
  done
done

# A map of whole periods: one process plays them a batch of settings at a time, a job a setting
# at a time; the same bytes either way.
set -- --period --odds 391,394,399 --factor 7,10 --threads 2
"$study" "$@" --format json --report one.html >one.json || fail "one process: $*"
for ranks in 1 2 4; do
  $mpi -np $ranks "$study" "$@" --format json --report job.html >job.json 2>job.err ||
    { fail "$ranks ranks: $*"; cat job.err; }
  cmp -s one.html job.html || fail "$ranks ranks: --report differs ($*)"
  [ "$(unspeeded one.json)" = "$(unspeeded job.json)" ] || fail "$ranks ranks: the JSON differs ($*)"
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
# A fatal failure on one rank: no memory for any thread's runs, or for a study's run figures, or
# (rank 0) for the results' texts, or a write that fails. The others learn of it at the next step;
# every rank ends, each with status 1, and a job that hangs is ended by the timeout (124).
cat >each-rank.sh <<'EOF'
"$@"
status=$?
echo "rank $OMPI_COMM_WORLD_RANK: $status" >>statuses
exit $status
EOF
for fault in "RunMemory 0" "RunMemory 1" "FiguresMemory 0" "FiguresMemory 2" "ReportMemory 0" "none 0"; do
  set -- $fault
  rm -rf outputs statuses && mkdir outputs && echo old >outputs/out.txt
  output=outputs/out.txt
  message="dravo-study: rank $2: out of memory"
  if [ "$1" = none ]; then
    output=/dev/full
    message="dravo-study: rank 0: cannot write '/dev/full': No space left on device"
  fi
  # mpirun would end the other ranks as soon as one has ended with a failure, before they said how;
  # told not to, it ends with status 0 for the job and each rank's status is in the file.
  OMPI_MCA_orte_abort_on_non_zero_status=0 DRAVO_STUDY_FAULT=$1 DRAVO_STUDY_FAULT_RANK=$2 \
    timeout 300 $mpi -x DRAVO_STUDY_FAULT -x DRAVO_STUDY_FAULT_RANK \
    -np 3 sh each-rank.sh "$faulty" --seeds 0-3999 --odds 352,391 --spins 20000 --threads 2 --progress never \
    --output $output --runs outputs/runs.csv --report outputs/page.html >out 2>err
  status=$?
  [ $status -ne 124 ] || fail "$fault: the job hung"
  [ "$(sort statuses)" = "$(printf 'rank 0: 1\nrank 1: 1\nrank 2: 1')" ] || { fail "$fault: the ranks' statuses"; cat statuses; }
  { [ "$(grep -c '^dravo-study:' err)" -eq 1 ] && grep -qxF "$message" err; } || { fail "$fault: the message"; cat err; }
  { [ "$(ls -A outputs)" = out.txt ] && [ "$(cat outputs/out.txt)" = old ]; } || { fail "$fault: files changed"; ls -la outputs; }
done
exit $failed
