// The run-time error report and the error numbers it uses.
#include "console/runtime_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "console/console.h"
#include "support/run_to_end.h"

namespace {

// Reading and writing have separate columns because the direction can change the number: EIO gives
// 161 on a read but 160 on a write, and an errno with no entry of its own gives 100 or 101.
struct ErrnoCase {
  int posix_errno;
  int reading;
  int writing;
};

TEST(RuntimeError, MapsTheSystemsErrorsToTheReportsNumbers) {
  const ErrnoCase cases[] = {
      {ENOENT, 2, 2},      {ENOTDIR, 3, 3},     {ENAMETOOLONG, 3, 3}, {ELOOP, 3, 3},
      {EMFILE, 4, 4},      {ENFILE, 4, 4},      {EACCES, 5, 5},       {EPERM, 5, 5},
      {EISDIR, 5, 5},      {ETXTBSY, 5, 5},     {EBADF, 6, 6},        {ENOSPC, 101, 101},
      {EDQUOT, 101, 101},  {EFBIG, 101, 101},   {EROFS, 150, 150},    {ENODEV, 151, 151},
      {ENXIO, 151, 151},   {ENOMEDIUM, 152, 152}, {EMEDIUMTYPE, 157, 157}, {EIO, 161, 160},
      // Anything else is a plain disk read or write error.
      {EINVAL, 100, 101},  {EOVERFLOW, 100, 101}, {EAGAIN, 100, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_error_number(c.posix_errno, false), c.reading) << "errno " << c.posix_errno;
    EXPECT_EQ(dos_error_number(c.posix_errno, true), c.writing) << "errno " << c.posix_errno;
  }
}

TEST(RuntimeError, ReportsWhereTheCursorStandsAndEndsWithTheNumber) {
  for (int number : {2, 5, 101, 152}) {
    SimConsole console;
    goto_xy(10, 4);
    put_text("kept");
    // The report ends the run, so it goes through run_to_end, which hands back the exit status and
    // the text for the checks below.
    const Ending end = run_to_end([&] { runtime_error_report(number); });
    EXPECT_EQ(end.status, number);
    EXPECT_TRUE(is_report(end.output, number, "\r\n")) << end.output;
    // Nothing on the screen is cleared or moved.
    EXPECT_EQ(console.row_text(4, 10, 13), "kept");
    // Four characters written from column 10 leave the cursor at 14, and the report must not move
    // it on.
    EXPECT_EQ(where_x(), 14);
    EXPECT_EQ(where_y(), 4);
  }
}

TEST(RuntimeError, TheLocationTellsTheFailingStatementsApart) {
  SimConsole console;
  // Keep these as two separate statements. In a loop or shared helper both reports would come from
  // one place and their locations would match.
  const Ending first = run_to_end([] { runtime_error_report(2); });
  const Ending second = run_to_end([] { runtime_error_report(2); });
  ASSERT_EQ(first.output.size(), second.output.size());
  EXPECT_NE(first.output.substr(21, 9), second.output.substr(21, 9));
}

}  // namespace
