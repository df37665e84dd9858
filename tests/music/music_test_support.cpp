/*
 * Reads and writes whole files as raw bytes, throwing when a file cannot be opened, so a test
 * stops there instead of comparing empty data.
 */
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

const std::vector<std::uint8_t>& built_module() {
  // Read on the first call only; later calls return the same vector, so begin() and end() of
  // separate calls match.
  static const std::vector<std::uint8_t> module = read_file(MUSIC_MODULE);
  return module;
}
