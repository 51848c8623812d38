#!/bin/sh
# The converter's targets in one interleaved run (bench/targets.sh: every ratio beside the peer
# pipeline and its floor), then every benchmark program of the build and the per-issue scripts
# beside this file.
#   sh bench/run_all.sh BIN_DIR [--targets-only] [--baseline BASELINE_BIN_DIR]
bin="${1:?usage: $0 BIN_DIR [--targets-only] [--baseline BASELINE_BIN_DIR]}"
shift
only_targets=no
baseline=
while [ $# -gt 0 ]; do
    case "$1" in
    --targets-only) only_targets=yes ;;
    --baseline) baseline="$2"; shift ;;
    esac
    shift
done
here="$(dirname "$0")"
sh "$here/targets.sh" "$bin" $baseline
[ "$only_targets" = yes ] && exit 0
for b in "$bin"/pelmora_bench_*; do
    [ -x "$b" ] && "$b"
done
for s in "$here"/*.bench.sh; do
    [ -f "$s" ] && sh "$s" "$bin"
done
exit 0
