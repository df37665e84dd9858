/*
 * Replaces the current process with a program, or quotes the same command for sh, putting the
 * emulator's words in front where they are needed. Both exec_program and shell_words_for ask
 * launcher_for, which gives PROGRAM_LAUNCHER only when the file's ELF header names the machine
 * this code was compiled for. A script or a binary for another machine therefore starts directly.
 */
#include "support/launch.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "support/program_launcher.h"

namespace {

#if defined(__x86_64__)
constexpr unsigned OWN_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned OWN_MACHINE = EM_AARCH64;
#elif defined(__arm__)
constexpr unsigned OWN_MACHINE = EM_ARM;
#elif defined(__i386__)
constexpr unsigned OWN_MACHINE = EM_386;
#else
constexpr unsigned OWN_MACHINE = EM_NONE;
#endif

// Whether `path` is an ELF file for the machine these tests are built for
// (e_machine sits at the same place in 32- and 64-bit headers).
bool built_for_own_machine(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Twenty bytes reach just past e_machine, which takes bytes 18 and 19; a shorter file counts as
  // not ours.
  unsigned char header[20] = {};
  const ssize_t n = ::read(fd, header, sizeof header);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, ELFMAG, SELFMAG) != 0) return false;
  const unsigned machine = header[EI_DATA] == ELFDATA2MSB ? (header[18] << 8 | header[19])
                                                           : (header[19] << 8 | header[18]);
  return machine == OWN_MACHINE;
}

}  // namespace

std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  // A quote can't stand inside single quotes, so it closes them, adds an escaped one and opens
  // them again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool tests_run_emulated() { return !PROGRAM_LAUNCHER.empty(); }

std::vector<std::string> launcher_for(const std::string& program) {
  if (PROGRAM_LAUNCHER.empty() || !built_for_own_machine(program)) return {};
  return PROGRAM_LAUNCHER;
}

void exec_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = launcher_for(program);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not change between here and the
  // exec.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The emulator is found on PATH, as CTest finds it.
  if (words.size() > args.size() + 1)
    ::execvp(argv[0], argv.data());
  else
    ::execv(argv[0], argv.data());
}

std::string shell_words_for(const std::string& program) {
  std::string command;
  for (const std::string& w : launcher_for(program)) command += shell_quoted(w) + " ";
  return command + shell_quoted(program);
}
