#include "appfile/save_application.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "appfile/application_file.h"
#include "appfile/hq_dial_in.h"
#include "appfile/text_file.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/refused_codes.h"
#include "form/form_state.h"

namespace {

// Set when the program is built (CMake cache variable HQ_DIAL_IN).
constexpr std::string_view HQ_DIAL_IN = HQ_DIAL_IN_TEXT;

constexpr std::uint8_t NAME_LENGTH = 8;

// How many numbered names the door tries before it gives up.
constexpr int MOST_NUMBERED_NAMES = 9999;

constexpr std::string_view DIS_EXTENSION = ".DIS";

// The current directory as the screen shows it: CP437, with '?' for what it
// can't show or the console would act on.
std::string folder_for_screen() {
  char path[4096];
  if (!::getcwd(path, sizeof path)) return "?";
  std::string shown;
  for (std::string_view rest = path; !rest.empty();) {
    char32_t glyph = 0;
    std::size_t length = 1;
    int code = -1;
    if (read_utf8(rest, glyph, length) == Utf8Read::Complete) code = unicode_to_cp437(glyph);
    else length = 1;
    shown += code >= 0 && !code_refused(CodeUse::OneLine, static_cast<std::uint8_t>(code)) ? static_cast<char>(code) : '?';
    rest.remove_prefix(length);
  }
  return shown;
}

// The rules of this run, for as long as the save takes.
const RunRules* g_rules = nullptr;

void log_ending(std::string_view what) { g_rules->log(what); }

std::string shown_name() { return one_line_text(g_state.app_file_name.view()); }

[[noreturn]] void end_program(int status) {
  show_cursor();
  set_attr(15);
  set_foreground(15);
  console_exit(status);
}

[[noreturn]] void end_empty_boardname() {
  log_ending("no Boardname, nothing saved");
  clear_screen();
  put_line("If you see this line you are a lamer....");
  put_line("or you forgot to fill in your boardname... :))");
  end_program(0);
}

[[noreturn]] void end_not_enough_space() {
  log_ending("not enough disk space, nothing saved");
  clear_screen();
  put_line("Not enough disk space for \".dis\" file..");
  end_program(1);
}

[[noreturn]] void end_creation_failed() {
  log_ending("cannot create " + shown_name() + ", nothing saved");
  clear_screen();
  put_line("Some characters are not allowed in your boardname !!");
  put_line("Or the disk is write protected... ");
  end_program(1);
}

// The file was created but could not be written completely; nothing of it
// was kept, so this must not look like success.
[[noreturn]] void end_write_failed() {
  log_ending("cannot write " + shown_name() + ", nothing saved");
  clear_screen();
  put_text("Could not write \"");
  put_text(g_state.app_file_name.view());
  put_line("\" to the disk !!");
  put_line("Maybe the disk is full... your application was NOT saved.");
  end_program(1);
}

[[noreturn]] void end_saved() {
  // Saved at an ending other than the user's Esc: the log says which.
  const std::optional<RunEnd> end = console_run_end();
  log_ending("saved " + shown_name() + (end ? RunRules::saved_at(*end) : std::string()));
  clear_screen();
  set_attr(15);
  put_line(CREDIT);
  put_line("");
  put_line("Thanks For Applying As " ZARV_GROUP " Distro!");
  if (g_rules->says_received()) {
    put_text("Your Application Was Received By " ZARV_GROUP " HQ #1 As \"");
    put_text(g_state.app_file_name.view());
    put_line("\" - Thanks!");
  } else {
    put_text("Now Please Upload \"");
    put_text(g_state.app_file_name.view());
    put_text("\" At " ZARV_GROUP " HQ #1 : ");
    put_text(HQ_DIAL_IN);
    put_line(" [24H]");
  }
  if (g_rules->shows_folder()) {
    // Started from a desktop menu nobody sees which folder that was.
    put_text("Saved In ");
    put_line(folder_for_screen());
  }
  end_program(0);
}

// Writes the answers under the first free numbered name of app_file_name,
// which is then the name written.
[[noreturn]] void save_as_new_file() {
  FormState& s = g_state;
  const ShortString base = s.app_file_name;
  if (!text_file_create_new(s.app_file, cp437_to_utf8(base.view()))) end_creation_failed();
  write_application_file(s.app_file, s.field_values);
  int taken = 0;
  const bool saved = text_file_close_new(
      s.app_file,
      [&](int n) { return n > MOST_NUMBERED_NAMES ? std::string() : cp437_to_utf8(numbered_file_name(base, n).view()); },
      taken);
  if (saved) s.app_file_name = numbered_file_name(base, taken);
  if (!saved && s.app_file.failed) end_write_failed();
  // No name to be had (all taken, or the directory refuses them) counts as
  // a file that can't be created.
  if (!saved) end_creation_failed();
  end_saved();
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

namespace {

// The first eight characters of the Boardname, blanks as underscores.
ShortString file_name_stem(std::string_view boardname) {
  FormState& s = g_state;
  ShortString name;
  const std::size_t length = boardname.size() < NAME_LENGTH ? boardname.size() : NAME_LENGTH;
  for (s.loop_counter = 1; s.loop_counter <= length; ++s.loop_counter)
    name.push_back(static_cast<std::uint8_t>(boardname[s.loop_counter - 1]));
  for (std::uint8_t i = 0; i < name.length; ++i)
    if (name.chars[i] == ' ') name.chars[i] = '_';
  return name;
}

ShortString with_extension(ShortString stem) {
  g_state.app_file_ext.assign(DIS_EXTENSION);
  for (char c : DIS_EXTENSION) stem.push_back(static_cast<std::uint8_t>(c));
  return stem;
}

}  // namespace

ShortString build_file_name(std::string_view boardname) { return with_extension(file_name_stem(boardname)); }

ShortString build_door_file_name(std::string_view boardname) {
  ShortString stem = file_name_stem(boardname);
  for (std::uint8_t i = 0; i < stem.length; ++i)
    if (code_refused(CodeUse::DoorFileName, stem.chars[i])) stem.chars[i] = '_';
  return with_extension(stem);
}

ShortString numbered_file_name(const ShortString& base, int n) {
  if (n <= 0) return base;
  const std::string_view whole = base.view();
  const std::size_t dot = whole.rfind('.');
  const std::string_view stem = whole.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : whole.substr(dot);
  const std::string digits = std::to_string(n);
  if (digits.size() >= NAME_LENGTH) return {};
  const std::size_t keep = std::min<std::size_t>(stem.size(), NAME_LENGTH - digits.size());
  ShortString name;
  name.assign(std::string(stem.substr(0, keep)) + digits + std::string(ext));
  return name;
}

bool file_name_allowed(std::string_view name) {
  for (char c : name)
    if (code_refused(CodeUse::FileName, static_cast<std::uint8_t>(c))) return false;
  return true;
}

void save_application(const RunRules& rules) {
  g_rules = &rules;
  FormState& s = g_state;
  const ShortString& boardname = field_value(BOARDNAME_FIELD);
  if (boardname.empty()) end_empty_boardname();

  s.app_file_name = rules.dos_names() ? build_door_file_name(boardname.view()) : build_file_name(boardname.view());

  // Signed: a failed query (-1) is too little as well.
  if (g_free_space_query() < MIN_FREE_BYTES) end_not_enough_space();

  if (rules.never_replaces()) save_as_new_file();

  // The name on disk is the UTF-8 form of the CP437 name, as the user reads it.
  if (!file_name_allowed(s.app_file_name.view()) ||
      !text_file_create(s.app_file, cp437_to_utf8(s.app_file_name.view())))
    end_creation_failed();

  write_application_file(s.app_file, s.field_values);
  if (!text_file_close(s.app_file)) end_write_failed();

  end_saved();
}
