#include <cstdio>
#include <optional>

#include "app/command_line.h"
#include "app/program_flow.h"
#include "console/run_rules.h"
#include "door/door.h"
#include "music/music.h"
#include "window/window_backend.h"

namespace {

// A run started as the command line asks: its rules, or the status to end
// with when it can't start (said why).
struct StartedRun {
  std::optional<RunRules> rules;
  int status = 0;
};

StartedRun start_door(const DoorRequest& request) {
  const DoorStarted door = door_start(request);
  switch (door.start) {
    case DoorStart::Failed: return {std::nullopt, DOOR_FAILED_STATUS};
    case DoorStart::LocalTerminal: break;
    case DoorStart::Attached:
      // Nothing of ours sounds on the board's machine.
      music_without_device();
      break;
  }
  BoardCaller caller;
  if (door.drop) caller = {door.drop->node, door.drop->alias, door.drop->real_name};
  return {RunRules::door(caller)};
}

StartedRun start_run(const CommandLine& command) {
  switch (command.mode) {
    case RunMode::Terminal: return {RunRules::terminal()};
    case RunMode::Window:
      if (!window_start()) return {std::nullopt, 1};
      return {RunRules::window()};
    case RunMode::Door: return start_door(command.door);
    case RunMode::Help:
    case RunMode::Version:
    case RunMode::Bad: break;
  }
  return {std::nullopt, 2};
}

}  // namespace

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
    case RunMode::Terminal:
    case RunMode::Window:
    case RunMode::Door: break;
  }
  // The rules live as long as the run, which never returns.
  static const StartedRun run = start_run(command);
  if (!run.rules) return run.status;
  run_program(*run.rules);
}
