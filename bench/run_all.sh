#!/bin/sh
# Runs every benchmark program of the build; the per-issue scripts beside this file print ratios.
bin="$1"
for b in "$bin"/pelmora_bench_*; do
    [ -x "$b" ] && "$b"
done
for s in "$(dirname "$0")"/*.bench.sh; do
    [ -f "$s" ] && sh "$s" "$bin"
done
exit 0
