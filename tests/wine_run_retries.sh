#!/usr/bin/env bash
# cmake/wine-run where the address layout cannot be fixed: a start that fails with Wine's "failed
# to map the shared user data" is retried, at most twice, each retry reported; every other failure
# is passed on at once. A setarch that always fails and a wine64 that fails its first starts as
# Wine does stand in for the real ones.
#
#   wine_run_retries.sh WINE_RUN
set -euo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/setarch"
cat >"$work/bin/wine64" <<'WINE'
#!/bin/sh
# The first $FAILS starts end as a layout collision does; the next one runs and exits with $STATUS.
n=$(($(cat "$COUNT" 2>/dev/null || echo 0) + 1))
echo "$n" >"$COUNT"
if [ "$n" -le "$FAILS" ]; then
    echo "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2
    exit 1
fi
echo "ran $*"
exit "$STATUS"
WINE
chmod +x "$work/bin/setarch" "$work/bin/wine64"

failed=0
# collided starts, the program's status, then the expected status, starts and reported retries
check() {
    local name=$1 fails=$2 status=$3 want_status=$4 want_starts=$5 want_retries=$6
    rm -f "$work/count" "$work/retries"
    local got_status=0
    PATH="$work/bin:$PATH" COUNT="$work/count" FAILS=$fails STATUS=$status \
        SCENEAPI_WINE_RETRY_LOG="$work/retries" "$wine_run" program.exe an-argument \
        >"$work/out" 2>"$work/err" || got_status=$?
    local starts retries reported
    starts=$(cat "$work/count")
    retries=0
    [ ! -f "$work/retries" ] || retries=$(wc -l <"$work/retries")
    reported=$(grep -c '^wine-run: retry' "$work/err" || true)
    if [ "$got_status" != "$want_status" ] || [ "$starts" != "$want_starts" ] ||
        [ "$retries" != "$want_retries" ] || [ "$reported" != "$want_retries" ]; then
        echo "FAIL $name: status $got_status (want $want_status), starts $starts (want $want_starts)," \
            "retries logged $retries and reported $reported (want $want_retries)"
        failed=1
    else
        echo "ok   $name"
    fi
    if [ "$got_status" = 0 ] && ! grep -qx 'ran program.exe an-argument' "$work/out"; then
        echo "FAIL $name: the program's output is missing"
        failed=1
    fi
}
check "a clean start runs once" 0 0 0 1 0
check "two collided starts are retried" 2 0 0 3 2
check "a third collision is the result" 3 0 1 3 2
check "the program's own failure is not retried" 0 3 3 1 0
check "nor one with the collision's status" 0 1 1 1 0
exit "$failed"
