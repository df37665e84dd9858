/*
 * Runs a save against a simulated console and hands back its exit status and final screen, either
 * in this process or in a forked child. The child sets itself up, runs the same in-process save,
 * and sends the whole result to the parent through a pipe. Set-up steps that fail leave their
 * reason in a string of the child's, which travels back inside that result. A seccomp filter can
 * also be installed there to make chosen system calls fail.
 */
#include "save_harness.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "appfile/save_application.h"
#include "console/console.h"
#include "data/screen_layout.h"
#include "support/sim_console.h"

namespace fs = std::filesystem;

// Returned by reference, so rules assigned through it hold for each later save in the same
// process.
RunRules& save_rules() {
  static RunRules rules = RunRules::terminal();
  return rules;
}

namespace {

std::string g_not_set_up;  // the child's, for its report

}  // namespace

bool cannot_set_up(const std::string& why, bool with_errno) {
  g_not_set_up = with_errno ? why + ": " + std::strerror(errno) : why;
  return false;
}

SaveResult run_save(const std::function<void()>& prepare) {
  SimConsole sim;
  hide_cursor();
  set_attr(PROMPT_DARK_ATTR);
  prepare();
  SaveResult result;
  try {
    // The save ends by throwing ProcessEnded; should it return instead, status keeps its initial
    // -1000.
    save_application(save_rules());
  } catch (const ProcessEnded& ended) {
    result.status = ended.status;
  }
  result.screen = sim.screen();
  return result;
}

SaveResult run_save_in_child(const std::function<bool()>& in_child,
                             const std::function<void()>& prepare,
                             const std::function<bool()>& after) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipe_fds[0]);
    SaveResult result;
    result.status = SKIPPED;
    // Stands when in_child returns false without going through cannot_set_up, as a bare failed
    // chmod does.
    g_not_set_up = "its set-up failed, saying nothing of why";
    if (in_child()) {
      result = run_save(prepare);
      if (after) result.check_passed = after();
    } else {
      // copy() adds no terminator: stopping one byte short keeps the array's last zero, so a
      // longer reason is cut to 239 characters.
      g_not_set_up.copy(result.not_set_up, sizeof result.not_set_up - 1);
    }
    // The struct crosses as raw bytes, so its members must hold their data themselves; a
    // std::string's pointer would mean nothing in the parent.
    const char* bytes = reinterpret_cast<const char*>(&result);
    std::size_t done = 0;
    while (done < sizeof result) {
      const ssize_t n = ::write(pipe_fds[1], bytes + done, sizeof result - done);
      if (n <= 0) ::_exit(99);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(result.status == SKIPPED ? 0 : result.status & 0xFF);
  }
  ::close(pipe_fds[1]);
  SaveResult result;
  char* bytes = reinterpret_cast<char*>(&result);
  std::size_t done = 0;
  // Read before waiting for the child: one blocked on a full pipe would never exit. End of file
  // comes only because the parent has closed its own write end.
  while (done < sizeof result) {
    const ssize_t n = ::read(pipe_fds[0], bytes + done, sizeof result - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(pipe_fds[0]);
  // An exit status keeps only eight bits, so both sides are masked: an unfinished save's -1000
  // leaves as 24, still matches, and is reported as -1000.
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  if (done != sizeof result) return SaveResult{};  // the child died before reporting
  // The status the child's process ended with must be the one the save gave.
  if (result.status != SKIPPED &&
      (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != (result.status & 0xFF)))
    result.status = -1000;
  return result;
}

namespace {

// The audit architecture of the calls this program makes: a filter checks it
// first, as a call's number means another call on another architecture.
#if defined(__x86_64__)
constexpr std::uint32_t OWN_AUDIT_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__) && !defined(__AARCH64EB__)
constexpr std::uint32_t OWN_AUDIT_ARCH = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && !defined(__ARMEB__)
constexpr std::uint32_t OWN_AUDIT_ARCH = AUDIT_ARCH_ARM;
#elif defined(__i386__)
constexpr std::uint32_t OWN_AUDIT_ARCH = AUDIT_ARCH_I386;
#else
constexpr std::uint32_t OWN_AUDIT_ARCH = 0;  // unknown here: no filter
#endif

}  // namespace

bool refuse_system_calls(std::initializer_list<long> numbers, int error) {
  if (OWN_AUDIT_ARCH == 0) return cannot_set_up("no seccomp audit architecture known for this machine", false);
  // A call of another architecture (x32, a 32-bit one) is refused outright;
  // then the call's number, and for each refused one a jump to the refusal.
  std::vector<sock_filter> filter{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OWN_AUDIT_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  const auto count = static_cast<unsigned char>(numbers.size());
  // Instructions to skip to reach the refusal at the end. With two numbers the first test jumps 2,
  // over the second test and the allow, and the second jumps 1. Jump offsets are eight bits wide,
  // which bounds the list at 255.
  unsigned char left = count;
  for (long nr : numbers)
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), left--, 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // Without this the kernel lets only a privileged process install a filter.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return cannot_set_up("prctl(PR_SET_NO_NEW_PRIVS)");
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return cannot_set_up("no seccomp filter can be set: prctl(PR_SET_SECCOMP)");
  return true;
}
