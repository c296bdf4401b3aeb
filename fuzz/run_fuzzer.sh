#!/usr/bin/env bash
# Runs one fuzz target of the fuzz build with its options file, dictionary and model budget:
#   fuzz/run_fuzzer.sh TARGET [SECONDS [WORKERS]]      (default: 60 seconds, 1 worker)
# The working corpus is build/fuzz/campaign/TARGET/corpus (seeded from fuzz/corpus/TARGET);
# findings (crash-, timeout-, oom-, leak- files) go to build/fuzz/campaign/TARGET/findings/ and
# the log to build/fuzz/campaign/TARGET/log.txt, whose last lines give executions and coverage.
# Inputs worth keeping are merged back with: TARGET -merge=1 fuzz/corpus/TARGET CORPUS.
# SCENORA_FUZZ_BIN names another folder of fuzz binaries (default build/fuzz/fuzz);
# SCENORA_FUZZ_SEEDS adds folders of further seeds, read but not written (the shared corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run_fuzzer.sh TARGET [SECONDS [WORKERS]]}
seconds=${2:-60}
workers=${3:-1}
binary=${SCENORA_FUZZ_BIN:-build/fuzz/fuzz}/$target
[ -x "$binary" ] || { echo "no $binary: cmake --preset fuzz && cmake --build --preset fuzz" >&2; exit 2; }

# The common limits, unless the options file sets its own (libFuzzer takes the last one).
flags=(-timeout=2 -rss_limit_mb=1536)
if [ -f "fuzz/$target.options" ]; then
  while IFS='=' read -r key value; do
    key=$(echo "$key" | tr -d ' ')
    value=$(echo "$value" | tr -d ' ')
    [[ "$key" =~ ^[a-z_]+$ && -n "$value" ]] || continue
    [ "$key" = dict ] && value=fuzz/$value
    flags+=("-$key=$value")
  done < "fuzz/$target.options"
fi

work=build/fuzz/campaign/$target
mkdir -p "$work/corpus" "$work/findings"
cp -n fuzz/corpus/"$target"/* "$work/corpus/" 2>/dev/null || true
# The model budget stays under the resident-memory limit, so that only memory outside the
# budget's reach (or a budget that does not hold) becomes a finding.
export SCENORA_MEMORY_LIMIT=${SCENORA_MEMORY_LIMIT:-512}
"$binary" "${flags[@]}" -max_total_time="$seconds" -fork="$workers" -ignore_crashes=1 \
  -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1 -artifact_prefix="$work/findings/" \
  "$work/corpus" ${SCENORA_FUZZ_SEEDS:-} 2>&1 | tee "$work/log.txt" | grep -E '^#[0-9]+:|INFO: (fuzzed|exiting)|ERROR|SUMMARY' || true
echo "findings: $(ls "$work/findings" | wc -l) in $work/findings"
