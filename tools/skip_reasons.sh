#!/usr/bin/env bash
# Lists the tests the last ctest run in BUILD_DIR skipped, each with the
# reason it gave: ctest itself shows a skip only as "Skipped". Reads the
# JUnit report that run wrote (ctest --output-junit BUILD_DIR/Testing/junit.xml),
# not LastTest.log, which any later ctest in the same folder (a test listing
# the suite, say) writes anew.
#   tools/skip_reasons.sh BUILD_DIR
set -euo pipefail
report="${1:?usage: $0 BUILD_DIR}/Testing/junit.xml"
[ -f "$report" ] || exit 0
awk '
  function unxml(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /<testcase name="/ {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    name = unxml(name); reason = ""; grab = 0; skipped = 0
  }
  # GoogleTest: "file:line: Skipped", then the reason up to the trace or the verdict.
  /: Skipped$/ { grab = 1; next }
  grab && (/Google Test trace:/ || /\[  SKIPPED \]/) { grab = 0 }
  grab && NF { line = $0; sub(/^[ \t]+/, "", line); reason = reason (reason == "" ? "" : " ") unxml(line) }
  /\[  SKIPPED \] / { skipped = 1 }
  /<\/testcase>/ && skipped {
    if (!shown++) print "Skipped tests and why:"
    print "  " name ": " (reason == "" ? "(no reason given)" : reason)
    skipped = 0
  }
' "$report"
