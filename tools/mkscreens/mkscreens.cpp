// Turns the editable art in src/data/art into the program's constants:
//
//   mkscreens ART_DIR OUT.cpp [BIN_DIR]
//
// reads the two screen images (a character layer and an attribute layer
// each), the attribute legend, the prompt tables and the .DIS file's header
// art, checks every rule the program relies on, and writes OUT.cpp only when
// all of them hold. With
// BIN_DIR it also writes form.bin and conditions.bin, the 4000-byte images
// as an ANSI viewer takes them (BinaryText, 80 columns).
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "data/screen_image.h"
#include "screen_rules.h"

namespace {

// Carries a finished message, place included, up to main. It does not derive from std::exception,
// so main catches it in a handler of its own.
struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::filesystem::path& file, int line, int column,
                       const std::string& message) {
  std::ostringstream out;
  out << file.string() << ":" << line;
  if (column > 0) out << ":" << column;
  out << ": " << message;
  throw Failure{out.str()};
}

// A newline at the end of the file adds no extra entry, so 25 lines count as 25 with or without
// it. An empty last row does need its own newline to be counted.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file, 0, 0, "cannot be read");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so a carriage return arrives here on any platform. Left
    // in place it would count as one more cell or letter in the length checks of the readers
    // below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// UTF-8 to code points; a broken sequence fails with its place.
std::u32string decode_utf8(const std::string& text, const std::filesystem::path& file, int line) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t glyph = 0;
    std::size_t length = 1;
    // The column comes from the glyphs decoded so far, not from the byte offset, so it names a
    // screen cell: after two good glyphs the fault is reported at column 3, however many bytes
    // those two took.
    if (read_utf8(std::string_view(text).substr(i), glyph, length) != Utf8Read::Complete)
      fail(file, line, static_cast<int>(out.size()) + 1, "not UTF-8");
    out += glyph;
    i += length;
  }
  return out;
}

// Legend lines: "<code> <hex attribute> <description>"; '#' starts a comment.
std::map<char, std::uint8_t> read_legend(const std::filesystem::path& file) {
  std::map<char, std::uint8_t> legend;
  const auto lines = read_lines(file);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.empty() || line[0] == '#') continue;
    // Fields are split at white space and the rest of the line is not looked at, so the
    // description may hold anything.
    std::istringstream fields(line);
    std::string code, hex;
    fields >> code >> hex;
    unsigned value = 0;
    // The size tests matter because sscanf alone would also take "7" or the first two digits of
    // "007". A code must be a single byte, since read_image looks up one byte per cell.
    if (code.size() != 1 || hex.size() != 2 || std::sscanf(hex.c_str(), "%2x", &value) != 1)
      fail(file, static_cast<int>(n) + 1, 0, "expected: <code> <two hex digits> <colours>");
    // A repeated code stops the run; otherwise the later line would silently recolour the cells
    // that use it.
    if (legend.count(code[0])) fail(file, static_cast<int>(n) + 1, 1, "code given twice");
    legend[code[0]] = static_cast<std::uint8_t>(value);
  }
  return legend;
}

