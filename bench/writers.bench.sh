#!/bin/sh
# The JPEG and TIFF file writers on one 24 MP picture against the reference tools built on the
# same libraries. Targets: SaveToFileJpeg (RGB, 4:4:4, quality 100, progressive, optimised) at
# most 1.05 x cjpeg's wall time; LZW TIFF at most 1.0 x `tiffcp -c lzw:2`; uncompressed TIFF at
# least 80 % of a plain sequential write (dd) to the same folder; peak memory of a save at most
# 2.2 x the bitmap. Our saves include the fsync before the rename that replaces the target, so
# the reference writes are timed with a sync of their output as well (the figure without it is
# printed for information). Usage: $0 <bin dir>
bin="${1:?usage: $0 <bin dir>}"
b="$bin/pelmora_bench_writers"
[ -x "$b" ] || { echo "writers: $b not built"; exit 0; }
for tool in cjpeg tiffcp dd; do
    command -v $tool >/dev/null || { echo "writers: $tool not installed"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora_writers.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
# Wall seconds of a command; with "sync" first, the output file is synced before the clock stops.
timed() {
    s=$(now); "$@" >/dev/null 2>&1; e=$(now)
    echo "$s $e" | awk '{ printf "%.3f", $2 - $1 }'
}
timed_sync() {
    out="$1"; shift
    s=$(now); "$@" >/dev/null 2>&1; sync "$out"; e=$(now)
    echo "$s $e" | awk '{ printf "%.3f", $2 - $1 }'
}
ratio() { echo "$1 $2" | awk '{ printf "%.3f", $1 / $2 }'; }
verdict() { echo "$1 $2 $3" | awk '{ if (($3 == "le" && $1 <= $2) || ($3 == "ge" && $1 >= $2)) print "ok"; else print "MISSED" }'; }

"$b" --tool ppm "$work/in.ppm" >/dev/null
"$b" --tool none "$work/in.tif" >/dev/null
sync

jpeg=$("$b" --tool jpeg "$work/ours.jpg")
lzw=$("$b" --tool lzw "$work/ours_lzw.tif")
none=$("$b" --tool none "$work/ours_none.tif")
cj=$(timed_sync "$work/cjpeg.jpg" cjpeg -rgb -sample 1x1 -quality 100 -progressive -optimize -outfile "$work/cjpeg.jpg" "$work/in.ppm")
cj_nosync=$(timed cjpeg -rgb -sample 1x1 -quality 100 -progressive -optimize -outfile "$work/cjpeg2.jpg" "$work/in.ppm")
tc=$(timed_sync "$work/tiffcp.tif" tiffcp -c lzw:2 "$work/in.tif" "$work/tiffcp.tif")
tc_nosync=$(timed tiffcp -c lzw:2 "$work/in.tif" "$work/tiffcp2.tif")
dd_s=$(timed dd if="$work/in.tif" of="$work/dd.out" bs=1M conv=fsync)
size=$(stat -c %s "$work/ours_none.tif")
cj_mem=$(/usr/bin/time -f %M cjpeg -rgb -sample 1x1 -quality 100 -progressive -optimize -outfile "$work/cjpeg3.jpg" "$work/in.ppm" 2>&1 >/dev/null | tail -1)

printf "%-34s %10s %10s %8s  %s\n" "writer (6000 x 4000)" "ours s" "ref s" "ratio" "target"
r=$(ratio "$(field "$jpeg" seconds)" "$cj")
printf "%-34s %10s %10s %8s  %s\n" "JPEG vs cjpeg (+sync)" "$(field "$jpeg" seconds)" "$cj" "$r" "<= 1.05 $(verdict "$r" 1.05 le)"
printf "%-34s %10s %10s %8s  %s\n" "JPEG vs cjpeg (no sync)" "$(field "$jpeg" seconds)" "$cj_nosync" "$(ratio "$(field "$jpeg" seconds)" "$cj_nosync")" "information"
r=$(ratio "$(field "$lzw" seconds)" "$tc")
printf "%-34s %10s %10s %8s  %s\n" "LZW TIFF vs tiffcp (+sync)" "$(field "$lzw" seconds)" "$tc" "$r" "<= 1.00 $(verdict "$r" 1.0 le)"
printf "%-34s %10s %10s %8s  %s\n" "LZW TIFF vs tiffcp (no sync)" "$(field "$lzw" seconds)" "$tc_nosync" "$(ratio "$(field "$lzw" seconds)" "$tc_nosync")" "information"
r=$(ratio "$dd_s" "$(field "$none" seconds)")
printf "%-34s %10s %10s %8s  %s\n" "uncompressed TIFF speed vs dd" "$(field "$none" seconds)" "$dd_s" "$r" ">= 0.80 $(verdict "$r" 0.8 ge)"
echo "uncompressed file: $size bytes; LZW file $(stat -c %s "$work/ours_lzw.tif") vs tiffcp $(stat -c %s "$work/tiffcp.tif")"
for m in jpeg lzw none; do
    line=$(eval echo "\$$m")
    peak=$(field "$line" peak_mb); bmp=$(field "$line" bitmap_mb)
    r=$(ratio "$peak" "$bmp")
    printf "%-34s %10s %10s %8s  %s\n" "peak memory MB, $m save" "$peak" "$bmp" "$r" "<= 2.2 $(verdict "$r" 2.2 le)"
done
echo "cjpeg peak memory for the same settings: $(echo "$cj_mem" | awk '{ printf "%.1f", $1 / 1024 }') MB"
exit 0
