#!/bin/sh
# Batch conversion speed: pelmora-cli convert against the RAW tools Debian ships, on generated
# 24 MP and 6 MP DNG files, all measured side by side in this one run.
#   sh bench/batch_convert.bench.sh BIN_DIR [FILES_PER_SET]
# Prints seconds per file, files per minute and the ratios the targets are stated in.
set -eu
bin="$1"
count="${2:-4}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out1" "$work/out2" "$work/out3" "$work/out4" "$work/out5"

now() { date +%s.%N; }
# seconds per file of a command run once over the whole set
per_file() { start=$(now); eval "$1" >/dev/null 2>&1 || echo "failed: $1" >&2; end=$(now); echo "($end - $start) / $count" | bc -l; }
fmt() { printf '%.2f' "$1"; }

for size in "6000 4000 24MP" "3000 2000 6MP"; do
    set -- $size
    dir="$work/$3"; mkdir -p "$dir"
    i=0; while [ $i -lt "$count" ]; do "$bin/pelmora-examples" --dng "$1" "$2" "$dir/img$i.dng"; i=$((i+1)); done
    files="$dir/img*.dng"
    echo "== $3 DNG ($1 x $2), $count files =="

    one=$(per_file "'$bin/pelmora-cli' convert --jobs 1 --output '$work/out1' $files")
    two=$(per_file "'$bin/pelmora-cli' convert --jobs 2 --output '$work/out2' $files")
    tifu=$(per_file "'$bin/pelmora-cli' convert --jobs 1 --format tif --output '$work/out3' $files")
    tifl=$(per_file "'$bin/pelmora-cli' convert --jobs 1 --format tif --tiff-compression LZW --output '$work/out4' $files")
    decode=$(per_file "for f in $files; do dcraw_emu -q 0 -w -o 1 -Z \"\$f.ppm\" \"\$f\"; done")
    encode=$(per_file "for f in $files; do cjpeg -quality 100 -sample 1x1 -progressive -optimize -outfile \"\$f.jpg\" \"\$f.ppm\"; done")
    floor=$(echo "$decode + $encode" | bc -l)
    emu=$(per_file "for f in $files; do dcraw_emu -q 0 -w -o 1 -Z - \"\$f\" | cjpeg -quality 100 -sample 1x1 -progressive -optimize > \"\$f.emu.jpg\"; done")
    emu2=$(per_file "ls $files | xargs -P 2 -I{} sh -c 'dcraw_emu -q 0 -w -o 1 -Z - {} | cjpeg -quality 100 -sample 1x1 -progressive -optimize > {}.emu2.jpg'")
    echo "pelmora JPEG q100, 1 worker   $(fmt "$one") s/file  $(fmt "$(echo "60 / $one" | bc -l)") files/min"
    echo "pelmora JPEG q100, 2 workers  $(fmt "$two") s/file  $(fmt "$(echo "60 / $two" | bc -l)") files/min"
    echo "pelmora TIFF uncompressed     $(fmt "$tifu") s/file"
    echo "pelmora TIFF LZW              $(fmt "$tifl") s/file"
    echo "floor: LibRaw decode $(fmt "$decode") s + cjpeg $(fmt "$encode") s = $(fmt "$floor") s/file"
    echo "dcraw_emu | cjpeg             $(fmt "$emu") s/file; two at a time $(fmt "$emu2") s/file"
    if command -v dcraw >/dev/null; then
        dc=$(per_file "for f in $files; do dcraw -w -q 0 -c \"\$f\" | cjpeg -quality 100 -sample 1x1 -progressive -optimize > \"\$f.dc.jpg\"; done")
        echo "dcraw | cjpeg                 $(fmt "$dc") s/file"
    fi
    for peer in darktable-cli rawtherapee-cli; do
        command -v $peer >/dev/null || echo "$peer: not installed, skipped"
    done
    echo "ratio 1-worker / floor        $(fmt "$(echo "$one / $floor" | bc -l)")  (target <= 1.10)"
    echo "speed-up 2 workers            $(fmt "$(echo "$one / $two" | bc -l)")  (target >= 1.8)"
    echo "vs dcraw_emu|cjpeg x2         $(fmt "$(echo "$emu2 / $two" | bc -l)")  (target >= 1.0)"
    if command -v /usr/bin/time >/dev/null; then
        kb=$(/usr/bin/time -f %M "$bin/pelmora-cli" convert --jobs 1 --output "$work/out5" "$dir/img0.dng" 2>&1 >/dev/null | tail -1)
        echo "peak memory, 1 worker         $kb KiB (developed image $(( $1 * $2 * 3 / 1024 )) KiB; target <= 4x)"
    fi
done
