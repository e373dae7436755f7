# A one-node Slurm cluster in a folder of its own, for tests: munged, slurmctld and slurmd run as
# the calling user (root here) with their keys, state, sockets and logs in that folder, on ports
# chosen free, and end with slurm_one_node_stop. Source this file, then:
#   slurm_one_node_start DIR    # exports SLURM_CONF; sbatch, squeue, sinfo then use the cluster
#   slurm_one_node_stop         # ends the daemons (also on the caller's EXIT trap)

slurm_one_node_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

slurm_one_node_start() {
    local dir=$1
    mkdir -p "$dir/state" "$dir/spool" "$dir/log"
    SLURM_ONE_NODE_DIR=$(cd "$dir" && pwd)
    dir=$SLURM_ONE_NODE_DIR
    head -c 1024 /dev/urandom >"$dir/munge.key"
    chmod 600 "$dir/munge.key"
    # munged refuses to run as root unless forced; its socket lives in the folder, not in /run.
    /usr/sbin/munged --force --key-file="$dir/munge.key" --socket="$dir/munge.sock" \
        --pid-file="$dir/munged.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge.seed"
    local host cpus memory
    host=$(hostname -s)
    cpus=$(nproc)
    memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
    cat >"$dir/slurm.conf" <<CONF
ClusterName=onenode
SlurmctldHost=$host
SlurmctldPort=$(slurm_one_node_free_port)
SlurmdPort=$(slurm_one_node_free_port)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
AuthInfo=socket=$dir/munge.sock
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU_Memory
MpiDefault=none
SwitchType=switch/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
NodeName=$host CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=local Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
    echo 'CgroupPlugin=autodetect' >"$dir/cgroup.conf"
    export SLURM_CONF=$dir/slurm.conf
    /usr/sbin/slurmctld -i
    /usr/sbin/slurmd
    local i
    for i in $(seq 1 60); do
        sinfo -h -o '%T' 2>/dev/null | grep -q '^idle' && return 0
        sleep 0.5
    done
    echo "slurm-one-node: the node did not come up; logs in $dir/log" >&2
    return 1
}

slurm_one_node_stop() {
    local dir=${SLURM_ONE_NODE_DIR:-}
    [ -n "$dir" ] || return 0
    local daemon pid
    for daemon in slurmd slurmctld munged; do
        pid=$(cat "$dir/$daemon.pid" 2>/dev/null) || continue
        kill "$pid" 2>/dev/null || continue
        # Each takes a moment to write its state; wait for it (bounded) so the folder can go.
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    done
    SLURM_ONE_NODE_DIR=
}

# Waits until every task of array job $1 has left the queue (bounded by $2 seconds).
slurm_one_node_wait() {
    local job=$1 limit=${2:-600} waited=0
    while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do
        [ "$waited" -lt "$((limit * 2))" ] || { echo "slurm-one-node: job $job still queued after ${limit}s" >&2; return 1; }
        sleep 0.5
        waited=$((waited + 1))
    done
}
