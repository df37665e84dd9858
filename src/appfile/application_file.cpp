/*
 * Writes the application as text lines to a file the caller has opened: header art, title, one
 * line per label with its answer, then the credit.
 */
#include "appfile/application_file.h"

#include "appfile/text_file.h"

namespace {

// The field shown after each of FILE_LABELS; 0 for the date line.
constexpr std::array<int, 10> LABEL_FIELDS{1, 0, 5, 6, 7, 8, 9, 10, 11, 12};
// One index walks both arrays, so a label added without its field must stop the build.
static_assert(LABEL_FIELDS.size() == FILE_LABELS.size());

void write_date(TextFile& file, const std::array<ShortString, FIELD_COUNT>& fields) {
  const ShortString& first = fields[1];
  const ShortString& second = fields[2];
  const ShortString& third = fields[3];
  // A single filled part brings both slashes: only the second, "7", gives "/7/".
  if (first.empty() && second.empty() && third.empty()) return;  // label alone
  text_file_write(file, first.view());
  text_file_write(file, "/");
  text_file_write(file, second.view());
  text_file_write(file, "/");
  text_file_write(file, third.view());
}

}  // namespace

void write_application_file(TextFile& file, const std::array<ShortString, FIELD_COUNT>& fields) {
  for (std::string_view line : HEADER_ART) text_file_write_line(file, line);
  text_file_write(file, TITLE_LINE);
  text_file_write_line(file, "'");
  text_file_write_line(file, "");
  for (std::size_t i = 0; i < FILE_LABELS.size(); ++i) {
    text_file_write(file, FILE_LABELS[i]);
    // 0 has to be caught here, since the other branch would index fields with -1.
    if (LABEL_FIELDS[i] == 0)
      write_date(file, fields);
    else
      text_file_write(file, fields[LABEL_FIELDS[i] - 1].view());
    text_file_write_line(file, "");
  }
  text_file_write_line(file, "");
  text_file_write(file, CREDIT_INDENT);
  text_file_write_line(file, CREDIT);
}