// An image from its two layers, 25 lines of at most 80 cells each. Short
// lines and missing cells are blanks in light grey on black, so an editor
// that trims trailing blanks changes nothing.
std::array<std::uint8_t, SCREEN_IMAGE_BYTES> read_image(const std::filesystem::path& chars_file,
                                                        const std::filesystem::path& attrs_file,
                                                        const std::map<char, std::uint8_t>& legend) {
  // Cells lie row by row, two bytes each, the character at the even offset and its attribute right
  // after it. The third cell of the second row is cell 1 * 80 + 2 = 82, so it takes bytes 164 and
  // 165.
  std::array<std::uint8_t, SCREEN_IMAGE_BYTES> bytes{};
  // Blanks are laid down first, and the layers then overwrite just the cells they mention. The two
  // layers may therefore differ in line length.
  for (int k = 0; k < SCREEN_IMAGE_BYTES / 2; ++k) {
    bytes[2 * k] = ' ';
    bytes[2 * k + 1] = 0x07;
  }
  const auto char_lines = read_lines(chars_file);
  const auto attr_lines = read_lines(attrs_file);
  if (char_lines.size() != 25) fail(chars_file, 0, 0, "must have 25 lines");
  if (attr_lines.size() != 25) fail(attrs_file, 0, 0, "must have 25 lines");
  for (int row = 0; row < 25; ++row) {
    const std::u32string glyphs = decode_utf8(char_lines[row], chars_file, row + 1);
    // The length is tested after decoding, since a block character takes several bytes in UTF-8
    // but one cell. The test also has to come before the writes: an 81st glyph would land in the
    // first cell of the next row, or past the array on the last row.
    if (glyphs.size() > 80) fail(chars_file, row + 1, 81, "line longer than 80 cells");
    for (std::size_t col = 0; col < glyphs.size(); ++col) {
      // A negative result means that the glyph has no CP437 code. It must be caught before the
      // cast, which would turn it into some valid-looking byte.
      const int code = unicode_to_cp437(glyphs[col]);
      if (code < 0) fail(chars_file, row + 1, static_cast<int>(col) + 1, "no CP437 character");
      bytes[2 * (row * 80 + col)] = static_cast<std::uint8_t>(code);
    }
    // The attribute layer is not decoded: one byte is one cell, matching the one-byte keys of the
    // legend.
    const std::string& codes = attr_lines[row];
    if (codes.size() > 80) fail(attrs_file, row + 1, 81, "line longer than 80 cells");
    for (std::size_t col = 0; col < codes.size(); ++col) {
      const auto found = legend.find(codes[col]);
      if (found == legend.end())
        fail(attrs_file, row + 1, static_cast<int>(col) + 1,
             std::string("code '") + codes[col] + "' is not in the legend");
      bytes[2 * (row * 80 + col) + 1] = found->second;
    }
  }
  return bytes;
}

// Prompt tables: a line `prompt NAME "TEXT"`, then one line per frame of 17
// letters: g dark grey (0x08), L light grey (0x07), W white (0x0F).
std::map<std::string, std::pair<std::string, ShinePrompt>> read_prompts(
    const std::filesystem::path& file) {
  std::map<std::string, std::pair<std::string, ShinePrompt>> prompts;
  const auto lines = read_lines(file);
  // The name and the frame count are the parser's state: the prompt being filled and how many of
  // its frames have been read. Blank and comment lines leave both alone, so they may stand between
  // frames.
  std::string name;
  int frame = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const int line_number = static_cast<int>(n) + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("prompt ")) {
      // A prompt's frames can be counted only once its block has ended, which is when the next
      // prompt line comes. The last block has no such line and is checked after the loop.
      if (!name.empty() && frame != FRAME_COUNT)
        fail(file, line_number, 0, name + " needs 18 frames");
      const auto open = line.find('"');
      const auto close = line.rfind('"');
      // With a single quote mark both searches find the same place, which the second test refuses.
      // The text runs from the first mark to the last, so it may hold quote marks itself.
      if (open == std::string::npos || close <= open)
        fail(file, line_number, 0, "expected: prompt NAME \"TEXT\"");
      name = line.substr(7, line.find(' ', 7) - 7);
      // This must come before the first use of prompts[name], because that use creates the entry
      // and the test would then find it.
      if (prompts.count(name)) fail(file, line_number, 0, name + " given twice");
      prompts[name].first = line.substr(open + 1, close - open - 1);
      if (prompts[name].first.size() != PROMPT_CELLS)
        fail(file, line_number, 0, "the text must be 17 characters");
      frame = 0;
      continue;
    }
    if (name.empty()) fail(file, line_number, 0, "frame before any prompt line");
    // Keeps the frame index within 0..17 for the writes below; a nineteenth frame would go past
    // the prompt's table.
    if (frame == FRAME_COUNT) fail(file, line_number, 0, name + " has more than 18 frames");
    if (line.size() != PROMPT_CELLS) fail(file, line_number, 0, "a frame is 17 letters");
    auto& [text, prompt] = prompts[name];
    for (int cell = 0; cell < PROMPT_CELLS; ++cell) {
      const char letter = line[cell];
      // Zero marks an unknown letter, which works because none of the three attributes is zero.
      const std::uint8_t attribute = letter == 'g' ? 0x08 : letter == 'L' ? 0x07
                                     : letter == 'W' ? 0x0F : 0;
      if (attribute == 0) fail(file, line_number, cell + 1, "letters are g, L and W");
      // The character comes from the prompt line's text and the frame line gives only the colour,
      // so the frames of a prompt cannot differ in wording.
      prompt.bytes[frame * PROMPT_FRAME_BYTES + 2 * cell] = static_cast<std::uint8_t>(text[cell]);
      prompt.bytes[frame * PROMPT_FRAME_BYTES + 2 * cell + 1] = attribute;
    }
    ++frame;
  }
  if (!name.empty() && frame != FRAME_COUNT) fail(file, 0, 0, name + " needs 18 frames");
  return prompts;
}

