#!/bin/sh
# The speed and memory targets of the converter beside the fastest complete pipeline Debian
# ships (dcraw_emu | cjpeg, dcraw_emu -T + tiffcp, exiv2 -pa) and its floor (LibRaw's decode
# alone, cjpeg alone), all measured in one interleaved run: every round runs each contender once,
# in turn, so that a busy moment of the machine hits all of them; the table shows medians.
#   sh bench/targets.sh BIN_DIR [BASELINE_BIN_DIR]
# With a baseline (the previous release's programs), the bench set is also converted by it and
# the outputs compared byte for byte. ROUNDS (default 5) sets the number of rounds.
set -eu
bin="${1:?usage: $0 BIN_DIR [BASELINE_BIN_DIR]}"
baseline="${2:-}"
rounds="${ROUNDS:-5}"
cli="$bin/pelmora-cli"
for tool in dcraw_emu cjpeg tiffcp; do
    command -v $tool >/dev/null || { echo "targets: $tool is not installed"; exit 0; }
done
[ -x "$cli" ] || { echo "targets: $cli not built"; exit 0; }
[ -x /usr/bin/time ] || { echo "targets: GNU time (/usr/bin/time) is not installed"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora_targets.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- the bench set: one 24 MP DNG, eight 6 MP DNGs ----
"$bin/pelmora-examples" --dng 6000 4000 "$work/big.dng"
mkdir -p "$work/batch"
i=0
while [ $i -lt 8 ]; do
    "$bin/pelmora-examples" --dng 3000 2000 "$work/batch/img$i.dng"
    i=$((i + 1))
done
batch_files="$work/batch/img*.dng"
dcraw_emu -w -q 0 -Z "$work/big.ppm" "$work/big.dng" 2>/dev/null
sync

# ---- measuring ----
# Runs a shell command once under GNU time; appends "wall cpu maxrss_kb" to the file $1. The
# output folder starts empty every time, so that no run finds (or skips for) an earlier output.
measure() {
    log="$1"
    shift
    rm -rf "$work/o"
    mkdir "$work/o"
    out=$(/usr/bin/time -f "TIMES %e %U %S %M %x" sh -c "$*" 2>&1 >/dev/null | grep '^TIMES' | tail -1)
    echo "$out" | awk '{ printf "%.3f %.3f %d\n", $2, $3 + $4, $5 }' >>"$work/$log.times"
    # A failed command's time means nothing: it is listed under the table.
    echo "$out" | awk -v name="$log" -v cmd="$*" '$6 != 0 { print name " (exit " $6 "): " cmd }' \
        >>"$work/failures"
}
# Median of column $2 of the file of $1.
median() {
    sort -n -k"$2" "$work/$1.times" | awk -v c="$2" '{ v[NR] = $c } END {
        if (NR == 0) { print "nan"; exit }
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
wall() { median "$1" 1; }
cpu() { median "$1" 2; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", ($2 > 0 ? $1 / $2 : 0) }'; }
verdict() { echo "$1 $2 $3" | awk '{ print ((($3 == "le" && $1 <= $2) || ($3 == "ge" && $1 >= $2)) ? "met" : "MISSED") }'; }

peer_rgb="cjpeg -quality 100 -sample 1x1 -progressive -optimize -rgb"
peer_ycc="cjpeg -quality 100 -sample 1x1 -progressive -optimize"
# The YCbCr choice of the JPEG writer, where this build has it.
colour_choice=no
"$cli" convert --help 2>&1 | grep -q -- '--jpeg-colour' && colour_choice=yes
cp "$work/big.dng" "$work/big2.dng"

# 5. metadata, one process per file: the shared camera corpus, or the bench set's own files
shared="${PELMORA_SHARED:-$(dirname "$0")/../../shared}"
if [ -d "$shared/corpus/exif/files" ]; then
    info_files=$(ls -d "$shared"/corpus/exif/files/* | tr "\n" " ")
else
    mkdir -p "$work/info"
    "$cli" convert --jobs 1 --output "$work/info" "$work/big.dng" >/dev/null
    "$cli" convert --jobs 1 --format tif --output "$work/info" "$work/big.dng" >/dev/null
    info_files="$work/big.dng $work/info/big_Pm.jpg $work/info/big_Pm.tif"
fi
info_count=$(echo "$info_files" | wc -w)
have_exiv2=no
command -v exiv2 >/dev/null && have_exiv2=yes

round=0
while [ $round -lt "$rounds" ]; do
    round=$((round + 1))
    echo "round $round of $rounds ..." >&2
    # 1. one 24 MP file, the program's default JPEG; 3. its peak memory comes from the same runs
    measure one_ours "'$cli' convert --jobs 1 --output '$work/o' '$work/big.dng'"
    measure one_peer_rgb "dcraw_emu -w -q 0 -Z - '$work/big.dng' | $peer_rgb > '$work/o/peer_rgb.jpg'"
    measure one_peer_ycc "dcraw_emu -w -q 0 -Z - '$work/big.dng' | $peer_ycc > '$work/o/peer_ycc.jpg'"
    measure floor_decode "dcraw_emu -w -q 0 -Z - '$work/big.dng' > /dev/null"
    measure floor_cjpeg "$peer_rgb '$work/big.ppm' > '$work/o/floor.jpg'"
    # 3. two 24 MP files, two workers: the peak per worker
    measure mem_ours_two "'$cli' convert --jobs 2 --output '$work/o' '$work/big.dng' '$work/big2.dng'"
    # 2. eight 6 MP files, two at a time
    measure batch_ours "'$cli' convert --jobs 2 --output '$work/o' $batch_files"
    measure batch_peer_rgb "ls $batch_files | xargs -P 2 -I{} sh -c 'dcraw_emu -w -q 0 -Z - {} | $peer_rgb > {}.rgb.jpg'"
    if [ $colour_choice = yes ]; then
        measure batch_ours_444 "'$cli' convert --jobs 2 --jpeg-colour 444 --output '$work/o' $batch_files"
    fi
    measure batch_peer_ycc "ls $batch_files | xargs -P 2 -I{} sh -c 'dcraw_emu -w -q 0 -Z - {} | $peer_ycc > {}.ycc.jpg'"
    # 4. TIFF: Deflate (ZIP, like for like: no predictor), ZIP2 (predictor 2, in strips), LZW
    # and none
    measure zip_ours "'$cli' convert --jobs 1 --format tif --tiff-compression ZIP --output '$work/o' '$work/big.dng'"
    measure zip_peer "dcraw_emu -w -q 0 -T -Z '$work/o/peer.tif' '$work/big.dng' && tiffcp -c zip '$work/o/peer.tif' '$work/o/peer_zip.tif'"
    measure zip2_ours "'$cli' convert --jobs 1 --format tif --tiff-compression ZIP2 --output '$work/o' '$work/big.dng'"
    measure zip2_peer "dcraw_emu -w -q 0 -T -Z '$work/o/peer.tif' '$work/big.dng' && tiffcp -c zip:2 '$work/o/peer.tif' '$work/o/peer_zip2.tif'"
    measure lzw_ours "'$cli' convert --jobs 1 --format tif --tiff-compression LZW --output '$work/o' '$work/big.dng'"
    measure lzw_peer "dcraw_emu -w -q 0 -T -Z '$work/o/peer.tif' '$work/big.dng' && tiffcp -c lzw:2 '$work/o/peer.tif' '$work/o/peer_lzw.tif'"
    measure none_ours "'$cli' convert --jobs 1 --format tif --output '$work/o' '$work/big.dng'"
    measure none_peer "dcraw_emu -w -q 0 -T -Z '$work/o/peer.tif' '$work/big.dng'"
    # 5. info, one process per file
    if [ $have_exiv2 = yes ]; then
        measure info_ours "for f in $info_files; do '$cli' info --json \"\$f\"; done"
        measure info_peer "for f in $info_files; do exiv2 -pa \"\$f\"; done"
    fi
done
rss() { median "$1" 3 | awk '{ printf "%.0f", $1 / 1024 }'; }

# The sizes of the Deflate outputs (the same every round), in MB.
mkdir -p "$work/sizes"
"$cli" convert --jobs 1 --format tif --tiff-compression ZIP --output "$work/sizes" "$work/big.dng" >/dev/null 2>&1
mv "$work/sizes/big_Pm.tif" "$work/sizes/zip.tif"
"$cli" convert --jobs 1 --format tif --tiff-compression ZIP2 --output "$work/sizes" "$work/big.dng" >/dev/null 2>&1
mv "$work/sizes/big_Pm.tif" "$work/sizes/zip2.tif"
dcraw_emu -w -q 0 -T -Z "$work/sizes/peer.tif" "$work/big.dng" 2>/dev/null
tiffcp -c zip "$work/sizes/peer.tif" "$work/sizes/peer_zip.tif"
tiffcp -c zip:2 "$work/sizes/peer.tif" "$work/sizes/peer_zip2.tif"
mb() { stat -c %s "$work/sizes/$1" | awk '{ printf "%.1f", $1 / 1048576 }'; }

# ---- the table ----
load=$(awk '{ print $1 }' /proc/loadavg)
cpu_model=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
echo
echo "Pelmora targets: $(date -u '+%Y-%m-%d %H:%M UTC'), $cpu_model, $(nproc) cores, load $load at the end, medians of $rounds rounds"
echo
printf '| %-44s | %9s | %9s | %-28s | %7s | %7s | %-6s |\n' target ours peer "floor / peer named" ratio goal result
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "----------------------------------------------" "-----------" "-----------" "------------------------------" "---------" "---------" "--------"
row() { # name ours peer floor ratio goal dir
    printf '| %-44s | %9s | %9s | %-28s | %7s | %7s | %-6s |\n' "$1" "$2" "$3" "$4" "$5" "$6 $7" "$(verdict "$5" "$6" "$7")"
}
info_row() { printf '| %-44s | %9s | %9s | %-28s | %7s | %7s | %-6s |\n' "$1" "$2" "$3" "$4" "$5" "" "info"; }
s() { printf '%.2f s' "$1"; }

f_dec=$(wall floor_decode)
f_enc=$(wall floor_cjpeg)
row "1. 24 MP DNG -> JPEG RGB, wall" "$(s "$(wall one_ours)")" "$(s "$(wall one_peer_rgb)")" \
    "decode $(printf %.2f "$f_dec") + cjpeg $(printf %.2f "$f_enc") s" \
    "$(ratio "$(wall one_ours)" "$(wall one_peer_rgb)")" 0.65 le
info_row "   same, CPU (user + system)" "$(s "$(cpu one_ours)")" "$(s "$(cpu one_peer_rgb)")" \
    "cpu $(printf %.2f "$(cpu floor_decode)") + $(printf %.2f "$(cpu floor_cjpeg)") s" \
    "$(ratio "$(cpu one_ours)" "$(cpu one_peer_rgb)")"
info_row "   against the YCbCr peer, wall" "$(s "$(wall one_ours)")" "$(s "$(wall one_peer_ycc)")" \
    "cjpeg without -rgb" "$(ratio "$(wall one_ours)" "$(wall one_peer_ycc)")"
row "2. 8 x 6 MP, --jobs 2, throughput" "$(s "$(wall batch_ours)")" "$(s "$(wall batch_peer_rgb)")" \
    "peer two at a time, -rgb" "$(ratio "$(wall batch_peer_rgb)" "$(wall batch_ours)")" 1.15 ge
if [ $colour_choice = yes ]; then
    row "   --jpeg-colour 444 against YCbCr peer" "$(s "$(wall batch_ours_444)")" "$(s "$(wall batch_peer_ycc)")" \
        "peer two at a time, YCbCr" "$(ratio "$(wall batch_peer_ycc)" "$(wall batch_ours_444)")" 1.0 ge
else
    info_row "   R,G,B against the YCbCr peer" "$(s "$(wall batch_ours)")" "$(s "$(wall batch_peer_ycc)")" \
        "no YCbCr choice in this build" "$(ratio "$(wall batch_peer_ycc)" "$(wall batch_ours)")"
fi
peer_mem=$(rss floor_decode)
enc_mem=$(rss floor_cjpeg)
[ "$enc_mem" -gt "$peer_mem" ] && peer_mem=$enc_mem
row "3. peak memory, 24 MP -> JPEG (MB)" "$(rss one_ours)" "$peer_mem" \
    "dcraw_emu $(rss floor_decode), cjpeg $(rss floor_cjpeg)" \
    "$(ratio "$(rss one_ours)" "$peer_mem")" 1.0 le
two=$(rss mem_ours_two)
info_row "   --jobs 2 on two files, per worker (MB)" "$((two / 2))" "$(rss one_ours)" \
    "one worker" "$(ratio "$((two / 2))" "$(rss one_ours)")"
row "4. 24 MP -> TIFF Deflate (ZIP), wall" "$(s "$(wall zip_ours)")" "$(s "$(wall zip_peer)")" \
    "dcraw_emu -T + tiffcp zip" "$(ratio "$(wall zip_ours)" "$(wall zip_peer)")" 1.0 le
info_row "   same, size (MB)" "$(mb zip.tif)" "$(mb peer_zip.tif)" "tiffcp zip" \
    "$(ratio "$(mb zip.tif)" "$(mb peer_zip.tif)")"
row "   24 MP -> TIFF ZIP2 (predictor 2), wall" "$(s "$(wall zip2_ours)")" "$(s "$(wall zip2_peer)")" \
    "dcraw_emu -T + tiffcp zip:2" "$(ratio "$(wall zip2_ours)" "$(wall zip2_peer)")" 1.0 le
row "   same, size (MB)" "$(mb zip2.tif)" "$(mb peer_zip2.tif)" "tiffcp zip:2" \
    "$(ratio "$(mb zip2.tif)" "$(mb peer_zip2.tif)")" 1.0 le
info_row "   24 MP -> TIFF LZW, wall" "$(s "$(wall lzw_ours)")" "$(s "$(wall lzw_peer)")" \
    "dcraw_emu -T + tiffcp lzw:2" "$(ratio "$(wall lzw_ours)" "$(wall lzw_peer)")"
info_row "   24 MP -> TIFF uncompressed, wall" "$(s "$(wall none_ours)")" "$(s "$(wall none_peer)")" \
    "dcraw_emu -T" "$(ratio "$(wall none_ours)" "$(wall none_peer)")"
if [ -f "$work/info_ours.times" ]; then
    per_ours=$(echo "$(wall info_ours) $info_count" | awk '{ printf "%.1f ms", 1000 * $1 / $2 }')
    per_peer=$(echo "$(wall info_peer) $info_count" | awk '{ printf "%.1f ms", 1000 * $1 / $2 }')
    row "5. info per file, one process each" "$per_ours" "$per_peer" "exiv2 -pa, $info_count files" \
        "$(ratio "$(wall info_ours)" "$(wall info_peer)")" 1.0 le
    info_row "   same, CPU (user + system) per file" \
        "$(echo "$(cpu info_ours) $info_count" | awk '{ printf "%.1f ms", 1000 * $1 / $2 }')" \
        "$(echo "$(cpu info_peer) $info_count" | awk '{ printf "%.1f ms", 1000 * $1 / $2 }')" \
        "exiv2 -pa" "$(ratio "$(cpu info_ours)" "$(cpu info_peer)")"
fi

if [ -s "$work/failures" ]; then
    echo
    echo "FAILED commands (their figures above are not valid):"
    sort -u "$work/failures"
fi

# ---- the bench set's outputs against the previous release ----
if [ -n "$baseline" ]; then
    echo
    mkdir -p "$work/new" "$work/old"
    status=same
    for args in "--jobs 1" "--jobs 1 --format tif" "--jobs 1 --format tif --tiff-compression LZW" \
        "--jobs 1 --format tif --tiff-compression ZIP"; do
        rm -f "$work"/new/* "$work"/old/*
        "$cli" convert $args --output "$work/new" "$work/big.dng" $batch_files >/dev/null 2>&1
        "$baseline/pelmora-cli" convert $args --output "$work/old" "$work/big.dng" $batch_files >/dev/null 2>&1
        for f in "$work"/old/*; do
            if ! cmp -s "$f" "$work/new/$(basename "$f")"; then
                echo "differs from the previous release ($args): $(basename "$f")"
                status=different
            fi
        done
    done
    echo "bench set outputs against $baseline (JPEG, TIFF, TIFF LZW, TIFF ZIP): $status"
fi
exit 0
