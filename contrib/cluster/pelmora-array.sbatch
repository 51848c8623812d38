#!/bin/bash
# One shard of a list of files per task of a Slurm job array: task K converts shard K of SHARDS.
#
#   sbatch --array=1-SHARDS [--cpus-per-task=C] [--mem=M] pelmora-array.sbatch \
#       SHARDS LIST REPORTS [CONVERT-OPTIONS...]
#
#   SHARDS           how many shards the job has; the same on every submission, so that a task
#                    submitted again alone (sbatch --array=7 ... SHARDS ...) converts shard 7 of
#                    SHARDS again and writes its own report
#   LIST             the files, one per line or separated by NUL bytes, on shared storage
#   REPORTS          a folder for the tasks' JSON reports (shard-K.json, and shard-K.jsonl while a
#                    task runs)
#   CONVERT-OPTIONS  as for pelmora-cli convert, for example
#                    --output /nas/web --base /nas/shoot --format webp --resize long:2048
#
# --if-exists skip comes first, so a task that failed or was pre-empted is simply submitted
# again. The task converts as many files at once as it has CPUs (SLURM_CPUS_PER_TASK, else the
# CPUs Slurm gave it on its node) and lets the pictures take three quarters of the memory Slurm
# gave it (SLURM_MEM_PER_NODE or SLURM_MEM_PER_CPU); --jobs and --memory-limit among the options
# win. When all tasks are done:
#
#   sbatch --dependency=afterany:JOBID --wrap \
#       "merge-reports --output report.json \$(seq -f 'REPORTS/shard-%g.json' SHARDS)"
#
# PELMORA_CLI names the program (default: pelmora-cli).
#SBATCH --job-name=pelmora
#SBATCH --output=pelmora-%A_%a.log
set -euo pipefail

usage() {
    echo "usage: sbatch --array=1-SHARDS $0 SHARDS LIST REPORTS [CONVERT-OPTIONS...]" >&2
    echo "$0: $1" >&2
    exit 2
}

[ $# -ge 3 ] || usage "SHARDS, LIST and REPORTS are needed"
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || usage "not a task of a job array (no SLURM_ARRAY_TASK_ID)"
shards=$1
list=$2
reports=$3
shift 3
[[ $shards =~ ^[1-9][0-9]*$ ]] || usage "SHARDS must be a number of shards, not '$shards'"
shard=$SLURM_ARRAY_TASK_ID
((shard >= 1 && shard <= shards)) || usage "task $shard is not a shard of 1-$shards"

defaults=()
cpus=${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-}}
if [ -n "$cpus" ]; then
    defaults+=(--jobs "$cpus")
fi
memory=${SLURM_MEM_PER_NODE:-}
if [ -z "$memory" ] && [ -n "${SLURM_MEM_PER_CPU:-}" ]; then
    memory=$((SLURM_MEM_PER_CPU * ${cpus:-1}))
fi
if [ -n "$memory" ] && [ "$memory" -gt 0 ]; then
    defaults+=(--memory-limit "$((memory * 3 / 4))M")
fi

mkdir -p "$reports"
exec "${PELMORA_CLI:-pelmora-cli}" convert --if-exists skip "${defaults[@]}" \
    --files-from "$list" --shard "$shard/$shards" --report "$reports/shard-$shard.json" "$@"
