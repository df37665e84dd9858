// Reading the board's DOOR32.SYS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/drop_file.h"
#include "support/scratch_dir.h"

namespace {

// Eleven lines as a board on Linux writes them, DOS line ends.
std::string drop(std::string comm = "2", std::string handle = "7", std::string minutes = "42",
                 std::string emulation = "1", std::string node = "3") {
  return comm + "\r\n" + handle + "\r\n38400\r\nSynchronet 3.19\r\n12\r\nAnn Smith\r\nDarkAnn\r\n50\r\n" +
         minutes + "\r\n" + emulation + "\r\n" + node + "\r\n";
}

TEST(DropFile, ReadsTheLinesTheDoorUses) {
  const DropFileResult r = parse_drop_file(drop());
  // The checks below dereference r.drop, so an empty result has to stop the test here, with the
  // parser's own reason printed.
  ASSERT_TRUE(r.drop) << r.error;
  EXPECT_EQ(r.drop->comm_type, CommType::Telnet);
  EXPECT_EQ(r.drop->handle, 7);
  EXPECT_EQ(r.drop->real_name, "Ann Smith");
  EXPECT_EQ(r.drop->alias, "DarkAnn");
  EXPECT_EQ(r.drop->minutes_left, 42);
  EXPECT_EQ(r.drop->emulation, 1);
  EXPECT_EQ(r.drop->node, 3);
}

// Searches from the start again after each swap and ends when no CR LF pair is left; a CR with no
// LF behind it stays.
std::string lf_only(std::string text) {
  for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;) text.replace(p, 2, "\n");
  return text;
}

