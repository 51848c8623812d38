#!/bin/sh
# Reading the metadata of a file, whole process per file: `pelmora-cli info --json` over the
# shared EXIF corpus against `exiv2 -pa` and `exiftool -fast` on the same files in the same run.
# Target: at most 1.0 x exiv2's time per file. Usage: $0 <bin dir>
bin="${1:?usage: $0 <bin dir>}"
cli="$bin/pelmora-cli"
[ -x "$cli" ] || { echo "exif_info: $cli not built"; exit 0; }
shared="${PELMORA_SHARED:-$(dirname "$0")/../../shared}"
files="$shared/corpus/exif/files"
[ -d "$files" ] || { echo "exif_info: shared corpus not found, skipped"; exit 0; }
rounds="${EXIF_BENCH_ROUNDS:-5}"

now() { date +%s.%N; }
# Seconds per file of one tool: every file, `rounds` times, one process each.
per_file() {
    n=0
    s=$(now)
    r=0
    while [ $r -lt "$rounds" ]; do
        for f in "$files"/*; do
            "$@" "$f" >/dev/null 2>&1
            n=$((n + 1))
        done
        r=$((r + 1))
    done
    e=$(now)
    echo "$s $e $n" | awk '{ printf "%.6f", ($2 - $1) / $3 }'
}

ours=$(per_file "$cli" info --json)
report="pelmora-cli info --json: $(echo "$ours" | awk '{ printf "%.2f ms", $1 * 1000 }') per file"
status=ok
if command -v exiv2 >/dev/null; then
    exiv2=$(per_file exiv2 -pa)
    ratio=$(echo "$ours $exiv2" | awk '{ printf "%.3f", $1 / $2 }')
    status=$(echo "$ratio" | awk '{ print ($1 <= 1.0) ? "ok" : "MISSED" }')
    report="$report; exiv2 -pa: $(echo "$exiv2" | awk '{ printf "%.2f ms", $1 * 1000 }'); ratio $ratio (target <= 1.0): $status"
else
    report="$report; exiv2 not installed"
fi
if command -v exiftool >/dev/null; then
    et=$(per_file exiftool -fast)
    report="$report; exiftool -fast: $(echo "$et" | awk '{ printf "%.2f ms", $1 * 1000 }')"
fi
echo "exif_info: $report"
exit 0
