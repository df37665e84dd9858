#!/bin/sh
# with_inherited_descriptors.sh LAST TEST PROGRAM...
# Runs the one GoogleTest TEST of PROGRAM (with the emulator's words before
# it in a cross build) with descriptors 3 to LAST open (on /dev/null), as a
# board may leave them to the door it starts. Fails if TEST fails, or if the
# filter finds no such test.
last=$1 test=$2
shift 2
n=3
while [ "$n" -le "$last" ]; do
  eval "exec $n</dev/null"
  n=$((n + 1))
done
out=$("$@" --gtest_brief=1 --gtest_filter="$test" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit "$status"
case "$out" in
  *'[  PASSED  ] 1 test.'*) ;;
  *) echo "$test did not run"; exit 1 ;;
esac
