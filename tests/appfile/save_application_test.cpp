// Saving: the file's name, the checks before it is written, the closing
// screens and what each failure leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "appfile/hq_dial_in.h"
#include "appfile/save_application.h"
#include "form/form_state.h"
#include "save_harness.h"

namespace {

std::string upload_line(const std::string& name) {
  return "Now Please Upload \"" + name + "\" At Z<\xB4RVO HQ #1 : " HQ_DIAL_IN_TEXT " [24H]";
}

const std::vector<std::string> SAVED_LINES_HEAD{
    "Coded By Embers QuIlLoNe ........", "", "Thanks For Applying As Z<\xB4RVO Distro!"};

std::vector<std::string> saved_lines(const std::string& name) {
  std::vector<std::string> lines = SAVED_LINES_HEAD;
  lines.push_back(upload_line(name));
  return lines;
}

const std::vector<std::string> CREATION_FAILED_LINES{
    "Some characters are not allowed in your boardname !!", "Or the disk is write protected... "};

const std::vector<std::string> NOT_ENOUGH_SPACE_LINES{"Not enough disk space for \".dis\" file.."};

std::vector<std::string> write_failed_lines(const std::string& name) {
  return {"Could not write \"" + name + "\" to the disk !!",
          "Maybe the disk is full... your application was NOT saved."};
}

// Points the free-space query at a fixed figure while it lives.
class FreeSpaceFigure {
 public:
  explicit FreeSpaceFigure(std::int64_t figure) {
    figure_ = figure;
    g_free_space_query = [] { return figure_; };
  }
  ~FreeSpaceFigure() { g_free_space_query = disk_free_bytes; }

 private:
  static inline std::int64_t figure_ = 0;
};

void set_boardname(const std::string& name) { field_value(BOARDNAME_FIELD).assign(name); }

std::string screen_row(const ScreenModel& screen, int row) {
  std::string text;
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) text += static_cast<char>(screen.at(c, row).character);
  return text;
}

// The screen after an ending: the messages from row 1 on in `attribute`,
// everything else blank in the dark grey it was cleared with, the cursor
// shown at column 1 below the last message, white the current attribute.
void expect_ending(const SaveResult& result, const std::vector<std::string>& lines,
                   std::uint8_t attribute, int status) {
  EXPECT_EQ(result.status, status);
  const ScreenModel& screen = result.screen;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const std::string text = row <= static_cast<int>(lines.size()) ? lines[row - 1] : "";
    EXPECT_EQ(screen_row(screen, row), text + std::string(SCREEN_COLUMNS - text.size(), ' '))
        << "row " << row;
    int wrong = 0;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
      if (screen.at(c, row).attribute != (c <= static_cast<int>(text.size()) ? attribute : 8)) ++wrong;
    EXPECT_EQ(wrong, 0) << "cells of row " << row << " in the wrong attribute";
  }
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, static_cast<int>(lines.size()) + 1);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_start, 6);
  EXPECT_EQ(screen.cursor_end, 7);
  EXPECT_EQ(screen.attribute, 15);
}

// --- names -------------------------------------------------------------------