// What boards really write besides the eleven lines of the book.
TEST(DropFile, LinesTheDoorDoesntNeedMayBeMissingOrLoose) {
  // The defaults match what drop() writes without arguments, so a row may stop at the last value
  // that differs.
  struct Case {
    const char* what;
    std::string text;
    CommType comm = CommType::Telnet;
    int handle = 7;
    int minutes = 42;
    int node = 3;
  };
  const std::string ten_lines = drop().substr(0, drop().rfind("3\r\n"));
  const Case cases[] = {
      {"LF line ends, blanks around numbers, extra lines", lf_only(drop(" 0 ", "0", "9999\t")) + "extra line\n",
       CommType::Local, 0, 9999},
      {"ten lines, no node", ten_lines, CommType::Telnet, 7, 42, 0},
      {"ten lines, the last without its line end", ten_lines.substr(0, ten_lines.size() - 2), CommType::Telnet, 7,
       42, 0},
      {"a blank node line", ten_lines + "  \r\n", CommType::Telnet, 7, 42, 0},
      {"a byte-order mark", "\xEF\xBB\xBF" + drop()},
      {"trailing blanks and blank lines", drop("2  ", "7 ", "42  ", "1 ", "3   ") + "\r\n\r\n"},
      {"no socket: standard I/O (Synchronet)", drop("2", "-1"), CommType::Telnet, -1},
      {"local, handle 0 (ENiGMA)", lf_only(drop("0", "0")), CommType::Local, 0},
      {"blanks around the names", [] {
         // 9 and 7 are the lengths of the two names. The alias is looked up after the first
         // replacement, which has already moved it two bytes on.
         std::string d = drop();
         d.replace(d.find("Ann Smith"), 9, " Ann Smith\t");
         d.replace(d.find("DarkAnn"), 7, "\tDarkAnn  ");
         return d;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DropFileResult r = parse_drop_file(c.text);
    // A failure here leaves the whole test, so the rows after a refused one don't run.
    ASSERT_TRUE(r.drop) << r.error;
    EXPECT_EQ(r.drop->comm_type, c.comm);
    EXPECT_EQ(r.drop->handle, c.handle);
    EXPECT_EQ(r.drop->minutes_left, c.minutes);
    EXPECT_EQ(r.drop->node, c.node);
    EXPECT_EQ(r.drop->real_name, "Ann Smith");
    EXPECT_EQ(r.drop->alias, "DarkAnn");
  }
}

TEST(DropFile, BadFilesNameTheirProblem) {
  struct Case {
    std::string text;
    std::string says;
    int reachable = -1;  // the caller can still be told, on this handle
  } cases[] = {
      {"", "0 lines"},
      {"2\r\n7\r\n38400\r\n", "3 lines"},
      {drop("two"), "line 1 (comm type) is not a number"},
      {drop("3"), "unknown comm type 3"},
      {drop("2", "-2"), "line 2 (comm handle) is not a number"},
      {drop().substr(0, drop().find("1\r\n3\r\n")), "9 lines, a DOOR32.SYS has at least 10"},
      {drop("2", "7x"), "line 2 (comm handle)"},
      {drop("2", "7", ""), "line 9 (minutes left)", 7},
      {drop("0", "7", ""), "line 9 (minutes left)"},
      {drop("2", "7", "99999999999"), "line 9 (minutes left)", 7},
      {drop("2", "7", "42", "ANSI"), "line 10 (emulation)", 7},
      {drop("2", "7", "42", "1", "n1"), "line 11 (node)", 7},
      // What is no printable ASCII goes as its code: the terminal would act
      // on a control code and take CP437's upper half for something else.
      {drop("2", "7\x1b[2J\r"), "line 2 (comm handle) is not a number: \"7\\x1b[2J\\x0d\""},
      {drop("2", "7", "4\xB2"), "line 9 (minutes left) is not a number: \"4\\xb2\"", 7},
      {drop("2", "\xEF\xBC\x97"), "line 2 (comm handle) is not a number: \"\\xef\\xbc\\x97\""},
      {drop("2", "7\\x41\x7F"), "line 2 (comm handle) is not a number: \"7\\x5cx41\\x7f\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DropFileResult r = parse_drop_file(c.text);
    EXPECT_FALSE(r.drop);
    EXPECT_EQ(r.telnet_handle, c.reachable);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    for (char ch : r.error) {
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "one line of printable ASCII";
    }
  }
}

TEST(DropFile, MissingUnreadableOrNotAFile) {
  ScratchDir dir;
  write_bytes("door32.sys", drop());
  // The good file is read first, so the refusals below come from the kind of path and not from the
  // contents.
  EXPECT_TRUE(read_drop_file("door32.sys").drop);
  const DropFileResult missing = read_drop_file("nowhere.sys");
  EXPECT_NE(missing.error.find("cannot open"), std::string::npos) << missing.error;
  // A directory can be opened for reading on Linux, so a successful open alone doesn't prove there
  // is a file to read.
  const DropFileResult directory = read_drop_file(".");
  EXPECT_NE(directory.error.find("not a file"), std::string::npos) << directory.error;
  // Opening a FIFO would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo("fifo.sys", 0600), 0);
  // If the reader did wait, this test would hang here instead of failing.
  const DropFileResult fifo = read_drop_file("fifo.sys");
  EXPECT_NE(fifo.error.find("not a file"), std::string::npos) << fifo.error;
  // A link to the file is followed, as a board's node directories may use.
  ASSERT_EQ(::symlink("door32.sys", "link.sys"), 0);
  EXPECT_TRUE(read_drop_file("link.sys").drop);
}

// No board writes a drop file of 64 KiB; one that big is refused for its
// size before any line of it is read.
TEST(DropFile, AFileOver64KiBIsRefusedAsTooLarge) {
  ScratchDir dir;
  const auto padded_to = [](std::size_t size) {
    std::string text = drop();
    text += std::string(size - text.size() - 2, 'x') + "\r\n";
    return text;
  };
  write_bytes("door32.sys", padded_to(64 * 1024));
  EXPECT_TRUE(read_drop_file("door32.sys").drop) << read_drop_file("door32.sys").error;
  for (const std::size_t size : {64 * 1024 + 1, 1024 * 1024}) {
    SCOPED_TRACE(size);
    write_bytes("door32.sys", padded_to(size));
    const DropFileResult r = read_drop_file("door32.sys");
    EXPECT_FALSE(r.drop);
    EXPECT_EQ(r.error, "it is too large (over 64 KiB); a DOOR32.SYS is a few lines");
  }
  // One line of 64 KiB and more is the same.
  write_bytes("door32.sys", std::string(100 * 1024, '2'));
  EXPECT_EQ(read_drop_file("door32.sys").error, "it is too large (over 64 KiB); a DOOR32.SYS is a few lines");
}

}  // namespace
