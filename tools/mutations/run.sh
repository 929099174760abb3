#!/usr/bin/env bash
# Mutation run: does the whole Release suite notice plausible wrong changes?
#
# Each NN-name.patch beside this script is one small wrong change to the plug-in's code (a slip
# such as an off-by-one, a wrong constant, a lost reset or listener, an inverted condition). For
# each patch, one at a time: apply it, rebuild Release incrementally, run every ctest case
# (stopping at the first failure), record whether it was caught and by which test, and take the
# patch back out. A failure only in a timing-based script test (jalv_audio, standalone_window)
# runs the suite again before it counts. Not part of CI: about a minute a patch on 8 cores. The
# tree must be clean and already built.
#
# Four are kept although no test can catch them, as equivalent changes (the same behaviour):
# 46 (the walk fails at the end of the bytes anyway), 56 (preparation clears those filters again
# before any block), 58 (the ramp length is applied by prepare either way), 60 (Boost only ever
# holds whole numbers). Every other patch must be caught.
#
#   tools/mutations/run.sh [BUILD_DIR] [PATCH...]    (default: build/, every patch here)
#
# Prints one line a patch and writes them to BUILD_DIR/mutations.tsv (each one's ctest output in
# BUILD_DIR/mutations/):
#   patch <TAB> caught|MISSED|not-applied|not-built <TAB> first failing test
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tools/mutations"
build=$(realpath "${1:-$root/build}")
shift || true
patches=("$@")
[ ${#patches[@]} -gt 0 ] || patches=("$here"/*.patch)
results="$build/mutations.tsv"
: > "$results"
timingBased='^(jalv_audio|standalone_window)$'

suite() { # prints the failing tests, one a line
    ctest --test-dir "$build" --no-tests=error -j8 --timeout 600 --stop-on-failure > "$build/mutation-ctest.log" 2>&1
    # "  12 - NAME (Failed)"; a parameterised case's NAME goes on with its parameter's bytes.
    sed -En 's/^[[:space:]]*[0-9]+ - (.*) \([^()]*\)$/\1/p' "$build/mutation-ctest.log" | sed 's/ object <.*//'
}

caught=0 total=0
for patch in "${patches[@]}"; do
    name=$(basename "$patch" .patch)
    if ! patch -s --no-backup-if-mismatch -p1 -d "$root" --dry-run < "$patch" > /dev/null 2>&1; then
        printf '%s\tnot-applied\t\n' "$name" | tee -a "$results"
        continue
    fi
    patch -s --no-backup-if-mismatch -p1 -d "$root" < "$patch"
    if ! cmake --build "$build" -j8 > "$build/mutation-build.log" 2>&1; then
        outcome=not-built failing=""
    else
        failing=$(suite)
        if [ -n "$failing" ] && ! grep -qvE "$timingBased" <<< "$failing"; then
            failing=$(suite) # only a timing-based test failed: once more
        fi
        outcome=$([ -n "$failing" ] && echo caught || echo MISSED)
        total=$((total + 1))
        [ -n "$failing" ] && caught=$((caught + 1))
    fi
    mkdir -p "$build/mutations" && cp "$build/mutation-ctest.log" "$build/mutations/$name.log" 2> /dev/null
    patch -s --no-backup-if-mismatch -R -p1 -d "$root" < "$patch"
    printf '%s\t%s\t%s\n' "$name" "$outcome" "$(head -n1 <<< "$failing")" | tee -a "$results"
done

cmake --build "$build" -j8 > "$build/mutation-build.log" 2>&1 # the tree as it was
echo "caught $caught of $total built mutations"