TEST(SaveApplication, BoardnameGivesTheFileNameShownAndWritten) {
  struct Case {
    std::string boardname;
    std::string name;     // as built and shown, CP437
    std::string on_disk;  // UTF-8; empty: refused, nothing written
  };
  const Case cases[] = {
      {"Dark Star BBS", "Dark_Sta.DIS", "Dark_Sta.DIS"},
      {"abc", "abc.DIS", "abc.DIS"},
      {" x y ", "_x_y_.DIS", "_x_y_.DIS"},
      {"        ", "________.DIS", "________.DIS"},
      {"ABCDEFGHIJ", "ABCDEFGH.DIS", "ABCDEFGH.DIS"},
      {"ABCDEFGH:/\\", "ABCDEFGH.DIS", "ABCDEFGH.DIS"},  // beyond the eighth: no part
      {"the.best", "the.best.DIS", "the.best.DIS"},
      {"Caf\x82 \xDB\xB0", "Caf\x82_\xDB\xB0.DIS", "Caf\xC3\xA9_\xE2\x96\x88\xE2\x96\x91.DIS"},
      {"a:b", "a:b.DIS", ""},
      {"../up", "../up.DIS", ""},
      {"a\\b", "a\\b.DIS", ""},
      {"ab\x01" "cd", "ab\x01" "cd.DIS", ""},
      {"tab\tx", "tab\tx.DIS", ""},
      {"del\x7F", "del\x7F.DIS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(build_file_name(c.boardname).view()), c.name);
    EXPECT_EQ(g_state.app_file_ext, ".DIS");

    ScratchDir dir;
    const SaveResult result = run_save([&] { set_boardname(c.boardname); });
    const std::vector<DirEntry> after = snapshot();
    if (c.on_disk.empty()) {
      expect_ending(result, CREATION_FAILED_LINES, 8, 1);
      EXPECT_TRUE(after.empty()) << describe(after);
      EXPECT_NE(::access(c.name.c_str(), F_OK), 0) << "nothing lands where the name points";
    } else {
      EXPECT_EQ(result.status, 0);
      ASSERT_EQ(after.size(), 1u) << describe(after);
      EXPECT_EQ(after[0].name, c.on_disk);
      EXPECT_EQ(after[0].kind, 'f');
      EXPECT_EQ(screen_row(result.screen, 4).substr(0, upload_line(c.name).size()),
                upload_line(c.name));
    }
  }
}

// --- endings -----------------------------------------------------------------

TEST(SaveApplication, EachEndingShowsItsMessagesAndEndsWithItsStatus) {
  struct Case {
    const char* what;
    std::string boardname;
    std::int64_t free_bytes;
    std::vector<std::string> lines;
    std::uint8_t attribute;
    int status;
    const char* file;  // the one file written, or none
  };
  const Case cases[] = {
      {"empty boardname", "", 1'000'000,
       {"If you see this line you are a lamer....", "or you forgot to fill in your boardname... :))"},
       8, 0, nullptr},
      {"not enough space", "Dark Star BBS", MIN_FREE_BYTES - 1, NOT_ENOUGH_SPACE_LINES, 8, 1, nullptr},
      {"creation failed", "Dark:Star", 1'000'000, CREATION_FAILED_LINES, 8, 1, nullptr},
      {"saved", "Dark Star BBS", 1'000'000, saved_lines("Dark_Sta.DIS"), 15, 0, "Dark_Sta.DIS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    FreeSpaceFigure figure(c.free_bytes);
    const SaveResult result = run_save([&] {
      // Every other field filled: only the Boardname decides.
      for (int n = 1; n <= FIELD_COUNT; ++n) field_value(n).assign("1");
      set_boardname(c.boardname);
    });
    expect_ending(result, c.lines, c.attribute, c.status);
    const std::vector<DirEntry> after = snapshot();
    if (c.file) {
      ASSERT_EQ(after.size(), 1u) << describe(after);
      EXPECT_EQ(after[0].name, c.file);
    } else {
      EXPECT_TRUE(after.empty()) << describe(after);
    }
  }
}

// The window's closing screen names the folder, in CP437, what it can't
// show as '?'.
TEST(SaveApplication, ForAWindowTheClosingScreenSaysWhichFolderTheFileIsIn) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir("Caf\xC3\xA9 \xE2\x98\x83\x01", 0755), 0);
  ASSERT_EQ(::chdir("Caf\xC3\xA9 \xE2\x98\x83\x01"), 0);
  const std::string folder = dir.path() + "/Caf\x82 ??";
  const SaveResult result = run_save_in_child([] {
    save_rules() = RunRules::window();
    return true;
  }, [] { set_boardname("Dark Star BBS"); });
  std::vector<std::string> lines = saved_lines("Dark_Sta.DIS");
  // A long path goes on over as many rows as it needs.
  const std::string shown = "Saved In " + folder;
  for (std::size_t at = 0; at < shown.size(); at += SCREEN_COLUMNS) lines.push_back(shown.substr(at, SCREEN_COLUMNS));
  expect_ending(result, lines, 15, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

TEST(SaveApplication, ExistingFileOfTheNameIsReplaced) {
  ScratchDir dir;
  write_bytes("Dark_Sta.DIS", "an older application");
  const SaveResult result = run_save([] { set_boardname("Dark Star BBS"); });
  EXPECT_EQ(result.status, 0);
  const std::vector<DirEntry> after = snapshot();
  ASSERT_EQ(after.size(), 1u) << describe(after);
  EXPECT_EQ(after[0].name, "Dark_Sta.DIS");
  EXPECT_EQ(after[0].content.size(), 1007u + 12u);
  EXPECT_NE(after[0].content.find("Boardname           : Dark Star BBS\r\n"), std::string::npos);
}

// A sticky directory of our own lets us rename over anyone's file in it:
// another user's file we may write there is replaced.
TEST(SaveApplication, AnothersFileInAStickyDirectoryOfOurOwnIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of someone else's needs root to make";
  ScratchDir dir;
  write_bytes("Dark_Sta.DIS", "an older application");
  ASSERT_EQ(::chmod("Dark_Sta.DIS", 0666), 0);
  ASSERT_EQ(::chown(".", 65534, 65534), 0);
  ASSERT_EQ(::chmod(".", 01777), 0);
  const SaveResult result = run_save_in_child([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; },
                                              [] { set_boardname("Dark Star BBS"); });
  EXPECT_EQ(result.status, 0);
  const std::vector<DirEntry> after = snapshot();
  ASSERT_EQ(after.size(), 1u) << describe(after);
  EXPECT_EQ(after[0].content.size(), 1007u + 12u);
}

// Root may rename over anyone's file, in anyone's sticky directory.
TEST(SaveApplication, ForRootAnothersFileInAnothersStickyDirectoryIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "files and a directory of others need root to make";
  ScratchDir dir;
  write_bytes("Dark_Sta.DIS", "an older application");
  ASSERT_EQ(::chown("Dark_Sta.DIS", 65533, 65533), 0);
  ASSERT_EQ(::chown(".", 65534, 65534), 0);
  ASSERT_EQ(::chmod(".", 01777), 0);
  const SaveResult result = run_save([] { set_boardname("Dark Star BBS"); });
  EXPECT_EQ(result.status, 0);
  const std::vector<DirEntry> after = snapshot();
  ASSERT_EQ(after.size(), 1u) << describe(after);
  EXPECT_EQ(after[0].content.size(), 1007u + 12u);
}

// --- real failures -----------------------------------------------------------

TEST(SaveFailures, FreeSpaceBelowTheMinimumOrUnknownLeavesTheDirectoryAsItWas) {
  struct Case {
    std::int64_t free_bytes;
    int status;
  };
  const Case cases[] = {{MIN_FREE_BYTES - 1, 1},
                        {-1, 1},
                        {std::numeric_limits<std::int64_t>::min(), 1},
                        {MIN_FREE_BYTES, 0},
                        {std::numeric_limits<std::int64_t>::max(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    ScratchDir dir;
    write_bytes("Dark_Sta.DIS", "an older application");
    const std::vector<DirEntry> before = snapshot();
    FreeSpaceFigure figure(c.free_bytes);
    const SaveResult result = run_save([] { set_boardname("Dark Star BBS"); });
    EXPECT_EQ(result.status, c.status);
    if (c.status == 1) {
      expect_ending(result, NOT_ENOUGH_SPACE_LINES, 8, 1);
      EXPECT_EQ(snapshot(), before) << describe(snapshot());
    } else {
      EXPECT_EQ(read_bytes("Dark_Sta.DIS").size(), 1007u + 12u);
    }
  }
}

// The file grows past a file-size limit while it is written, or the file
// system says it is full only when the data is synced (NFS, some quotas):
// the user is told, and the old file is still there, untouched.
TEST(SaveFailures, WriteFailingAfterCreationIsReportedAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::function<bool()> in_child;
  };
  const Case cases[] = {
      {"past a file-size limit",
       [] {
         const rlimit limit{512, 512};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 || cannot_set_up("setrlimit(RLIMIT_FSIZE)");
       }},
      {"full at the sync", [] { return refuse_system_calls({__NR_fsync, __NR_fdatasync}, ENOSPC); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_bytes("Dark_Sta.DIS", "an older application");
    const std::vector<DirEntry> before = snapshot();
    const SaveResult result = run_save_in_child(c.in_child, [] { set_boardname("Dark Star BBS"); });
    if (result.status == SKIPPED) GTEST_SKIP() << c.what << ": can't be set up here: " << result.not_set_up;
    expect_ending(result, write_failed_lines("Dark_Sta.DIS"), 8, 1);
    EXPECT_EQ(snapshot(), before) << describe(snapshot());
  }
}

// A really full file system: a small tmpfs, mounted in a mount namespace of
// the child's own so nothing outlives it. Needs root.
TEST(SaveFailures, FullFileSystemFailsEitherAtTheCheckOrAtTheWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  struct Case {
    const char* what;
    bool disk_fills_after_check;  // the check is told there is room
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"free space is checked", false, NOT_ENOUGH_SPACE_LINES},
      {"disk filled after the check", true, write_failed_lines("Dark_Sta.DIS")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string mount_point = dir.path();
    std::vector<DirEntry> before;
    const SaveResult result = run_save_in_child(
        [&] {
          if (::unshare(CLONE_NEWNS) != 0) return cannot_set_up("no mount namespace of its own: unshare(CLONE_NEWNS)");
          // In a chroot "/" is no mount point (EINVAL): the tmpfs could not
          // be kept from the machine's own mounts.
          if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return cannot_set_up("its mounts can't be made private to it (in a chroot, / is no mount point): "
                                 "mount(\"/\", MS_REC | MS_PRIVATE)");
          if (::mount("zarv-full", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
            return cannot_set_up("no tmpfs can be mounted: mount(tmpfs)");
          if (::chdir(mount_point.c_str()) != 0) return cannot_set_up("chdir to the tmpfs");
          write_bytes("Dark_Sta.DIS", "an older application");
          // Fill it up to the last byte.
          const int fd = ::open("filler", O_WRONLY | O_CREAT, 0644);
          const std::string block(4096, 'x');
          while (::write(fd, block.data(), block.size()) > 0) {
          }
          while (::write(fd, "x", 1) > 0) {
          }
          ::close(fd);
          before = snapshot();
          if (c.disk_fills_after_check) g_free_space_query = [] { return MIN_FREE_BYTES; };
          return true;
        },
        [] { set_boardname("Dark Star BBS"); }, [&] { return snapshot() == before; });
    if (result.status == SKIPPED) GTEST_SKIP() << "a small full file system can't be made here: " << result.not_set_up;
    expect_ending(result, c.lines, 8, 1);
    EXPECT_TRUE(result.check_passed) << "the full file system holds what it held before";
  }
}

// An entry of the name that may not be replaced: the creation fails and the
// entry stays as it was. Most cases run as "nobody" when we are root, since
// root may write anything.
TEST(SaveFailures, EntryThatMayNotBeReplacedGivesCreationFailedAndStaysAsItWas) {
  struct Case {
    const char* what;
    void (*make)();
    bool as_nobody;
    mode_t directory_mode;
  };
  const Case cases[] = {
      {"directory",
       [] {
         ::mkdir("Dark_Sta.DIS", 0755);
         write_bytes("Dark_Sta.DIS/inside.txt", "kept");
       },
       true, 0777},
      {"read-only file",
       [] {
         write_bytes("Dark_Sta.DIS", "an older application");
         ::chmod("Dark_Sta.DIS", 0444);
       },
       true, 0777},
      {"read-only file, whoever we are",
       [] {
         write_bytes("Dark_Sta.DIS", "an older application");
         ::chmod("Dark_Sta.DIS", 0444);
       },
       false, 0755},
      {"symbolic link",
       [] {
         write_bytes("target.txt", "kept");
         ::symlink("target.txt", "Dark_Sta.DIS");
       },
       true, 0777},
      // Ours and ours to write, but not a regular file: never followed,
      // opened or replaced.
      {"directory open to all, as its owner",
       [] {
         ::mkdir("Dark_Sta.DIS", 0777);
         ::chmod("Dark_Sta.DIS", 0777);
         write_bytes("Dark_Sta.DIS/inside.txt", "kept");
       },
       false, 0755},
      {"symbolic link to a file we may write, as its owner",
       [] {
         write_bytes("target.txt", "kept");
         ::chmod("target.txt", 0666);
         ::symlink("target.txt", "Dark_Sta.DIS");
       },
       false, 0755},
      {"FIFO, as its owner", [] { ::mkfifo("Dark_Sta.DIS", 0666); }, false, 0755},
      // Writable, but the sticky directory lets only its owner rename over it.
      {"someone else's file in a sticky directory",
       [] {
         write_bytes("Dark_Sta.DIS", "an older application");
         ::chmod("Dark_Sta.DIS", 0666);
       },
       true, 01777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without root the file would be our own, which we may replace.
    if (c.directory_mode & S_ISVTX && ::geteuid() != 0) continue;
    ScratchDir dir;
    c.make();
    const std::vector<DirEntry> before = snapshot();
    const SaveResult result = run_save_in_child(
        [&] {
          if (::chmod(".", c.directory_mode) != 0) return false;
          if (!c.as_nobody || ::geteuid() != 0) return true;
          return ::setgid(65534) == 0 && ::setuid(65534) == 0;
        },
        [] { set_boardname("Dark Star BBS"); });
    expect_ending(result, CREATION_FAILED_LINES, 8, 1);
    EXPECT_EQ(snapshot(), before) << describe(snapshot());
  }
}

}  // namespace
