#include "appfile/save_application.h"

#include "console/console.h"

void end_program(int status) {
  show_cursor();
  set_attr(15);
  set_foreground(15);
  console_exit(status);
}

void save_application() { end_program(0); }
