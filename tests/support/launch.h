// Starting the programs the build makes, from the tests. In a cross build
// the tests run under the target's emulator (CMAKE_CROSSCOMPILING_EMULATOR,
// a command such as qemu-aarch64-static); a program built for the target
// that they start is started through the same command, as no binfmt_misc
// registration is assumed. Anything else (sh, Xvfb, sleep) starts directly.
#pragma once

#include <string>
#include <vector>

// The words that go before `program` to start it: the emulator for an ELF
// program of the machine these tests were built for, when there is one;
// otherwise none.
std::vector<std::string> launcher_for(const std::string& program);

// Whether these tests run under an emulator, which a program built for the
// target can't exec itself without (a death test's re-exec, say).
bool tests_run_emulated();

// execv(program, {program, args...}) through its launcher: returns only
// when the exec failed.
void exec_program(const std::string& program, const std::vector<std::string>& args = {});

// `word` quoted for sh.
std::string shell_quoted(const std::string& word);

// `program` as the start of a shell command: its launcher's words and its
// path, each quoted for sh.
std::string shell_words_for(const std::string& program);
