// compose_module SCORE MODULE: writes the HSC-Tracker module of a score.
// A score with faults writes nothing, names each fault with its line and
// fails, so the build stops there.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: compose_module SCORE MODULE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const hsc::ComposeResult result = hsc::compose(text.str());
  for (const auto& e : result.errors) std::cerr << argv[1] << ":" << e.line << ": " << e.message << "\n";
  if (!result.errors.empty()) return 1;

  const std::string partial = std::string(argv[2]) + ".partial";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(result.module.data()), static_cast<std::streamsize>(result.module.size()));
  out.close();
  if (!out || std::rename(partial.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot be written\n";
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
