#include <cstdio>

#include "app/command_line.h"
#include "app/program_flow.h"
#include "appfile/save_application.h"
#include "door/door.h"
#include "music/music.h"
#include "window/window_backend.h"

int main(int argc, char** argv) {
  const CommandLine command = parse_command_line(argc, argv);
  switch (command.mode) {
    case RunMode::Help:
      std::fputs(usage(argv[0]).c_str(), stdout);
      return 0;
    case RunMode::Version:
      std::puts("ZARVFORM " ZARV_VERSION);
      return 0;
    case RunMode::Bad:
      std::fprintf(stderr, "ZARVFORM: %s\n%s", command.error.c_str(), usage(argv[0]).c_str());
      return 2;
    case RunMode::Terminal: run_program();
    case RunMode::Window:
      if (!window_start()) return 1;  // said why
      save_showing_folder();
      run_program();
    case RunMode::Door: break;
  }
  const DoorStarted door = door_start(command.door);
  switch (door.start) {
    case DoorStart::Failed: return DOOR_FAILED_STATUS;
    case DoorStart::LocalTerminal: break;
    case DoorStart::Attached:
      // Nothing of ours sounds on the board's machine.
      music_without_device();
      break;
  }
  BoardCaller caller;
  if (door.drop) caller = {door.drop->node, door.drop->alias, door.drop->real_name};
  save_for_door(caller);
  door_on_hang_up([] { door_log("hung up before Esc, nothing saved"); });
  run_program();
}
