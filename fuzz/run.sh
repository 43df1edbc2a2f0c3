#!/usr/bin/env bash
# `make fuzz`: builds the libFuzzer targets with clang in their own build folder, seeds their
# corpora and runs each for a bounded time, one after the other. A target that finds a crash,
# a leak, a timeout or runs out of memory leaves its input under <build>/crashes/<target>/ and
# makes the run fail; the others still run.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   which targets (default: all of them)
#   FUZZ_BUILD     build folder (default build/fuzz)
#   JOBS           compile jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build/fuzz}
targets=${FUZZ_TARGETS:-"fuzz_schema_bytes fuzz_pattern fuzz_lexical fuzz_deserialize fuzz_instance_reader fuzz_reader_vs_expat fuzz_validate"}
jobs=${JOBS:-$(nproc)}

runtime_dir=$(clang++ -print-runtime-dir 2>/dev/null || true)
if ! command -v clang++ >/dev/null || [ ! -f "$runtime_dir/libclang_rt.fuzzer-x86_64.a" ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    echo "installing clang and its fuzzer runtime"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-dev
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF -DVELMOR_PYTHON=OFF -DVELMOR_BENCH=OFF -DVELMOR_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
python3 fuzz/make_corpora.py "$build"

failed=""
for target in $targets; do
    mkdir -p "$build/crashes/$target" "$build/logs"
    options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$build/crashes/$target/")
    [ "$target" = fuzz_schema_bytes ] && options+=(-dict=fuzz/xsd.dict)
    [ "$target" = fuzz_reader_vs_expat ] && options+=(-dict=fuzz/xml.dict)
    echo "== $target, $seconds s"
    if "$build/$target" "${options[@]}" "$build/corpus/$target" >"$build/logs/$target.log" 2>&1; then
        grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$build/logs/$target.log" || true
    else
        failed="$failed $target"
        grep -E "ERROR|SUMMARY|Test unit written" "$build/logs/$target.log" || tail -20 "$build/logs/$target.log"
    fi
done

if [ -n "$failed" ]; then
    echo "fuzzing found faults in:$failed (inputs under $build/crashes/, logs under $build/logs/)"
    exit 1
fi
echo "no faults found; logs under $build/logs/"
