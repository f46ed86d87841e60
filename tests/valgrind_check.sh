#!/usr/bin/env bash
# Memcheck over one run per mode of each program: no error, no leak, and no
# file descriptor left open at exit beyond the three standard ones.
set -u
klimp=$1 klimp32=$2 sample=$3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
check() {
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
    --show-leak-kinds=all --track-fds=yes --log-file="$log" "$@" >/dev/null 2>&1
  if [ $? -eq 99 ]; then
    echo "valgrind reported errors: $*"; cat "$log"; failed=1; return
  fi
  # Descriptors the test runner handed down are not the program's.
  if awk '/Open (file descriptor|AF_)/ { getline; if ($0 !~ /inherited from parent/) bad = 1 } END { exit !bad }' "$log"; then
    echo "file descriptors left open: $*"; cat "$log"; failed=1
  fi
}
for mode in "" /C /A /M; do
  check "$klimp32" "$sample" $mode
  check "$klimp" "$sample" $mode /W7 /K
done
check "$klimp32" "$sample" /S4 /E20 /B
check "$klimp32" /nonexistent
echo "valgrind: $((4 * 2 + 2)) runs checked"
exit $failed
