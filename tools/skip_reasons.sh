#!/usr/bin/env bash
# Lists the tests the last ctest run in BUILD_DIR skipped, each with the
# reason it gave: ctest itself shows a skip only as "Skipped".
#   tools/skip_reasons.sh BUILD_DIR
set -euo pipefail
log="${1:?usage: $0 BUILD_DIR}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, "Test: ") + 6); reason = ""; grab = 0; next }
  /^<end of output>$/ { grab = 0 }
  # GoogleTest: "file:line: Skipped", then the reason up to the trace or the verdict.
  /: Skipped$/ { grab = 1; next }
  grab && (/^Google Test trace:/ || /^\[  SKIPPED \]/) { grab = 0 }
  grab && NF { reason = reason (reason == "" ? "" : " ") $0 }
  /^Skip regular expression found/ || /^Test Skipped/ {
    if (!shown++) print "Skipped tests and why:"
    print "  " name ": " (reason == "" ? "(no reason given)" : reason)
  }
' "$log"
