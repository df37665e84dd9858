/*
 * Checks printed text against the exact form of a run-time error report, leaving the address
 * digits free.
 */
#include "support/run_to_end.h"

#include <cstdio>

bool is_report(const std::string& text, int number, const std::string& end) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  const std::string start = head;
  // The 10 covers nine location characters and the full stop, so the substr calls below stay in
  // range.
  if (text.size() != start.size() + 10 + end.size() || text.compare(0, start.size(), start) != 0) return false;
  const std::string location = text.substr(start.size(), 9);
  for (int i = 0; i < 9; ++i) {
    const char c = location[i];
    if (i == 4 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return text.substr(start.size() + 9) == "." + end;
}
