#!/bin/sh
# Memory of a batch of large RAW files converted two at a time, with and without a memory budget
# that holds one of them, and whether both runs write the same bytes.
#   sh bench/memory_budget.bench.sh BIN_DIR [WIDTH HEIGHT]
# The default size is 96 MP; 20000 13400 is the 268 MP case.
set -eu
bin="$1"
width="${2:-12000}"
height="${3:-8000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v /usr/bin/time >/dev/null || { echo "memory_budget: /usr/bin/time missing, skipped"; exit 0; }

"$bin/pelmora-examples" --dng "$width" "$height" "$work/a.dng"
cp "$work/a.dng" "$work/b.dng"
mp=$(( width * height / 1000000 ))
# What the workers reserve for one such file: 16 bytes a pixel while a RAW file develops.
one_file=$(( width * height * 16 ))

run() { # label output-folder extra-options
    mkdir -p "$2"
    start=$(date +%s.%N)
    kb=$(/usr/bin/time -f %M "$bin/pelmora-cli" convert --jobs 2 --output "$2" $3 "$work/a.dng" "$work/b.dng" 2>&1 >/dev/null | tail -1)
    end=$(date +%s.%N)
    printf '%-28s peak %6d MiB  %6.1f s\n' "$1" $(( kb / 1024 )) "$(echo "$end - $start" | bc -l)"
}

echo "== two ${mp} MP DNG files, --jobs 2 =="
run "default budget" "$work/free" ""
run "budget of one file" "$work/held" "--memory-limit $one_file"
same=yes
for f in a_Pm.jpg b_Pm.jpg; do cmp -s "$work/free/$f" "$work/held/$f" || same=no; done
echo "same bytes with and without the budget: $same (target: yes)"
echo "target: with the budget of one file the peak stays near one file's need ($(( one_file / 1048576 )) MiB), not two"
