# Sourced by the checks that run the built program and a desktop as
# processes: a scratch folder in $work and the processes in pids, all ended
# and removed when the check exits; fail ends the check with a message.
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