// The header art: its lines, each between two '|' marks; '#' starts a
// comment line.
std::array<std::string, HEADER_ART_LINES> read_header_art(const std::filesystem::path& file) {
  std::array<std::string, HEADER_ART_LINES> art;
  std::size_t count = 0;
  const auto lines = read_lines(file);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const int line_number = static_cast<int>(n) + 1;
    if (line.empty() || line[0] == '#') continue;
    // The size test catches a lone '|', which is both first and last character and would make
    // size() - 2 wrap around. The closing mark also protects trailing blanks, which count towards
    // the line lengths that check_header_art demands.
    if (line.size() < 2 || line.front() != '|' || line.back() != '|')
      fail(file, line_number, 0, "an art line stands between two '|' marks");
    // Tested before art[count] is used, so an extra line fails instead of being written past the
    // array.
    if (count == HEADER_ART_LINES) fail(file, line_number, 0, "more than 8 art lines");
    const std::u32string glyphs = decode_utf8(line.substr(1, line.size() - 2), file, line_number);
    for (std::size_t col = 0; col < glyphs.size(); ++col) {
      const int code = unicode_to_cp437(glyphs[col]);
      // The column is counted in the file's line: one is added for the opening '|' and one because
      // columns start at 1.
      if (code < 0) fail(file, line_number, static_cast<int>(col) + 2, "no CP437 character");
      art[count] += static_cast<char>(code);
    }
    ++count;
  }
  if (count != HEADER_ART_LINES) fail(file, 0, 0, "must have 8 art lines");
  return art;
}

// A C++ string literal of CP437 bytes: octal escapes for everything but
// plain printable ASCII, so no escape runs into the next character.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    // Where char is signed, a CP437 byte such as 0xDB is negative; without the cast the range test
    // and the octal output would both go wrong.
    const auto u = static_cast<unsigned char>(c);
    // '?' is escaped too, so that the art cannot form a trigraph in the generated source.
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char escape[8];
      // An octal escape takes at most three digits, so writing all three closes it. 0xDB becomes
      // \333, and a '1' after it stays a character of its own; a hex escape would go on and
      // swallow it.
      std::snprintf(escape, sizeof escape, "\\%03o", u);
      out += escape;
    }
  }
  return out + "\"";
}

// Writes the inside of a brace list, 16 values to a line. The comma after the last value is
// allowed there, so it needs no special case.
void write_bytes(std::ostream& out, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i]);
    out << hex;
  }
  out << "\n";
}

// The output follows the member order of ScreenImage: the bytes, then the last-cell pair. The pair
// is converted to unsigned because a stream would print a std::uint8_t as a character.
void write_image(std::ostream& out, const char* name, const ScreenImage& image) {
  out << "const ScreenImage " << name << "{{";
  write_bytes(out, image.bytes.data(), image.bytes.size());
  out << "}, " << unsigned(image.last_character) << ", " << unsigned(image.last_attribute)
      << "};\n\n";
}

void write_prompt(std::ostream& out, const char* name, const ShinePrompt& prompt) {
  out << "const ShinePrompt " << name << "{{";
  write_bytes(out, prompt.bytes.data(), prompt.bytes.size());
  out << "}};\n\n";
}

