#include "music_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool is_report(const std::string& text, int number, const std::string& end) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  const std::string start = head;
  if (text.size() != start.size() + 10 + end.size() || text.compare(0, start.size(), start) != 0) return false;
  const std::string location = text.substr(start.size(), 9);
  for (int i = 0; i < 9; ++i) {
    const char c = location[i];
    if (i == 4 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return text.substr(start.size() + 9) == "." + end;
}

const std::vector<std::uint8_t>& built_module() {
  static const std::vector<std::uint8_t> module = read_file(MUSIC_MODULE);
  return module;
}
