#!/bin/bash
# One shard of a list of files per task of a Slurm job array.
#
#   sbatch --array=1-N pelmora-array.sbatch LIST REPORTS [CONVERT-OPTIONS...]
#
#   LIST             the files, one per line or separated by NUL bytes, on shared storage
#   REPORTS          a folder for the tasks' JSON reports (shard-K.json)
#   CONVERT-OPTIONS  as for pelmora-cli convert, for example
#                    --output /nas/web --format webp --resize long:2048
#
# Task K of the array converts shard K of N (N = the number of tasks) with --if-exists skip
# first, so a task that failed or was pre-empted is simply submitted again. When all are done:
#
#   sbatch --dependency=afterany:JOBID --wrap "contrib/merge-reports REPORTS/shard-*.json > report.json"
#
# PELMORA_CLI names the program (default: pelmora-cli); the task's CPUs become --jobs.
#SBATCH --job-name=pelmora
#SBATCH --cpus-per-task=4
#SBATCH --output=pelmora-%A_%a.log
set -euo pipefail

if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=1-N $0 LIST REPORTS [CONVERT-OPTIONS...]" >&2
    exit 2
fi
list=$1
reports=$2
shift 2

first=${SLURM_ARRAY_TASK_MIN:-1}
count=${SLURM_ARRAY_TASK_COUNT:-$((SLURM_ARRAY_TASK_MAX - first + 1))}
shard=$((SLURM_ARRAY_TASK_ID - first + 1))
jobs=()
if [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then
    jobs=(--jobs "$SLURM_CPUS_PER_TASK")
fi

mkdir -p "$reports"
exec "${PELMORA_CLI:-pelmora-cli}" convert --if-exists skip "${jobs[@]}" \
    --files-from "$list" --shard "$shard/$count" --report "$reports/shard-$shard.json" "$@"