// Input that cannot be parsed throws at once, while broken drawing rules are gathered from the
// screens, prompts and header and reported together, so one run shows them all. Nothing is written
// before both stages have passed.
int run(const std::filesystem::path& art, const std::filesystem::path& output,
        const std::filesystem::path& bin_dir) {
  const auto legend = read_legend(art / "attributes.txt");
  ScreenImage form{read_image(art / "form.chars.txt", art / "form.attrs.txt", legend),
                   FORM_LAST_CHARACTER, FORM_LAST_ATTRIBUTE};
  ScreenImage conditions{
      read_image(art / "conditions.chars.txt", art / "conditions.attrs.txt", legend),
      CONDITIONS_LAST_CHARACTER, CONDITIONS_LAST_ATTRIBUTE};
  auto prompts = read_prompts(art / "prompts.txt");
  // With the three names present and the size equal to three, no other prompt can be there. It
  // also means that the prompts[...] lookups below find entries and do not create empty ones.
  for (const char* name : {"INFO_PROMPT", "SAVE_PROMPT", "QUIT_PROMPT"})
    if (!prompts.count(name)) fail(art / "prompts.txt", 0, 0, std::string(name) + " is missing");
  if (prompts.size() != 3) fail(art / "prompts.txt", 0, 0, "holds a prompt the program lacks");

  std::vector<RuleBreak> breaks = check_form_screen(form);
  for (auto& b : check_conditions_screen(conditions)) breaks.push_back(b);
  const ShinePrompt& info = prompts["INFO_PROMPT"].second;
  const ShinePrompt& save = prompts["SAVE_PROMPT"].second;
  const ShinePrompt& quit = prompts["QUIT_PROMPT"].second;
  for (auto& b : check_prompt("INFO_PROMPT", info, INFO_PROMPT_TEXT)) breaks.push_back(b);
  for (auto& b : check_prompt("SAVE_PROMPT", save, SAVE_PROMPT_TEXT)) breaks.push_back(b);
  // QUIT_PROMPT is also compared with SAVE_PROMPT, so a colour changed in one frame table has to
  // be changed in the other.
  for (auto& b : check_prompt("QUIT_PROMPT", quit, QUIT_PROMPT_TEXT, &save)) breaks.push_back(b);
  const auto header = read_header_art(art / "header.txt");
  // These views point into the strings of header, which must stay alive and unchanged while they
  // are in use.
  std::array<std::string_view, HEADER_ART_LINES> header_lines;
  for (std::size_t i = 0; i < HEADER_ART_LINES; ++i) header_lines[i] = header[i];
  for (auto& b : check_header_art(header_lines)) breaks.push_back(b);
  if (!breaks.empty()) {
    for (const auto& b : breaks) std::cerr << art.string() << ": " << describe(b) << "\n";
    std::cerr << breaks.size() << " broken rule(s); no data written\n";
    return 1;
  }

  // The new text goes to a neighbouring file first and takes the real name by a rename. If writing
  // fails, the previous output is still there whole. The inner block closes the stream before the
  // rename.
  const std::filesystem::path temporary = output.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << "// Made by mkscreens from src/data/art; edit the art, not this file.\n"
        << "#include \"data/header_art.h\"\n"
        << "#include \"data/screen_image.h\"\n\n";
    write_image(out, "FORM_SCREEN", form);
    write_image(out, "CONDITIONS_SCREEN", conditions);
    write_prompt(out, "INFO_PROMPT", info);
    write_prompt(out, "SAVE_PROMPT", save);
    write_prompt(out, "QUIT_PROMPT", quit);
    out << "const std::array<std::string_view, HEADER_ART_LINES> HEADER_ART{{\n";
    // The length is written out beside each literal, so the view's size does not depend on finding
    // a terminator.
    for (const std::string& line : header)
      out << "    std::string_view(" << literal(line) << ", " << line.size() << "),\n";
    out << "}};\n";
    // A stream stays failed once an operation fails, so this one test covers the opening and the
    // insertions above.
    if (!out) fail(temporary, 0, 0, "cannot be written");
  }
  std::filesystem::rename(temporary, output);

  // These files come after the rename, so a failure here still leaves the new source in place.
  // They hold the 4000 image bytes without the separate last-cell pair.
  if (!bin_dir.empty()) {
    for (const auto& [name, image] : {std::pair{"form.bin", &form}, {"conditions.bin", &conditions}}) {
      std::ofstream out(bin_dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(image->bytes.data()), SCREEN_IMAGE_BYTES);
      if (!out) fail(bin_dir / name, 0, 0, "cannot be written");
    }
  }
  return 0;
}

}  // namespace

// Exit codes: 0 when the output was written, 1 for bad input, broken rules or a failed write, 2
// for a wrong number of arguments.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: mkscreens ART_DIR OUT.cpp [BIN_DIR]\n";
    return 2;
  }
  try {
    return run(argv[1], argv[2], argc == 4 ? argv[3] : "");
  } catch (const Failure& failure) {
    std::cerr << failure.message << "\n";
    // The next handler takes library errors, such as a rename that the file system refuses.
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "mkscreens: " << error.what() << "\n";
    return 1;
  }
}
