// The application file's bytes.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "appfile/application_file.h"
#include "appfile/text_file.h"
#include "console/console.h"
#include "console/signal_exit.h"
#include "support/half_written_file.h"
#include "support/scratch_dir.h"

namespace {

using Fields = std::array<ShortString, FIELD_COUNT>;

Fields make_fields(const std::array<std::string, FIELD_COUNT>& texts) {
  Fields fields;
  for (int i = 0; i < FIELD_COUNT; ++i) fields[i].assign(texts[i]);
  return fields;
}

std::string written_file(const Fields& fields) {
  ScratchDir dir;
  TextFile file;
  EXPECT_TRUE(text_file_create(file, "out.DIS"));
  write_application_file(file, fields);
  EXPECT_TRUE(text_file_close(file));
  return read_bytes("out.DIS");
}

// The file cut at its CR LFs; fails when anything follows the last one or a
// line holds a lone CR or LF.
std::vector<std::string> file_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "bytes after the last CR LF: " << bytes.substr(start);
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string date_line_of(const std::string& day, const std::string& month, const std::string& year) {
  const std::vector<std::string> lines =
      file_lines(written_file(make_fields({"", day, month, year, "", "", "B"})));
  return lines.size() == 22 ? lines[11] : "";
}

TEST(ApplicationFile, FullFormGivesTheExpectedFileOf1264Bytes) {
  const Fields fields = make_fields({
      "Embers Of The Night", "12", "05", "70", "Rotterdam South Harbr",
      "The Kingdom Of The Netherlands!!", "Dark Star BBS - Node One Of Tw",
      "+31-20-555-0123-4567-8901-23", "USR Courier HST Dual 16800 bps",
      "About Forty Calls A Day Or So!", "Zarvo, Fairlight, Razor 1911 +",
      "And Some Local Groups Too. Ok.",
  });
  for (int n = 1; n <= FIELD_COUNT; ++n)
    ASSERT_EQ(fields[n - 1].length, FIELD_TABLE[n - 1].max_length) << "field " << n << " full";

  const std::string bytes = written_file(fields);
  EXPECT_EQ(bytes.size(), 1264u);
  const std::vector<std::string> lines = file_lines(bytes);
  ASSERT_EQ(lines.size(), 22u);

  // The art: its lengths, its margin and its characters.
  const std::array<std::size_t, 8> lengths{68, 72, 71, 71, 72, 72, 72, 72};
  for (int i = 0; i < 8; ++i) {
    const std::string& line = lines[i];
    EXPECT_EQ(line.size(), lengths[i]) << "art line " << i + 1;
    const std::size_t lead = line.find_first_not_of(' ');
    EXPECT_GE(lead, 6u) << "art line " << i + 1;
    EXPECT_LE(lead, 14u) << "art line " << i + 1;
    for (unsigned char c : line) {
      const bool block = c == ' ' || c == 0xB0 || c == 0xB1 || c == 0xB2 || c == 0xDB || c == 0xDC;
      const bool dot = c == '.' || c == 0xF9 || c == 0xFA;
      EXPECT_TRUE(block || (dot && i == 7)) << "art line " << i + 1 << " holds " << int(c);
    }
  }
  const std::vector<std::string> expected{
      "                        `\xF9; Z<\xB4RVO DISTRO APPLY FORM ;\xF9'",
      "",
      "      Sysop Handle        : Embers Of The Night",
      "      Date Of Birth       : 12/05/70",
      "      City                : Rotterdam South Harbr",
      "      Country             : The Kingdom Of The Netherlands!!",
      "      Boardname           : Dark Star BBS - Node One Of Tw",
      "      Boardnumber         : +31-20-555-0123-4567-8901-23",
      "      Modem Speed         : USR Courier HST Dual 16800 bps",
      "      Average Callers     : About Forty Calls A Day Or So!",
      "      Groups/Affiliations : Zarvo, Fairlight, Razor 1911 +",
      "                            And Some Local Groups Too. Ok.",
      "",
      "                       Coded By Embers QuIlLoNe ........",
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[8 + i], expected[i]) << "line " << 9 + i;
}

// The logo is data the build turns into code; what reaches the file must
// stay what it always was, byte for byte.
TEST(ApplicationFile, HeaderArtIsTheLogoByteForByte) {
  const std::string bytes = written_file(make_fields({}));
  std::uint64_t hash = 0xCBF29CE484222325u;  // 64-bit FNV-1a of the eight lines with their CR LFs
  std::size_t length = 0;
  for (int i = 0; i < 8; ++i) {
    const std::size_t end = bytes.find("\r\n", length) + 2;
    for (; length < end; ++length) {
      hash ^= static_cast<unsigned char>(bytes[length]);
      hash *= 0x100000001B3u;
    }
  }
  EXPECT_EQ(length, 586u);
  EXPECT_EQ(hash, 0x628B74BD0FEE2123u);
  EXPECT_EQ(bytes.substr(0, 8), "      \xDC\xDC");
}

TEST(ApplicationFile, OneCharacterBoardnameAloneGives1007BytesOfLabels) {
  const std::string bytes = written_file(make_fields({"", "", "", "", "", "", "X"}));
  EXPECT_EQ(bytes.size(), 1007u);
  const std::vector<std::string> lines = file_lines(bytes);
  ASSERT_EQ(lines.size(), 22u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[i], HEADER_ART[i]);
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[11], "      Date Of Birth       : ") << "no date: the label alone";
  EXPECT_EQ(lines[14], "      Boardname           : X");
  EXPECT_EQ(lines[18], "      Groups/Affiliations : ");
  EXPECT_EQ(lines[19], std::string(28, ' '));
  EXPECT_EQ(lines[20], "");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(ApplicationFile, DateLineJoinsThePartsWithSlashesUnlessAllAreEmpty) {
  struct Case {
    const char* day;
    const char* month;
    const char* year;
    const char* shown;
  };
  const Case cases[] = {
      {"12", "05", "70", "12/05/70"}, {"", "", "70", "//70"}, {"7", "", "", "7//"},
      {"1", "2", "", "1/2/"},         {"", "", "", ""},       {"00", "99", "0", "00/99/0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(date_line_of(c.day, c.month, c.year), std::string("      Date Of Birth       : ") + c.shown)
        << c.day << "|" << c.month << "|" << c.year;
}

TEST(ApplicationFile, FieldTextsAreWrittenByteForByte) {
  // CP437 letters and graphics, Ctrl-C and Ctrl-Z as typed, a trailing blank.
  const std::string handle = "\x82\xB4\xDB\x03\x1A\xFF z ";
  const std::string bytes = written_file(make_fields({handle, "", "", "", "", "", "\x1A"}));
  const std::vector<std::string> lines = file_lines(bytes);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[10], "      Sysop Handle        : " + handle);
  EXPECT_EQ(lines[14], "      Boardname           : \x1A");
  EXPECT_EQ(bytes.size(), 1007u + handle.size());
  EXPECT_EQ(bytes.back(), '\n') << "no end-of-file mark after the last line";
}

// The 128-byte buffer: nothing reaches the disk until it is full, and the
// file appears under its name, complete, only on closing.
TEST(TextFile, WritesThroughA128ByteBufferAndAppearsOnlyWhenClosed) {
  ScratchDir dir;
  write_bytes("out.txt", "old contents");
  TextFile file;
  ASSERT_TRUE(text_file_create(file, "out.txt"));
  const std::string temp(file.temp_path.view());
  EXPECT_EQ(temp.find('/'), std::string::npos) << "written in the same directory";
  // Hidden from a listing (a board's file list) while it is not whole.
  EXPECT_EQ(temp.substr(0, 9), ".out.txt.") << temp;
  auto on_disk = [&] {
    struct stat st {};
    ::fstat(file.fd, &st);
    return st.st_size;
  };
  text_file_write(file, std::string(127, 'a'));
  EXPECT_EQ(on_disk(), 0);
  text_file_write(file, "b");
  EXPECT_EQ(on_disk(), 128);
  text_file_write_line(file, "cdefgh");
  EXPECT_EQ(on_disk(), 128);
  EXPECT_EQ(read_bytes("out.txt"), "old contents") << "the old file stands until the new one is whole";

  ASSERT_TRUE(text_file_close(file));
  EXPECT_EQ(read_bytes("out.txt"), std::string(127, 'a') + "bcdefgh\r\n");
  const std::vector<DirEntry> after = snapshot();
  ASSERT_EQ(after.size(), 1u) << describe(after);
  EXPECT_EQ(after[0].name, "out.txt");
}

// A signal while the file is being written, in a child on a terminal of its
// own that opens the console, has a file half written, and signals itself.
// Ctrl-C's and Ctrl-\'s signals (sent by kill: raw mode types them as keys)
// end it, the terminal's handlers taking the temporary file, half the
// answers in it, away with them. SIGTERM and SIGHUP are only noted for the
// run's rules: the write goes on and the file is whole.
TEST(TextFile, ASignalThatEndsTheProgramMidWriteLeavesNoTemporaryFile) {
  constexpr int NOT_NOTED = 93;
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const bool ends = sig == SIGINT || sig == SIGQUIT;
    ScratchDir dir;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      console_init();
      TextFile file;
      write_half_of_an_application(file);
      ::raise(sig);
      if (!text_file_close(file)) ::_exit(92);
      ::_exit(signal_exit_pending() == sig ? 0 : NOT_NOTED);
    }
    char buffer[4096];
    while (::read(terminal, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    const std::vector<DirEntry> after = snapshot();
    if (ends) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_TRUE(after.empty()) << describe(after);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
      ASSERT_EQ(after.size(), 1u) << describe(after);
      EXPECT_EQ(after[0].content, std::string(300, 'a'));
    }
  }
}

}  // namespace
