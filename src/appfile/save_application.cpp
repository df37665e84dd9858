#include "appfile/save_application.h"

#include <sys/statvfs.h>

#include <limits>

#include "appfile/application_file.h"
#include "appfile/hq_dial_in.h"
#include "appfile/text_file.h"
#include "console/console.h"
#include "console/cp437.h"
#include "form/form_state.h"

namespace {

// Set when the program is built (CMake cache variable HQ_DIAL_IN).
constexpr std::string_view HQ_DIAL_IN = HQ_DIAL_IN_TEXT;

constexpr std::uint8_t NAME_LENGTH = 8;

[[noreturn]] void end_program(int status) {
  show_cursor();
  set_attr(15);
  set_foreground(15);
  console_exit(status);
}

[[noreturn]] void end_empty_boardname() {
  clear_screen();
  put_line("If you see this line you are a lamer....");
  put_line("or you forgot to fill in your boardname... :))");
  end_program(0);
}

[[noreturn]] void end_not_enough_space() {
  clear_screen();
  put_line("Not enough disk space for \".dis\" file..");
  end_program(1);
}

[[noreturn]] void end_creation_failed() {
  clear_screen();
  put_line("Some characters are not allowed in your boardname !!");
  put_line("Or the disk is write protected... ");
  end_program(1);
}

// The file was created but could not be written completely; nothing of it
// was kept, so this must not look like success.
[[noreturn]] void end_write_failed() {
  clear_screen();
  put_text("Could not write \"");
  put_text(g_state.app_file_name.view());
  put_line("\" to the disk !!");
  put_line("Maybe the disk is full... your application was NOT saved.");
  end_program(1);
}

[[noreturn]] void end_saved() {
  clear_screen();
  set_attr(15);
  put_line(CREDIT);
  put_line("");
  put_line("Thanks For Applying As Z<\xB4RVO Distro!");
  put_text("Now Please Upload \"");
  put_text(g_state.app_file_name.view());
  put_text("\" At Z<\xB4RVO HQ #1 : ");
  put_text(HQ_DIAL_IN);
  put_line(" [24H]");
  end_program(0);
}

}  // namespace

FreeSpaceQuery g_free_space_query = disk_free_bytes;

std::int64_t disk_free_bytes() {
  struct statvfs fs {};
  if (::statvfs(".", &fs) != 0) return -1;
  const unsigned long long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  const unsigned long long blocks = fs.f_bavail;
  constexpr auto most = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  if (unit != 0 && blocks > most / unit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * unit);
}

ShortString build_file_name(std::string_view boardname) {
  FormState& s = g_state;
  ShortString name;
  const std::size_t length = boardname.size() < NAME_LENGTH ? boardname.size() : NAME_LENGTH;
  for (s.loop_counter = 1; s.loop_counter <= length; ++s.loop_counter)
    name.push_back(static_cast<std::uint8_t>(boardname[s.loop_counter - 1]));
  for (std::uint8_t i = 0; i < name.length; ++i)
    if (name.chars[i] == ' ') name.chars[i] = '_';
  s.app_file_ext.assign(".DIS");
  for (char c : s.app_file_ext.view()) name.push_back(static_cast<std::uint8_t>(c));
  return name;
}

bool file_name_allowed(std::string_view name) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Separators would put the file elsewhere; control codes can't be typed
    // or listed safely (and code 0 would cut the name short).
    if (u == '\\' || u == '/' || u == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

void save_application() {
  FormState& s = g_state;
  const ShortString& boardname = field_value(BOARDNAME_FIELD);
  if (boardname.empty()) end_empty_boardname();

  s.app_file_name = build_file_name(boardname.view());

  // Signed: a failed query (-1) is too little as well.
  if (g_free_space_query() < MIN_FREE_BYTES) end_not_enough_space();

  // The name on disk is the UTF-8 form of the CP437 name, as the user reads it.
  if (!file_name_allowed(s.app_file_name.view()) ||
      !text_file_create(s.app_file, cp437_to_utf8(s.app_file_name.view())))
    end_creation_failed();

  write_application_file(s.app_file, s.field_values);
  if (!text_file_close(s.app_file)) end_write_failed();

  end_saved();
}
