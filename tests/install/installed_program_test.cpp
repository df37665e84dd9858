// The installed program as a user starts it: from a folder of their own,
// far from the build tree. Run by installed_program_check.cmake after an
// install into a scratch prefix (plain or stripped), with ZARV_PROGRAM the
// program to start and ZARV_MUSIC_MODULE the module it should play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/launch.h"
#include "support/pty_terminal.h"
#include "support/run_to_end.h"
#include "support/scratch_dir.h"

namespace {

constexpr int RATE = 44100;
constexpr int FRAME_BYTES = 4;  // 16-bit stereo

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

long file_size(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

// The level of a 16-bit stereo file's frames [from, to), in dBFS.
double level_db(const std::string& bytes, long from, long to) {
  double sum = 0;
  long n = 0;
  for (long f = from; f < to && (f + 1) * FRAME_BYTES <= static_cast<long>(bytes.size()); ++f) {
    const auto lo = static_cast<unsigned char>(bytes[f * FRAME_BYTES]);
    const auto hi = static_cast<unsigned char>(bytes[f * FRAME_BYTES + 1]);
    const auto s = static_cast<std::int16_t>(lo | hi << 8);
    sum += static_cast<double>(s) * s;
    ++n;
  }
  return n && sum > 0 ? 10 * std::log10(sum / n / (32768.0 * 32768.0)) : -200;
}

// The user's own folder: nothing of the program's in it.
struct UserRun {
  std::string dir = make_run_directory(false);
  std::string sound = dir + "/sound.raw";
  std::string errors = dir + "/stderr.txt";
  PtyTerminal term;

  void start(const std::string& program) {
    PtyOptions options;
    options.cwd = dir;
    options.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound};
    options.stderr_path = errors;
    term.start(program, options);
  }
};

TEST(InstalledProgram, FileEndsInTheModule) {
  const std::string program = read_bytes(setting("ZARV_PROGRAM"));
  const std::string module = read_bytes(setting("ZARV_MUSIC_MODULE"));
  ASSERT_FALSE(module.empty());
  ASSERT_GT(program.size(), module.size());
  EXPECT_EQ(program.substr(program.size() - module.size()), module);
}

TEST(InstalledProgram, FromAnotherFolderPlaysItsMusicAndEscWritesTheFileThere) {
  UserRun run;
  run.start(setting("ZARV_PROGRAM"));
  ASSERT_TRUE(run.term.wait_for([&] { return run.term.cell(13, 9).text == "·"; })) << run.term.row_text(1);
  ASSERT_TRUE(run.term.wait_for([&] { return file_size(run.sound) > 2L * RATE * FRAME_BYTES; }, 10000))
      << "two seconds of music reach the driver";
  // Handle, date of birth, city, country, Boardname.
  run.term.send("Embers\r" "120570\r" "Rotterdam\r" "Netherlands\r" "Dark Star BBS\r");
  run.term.pump(200);
  const long esc_frame = file_size(run.sound) / FRAME_BYTES;
  run.term.send("\x1b");
  ASSERT_EQ(run.term.wait_exit(), 0) << run.term.row_text(24);
  // Music, not the silence a module refused by the guard (or missing) gives.
  EXPECT_GT(level_db(read_bytes(run.sound), esc_frame - RATE, esc_frame), -40.0);
  const std::string saved = read_bytes(run.dir + "/Dark_Sta.DIS");
  EXPECT_NE(saved.find("Dark Star BBS"), std::string::npos) << "the .DIS in the folder it was started from";
  EXPECT_EQ(read_bytes(run.errors), "");
}

TEST(InstalledProgram, HelpNamesTheManualPage) {
  const std::string command = shell_words_for(setting("ZARV_PROGRAM")) + " --help";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string help;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) help.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(help.find("man zarvform"), std::string::npos) << help;
  EXPECT_TRUE(help.starts_with("Usage: zarvform [")) << "named as it was started:\n" << help;
}

TEST(InstalledProgram, VersionSaysItAndEndsWithZero) {
  const std::string command = shell_words_for(setting("ZARV_PROGRAM")) + " --version";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buffer[512];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) said.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(said.starts_with("ZARVFORM ")) << said;
}

// Before the install: the program built for the prefix, its file not there.
TEST(InstalledProgram, WithoutItsInstalledFileTheRuntimeErrorReport) {
  UserRun run;
  run.start(setting("ZARV_PROGRAM"));
  EXPECT_EQ(run.term.wait_exit(), 2);
  EXPECT_TRUE(is_report(run.term.row_text(1), 2, std::string(80 - 31, ' '))) << run.term.row_text(1);
  EXPECT_EQ(file_size(run.sound), -1) << "the music never started";
}

}  // namespace
