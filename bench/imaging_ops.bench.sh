#!/bin/sh
# Image operations against ImageMagick's nearest equivalents on a 24 MP picture in memory, and
# the grid's thumbnail of a 24 MP JPEG against a full decode. Targets: every operation at most
# 0.5 x ImageMagick's time; the thumbnail at most 1/4 of the full decode. Usage: $0 <bin dir>
bin="${1:?usage: $0 <bin dir>}"
[ -x "$bin/pelmora_bench_imaging" ] || { echo "imaging_ops: $bin/pelmora_bench_imaging not built"; exit 0; }
"$bin/pelmora_bench_imaging" --benchmark_format=csv 2>/dev/null | awk -F, '
    NR > 1 && $1 ~ /^"/ {
        gsub(/"/, "", $1); split($1, part, "/"); name = part[1] "/" part[2];
        time[name] = $3
    }
    END {
        printf "%-22s %12s %12s %8s  %s\n", "operation (24 MP)", "ours ms", "magick ms", "ratio", "target <= 0.50"
        n = split("rotate90 gray sharpen contrast tint gamma rotate30", ops, " ")
        for (i = 1; i <= n; ++i) {
            o = ops[i]; ours = time["ours/" o]; im = time["magick/" o]
            if (ours == "" || im == "") continue
            r = ours / im
            printf "%-22s %12.1f %12.1f %8.3f  %s\n", o, ours, im, r, (r <= 0.5 ? "ok" : "MISSED")
        }
        if (time["ours/autowhite"] != "")
            printf "%-22s %12.1f %12s %8s  %s\n", "autowhite", time["ours/autowhite"], "-", "-", "no equivalent"
        for (k = 0; k < 2; ++k) {
            s = (k == 0 ? "" : "_progressive")
            full = time["jpeg/full_decode" s]; th = time["jpeg/thumbnail160" s]
            if (full == "" || th == "") continue
            r = th / full
            printf "%-22s %12.1f %12.1f %8.3f  %s\n", "thumbnail vs decode" s, th, full, r, \
                (k == 0 ? (r <= 0.25 ? "ok (target <= 0.25)" : "MISSED (target <= 0.25)") : "for information")
        }
    }'
