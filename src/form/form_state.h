// The program's one global state record and the field table that places the
// twelve answers on the form. Every subsystem reads and writes g_state
// directly; it starts zero-filled and lives for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "form/short_string.h"

enum class InputClass : std::uint8_t { FreeText, DateDigits, PhoneChars };

struct FieldSpec {
  std::uint8_t number;
  std::uint8_t column;
  std::uint8_t row;
  std::uint8_t max_length;
  InputClass input_class;
};

inline constexpr int FIELD_COUNT = 12;

inline constexpr std::array<FieldSpec, FIELD_COUNT> FIELD_TABLE{{
    {1, 13, 9, 19, InputClass::FreeText},     // Handle
    {2, 14, 11, 2, InputClass::DateDigits},   // Age/DOB, day
    {3, 17, 11, 2, InputClass::DateDigits},   // Age/DOB, month
    {4, 20, 11, 2, InputClass::DateDigits},   // Age/DOB, year
    {5, 11, 13, 21, InputClass::FreeText},    // City
    {6, 42, 9, 32, InputClass::FreeText},     // Country
    {7, 44, 11, 30, InputClass::FreeText},    // Boardname
    {8, 46, 13, 28, InputClass::PhoneChars},  // Boardnumber
    {9, 35, 16, 30, InputClass::FreeText},    // Modem Speed
    {10, 35, 18, 30, InputClass::FreeText},   // Average Callers
    {11, 35, 20, 30, InputClass::FreeText},   // Groups/Affiliations
    {12, 35, 21, 30, InputClass::FreeText},   // Groups/Affiliations, second line
}};

inline constexpr int BOARDNAME_FIELD = 7;

// Row n of the table, n = 1..12.
constexpr const FieldSpec& field_spec(int number) { return FIELD_TABLE[number - 1]; }

namespace field_table_checks {
constexpr bool numbered_in_order() {
  for (int i = 0; i < FIELD_COUNT; ++i)
    if (FIELD_TABLE[i].number != i + 1) return false;
  return true;
}
// Printable text never wraps: the cursor behind a full field is at column 74 at most.
constexpr bool inside_text_area() {
  for (const auto& f : FIELD_TABLE)
    if (f.column < 1 || f.max_length == 0 || f.column + f.max_length - 1 > 73 || f.row < 1 ||
        f.row > 25)
      return false;
  return true;
}
constexpr bool no_overlaps() {
  for (int a = 0; a < FIELD_COUNT; ++a)
    for (int b = a + 1; b < FIELD_COUNT; ++b) {
      const auto& x = FIELD_TABLE[a];
      const auto& y = FIELD_TABLE[b];
      if (x.row == y.row && x.column < y.column + y.max_length && y.column < x.column + x.max_length)
        return false;
    }
  return true;
}
constexpr int total_cells() {
  int n = 0;
  for (const auto& f : FIELD_TABLE) n += f.max_length;
  return n;
}
}  // namespace field_table_checks

static_assert(field_table_checks::numbered_in_order());
static_assert(field_table_checks::inside_text_area());
static_assert(field_table_checks::no_overlaps());
static_assert(field_table_checks::total_cells() == 256);

inline constexpr int MODULE_BUFFER_SIZE = 30000;
inline constexpr int TEXT_FILE_BUFFER_SIZE = 128;

// A text file open for writing, written through a 128-byte buffer.
struct TextFile {
  int fd = -1;
  std::array<std::uint8_t, TEXT_FILE_BUFFER_SIZE> buffer{};
  std::uint16_t buffered = 0;
  bool failed = false;  // a write or flush went wrong since the file was created
  ShortString path;       // the name it gets on a successful close
  ShortString temp_path;  // where it is written until then
};

struct FormState {
  std::uint8_t prompt_frame = 0;  // frame of the prompt to draw next, 1..18
  std::uint8_t prompt_cell = 0;   // byte place of the cell being drawn: 1, 3, .., 33
  bool prompt_alt = false;        // false: SAVE_PROMPT, true: INFO_PROMPT
  std::uint8_t edit_length = 0;
  ShortString edit_buffer;
  std::uint8_t max_length = 0;
  std::uint8_t field_column = 0;
  std::uint8_t field_row = 0;
  std::uint8_t current_field = 0;  // 1..12
  bool field_entered = false;      // next select_field loads edit_buffer from the field
  std::uint16_t loop_counter = 0;  // scratch counter; holds nothing between uses
  std::uint8_t key = 0;            // key code of this pass, NO_KEY when none
  std::array<ShortString, FIELD_COUNT> field_values{};  // index n-1 for field n
  std::array<std::uint8_t, MODULE_BUFFER_SIZE> module_buffer{};
  const std::uint8_t* module_ptr = nullptr;
  int exe_file = -1;  // descriptor of our own executable while the module is read
  std::uint16_t read_count = 0;
  std::uint32_t exe_size = 0;
  ShortString app_file_name;
  ShortString app_file_ext;
  TextFile app_file;
};

extern FormState g_state;

// Field n's stored value, n = 1..12.
inline ShortString& field_value(int number) { return g_state.field_values[number - 1]; }
