// Reading the board's DOOR32.SYS.
#include <gtest/gtest.h>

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
  ASSERT_TRUE(r.drop) << r.error;
  EXPECT_EQ(r.drop->comm_type, CommType::Telnet);
  EXPECT_EQ(r.drop->handle, 7);
  EXPECT_EQ(r.drop->real_name, "Ann Smith");
  EXPECT_EQ(r.drop->alias, "DarkAnn");
  EXPECT_EQ(r.drop->minutes_left, 42);
  EXPECT_EQ(r.drop->emulation, 1);
  EXPECT_EQ(r.drop->node, 3);
}

TEST(DropFile, UnixLineEndsBlanksAroundNumbersAndExtraLinesAreFine) {
  std::string text = drop(" 0 ", "0", "9999\t");
  for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;) text.replace(p, 2, "\n");
  const DropFileResult r = parse_drop_file(text + "extra line\n");
  ASSERT_TRUE(r.drop) << r.error;
  EXPECT_EQ(r.drop->comm_type, CommType::Local);
  EXPECT_EQ(r.drop->minutes_left, 9999);
}

TEST(DropFile, BadFilesNameTheirProblem) {
  struct Case {
    std::string text;
    std::string says;
  } cases[] = {
      {"", "0 lines"},
      {"2\r\n7\r\n38400\r\n", "3 lines"},
      {drop("two"), "line 1 (comm type) is not a number"},
      {drop("3"), "unknown comm type 3"},
      {drop("2", "-1"), "line 2 (comm handle) is not a number"},
      {drop("2", "7x"), "line 2 (comm handle)"},
      {drop("2", "7", ""), "line 9 (minutes left)"},
      {drop("2", "7", "99999999999"), "line 9 (minutes left)"},
      {drop("2", "7", "42", "ANSI"), "line 10 (emulation)"},
      {drop("2", "7", "42", "1", "n1"), "line 11 (node)"},
      {drop("2", "7\x1b[2J\r"), "line 2 (comm handle) is not a number: \"7?[2J?\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DropFileResult r = parse_drop_file(c.text);
    EXPECT_FALSE(r.drop);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    for (char ch : r.error) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "one printable line";
  }
}

TEST(DropFile, MissingUnreadableOrNotAFile) {
  ScratchDir dir;
  write_bytes("door32.sys", drop());
  EXPECT_TRUE(read_drop_file("door32.sys").drop);
  const DropFileResult missing = read_drop_file("nowhere.sys");
  EXPECT_NE(missing.error.find("cannot open"), std::string::npos) << missing.error;
  const DropFileResult directory = read_drop_file(".");
  EXPECT_NE(directory.error.find("not a file"), std::string::npos) << directory.error;
}

}  // namespace
