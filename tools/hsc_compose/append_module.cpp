// append_module IMAGE MODULE EXE: writes the linked program image followed
// directly by the music module, which the program finds by counting back
// from the end of its own file.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "score.h"

namespace {

bool read_all(const char* path, std::vector<char>& into) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  into.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: append_module IMAGE MODULE EXE\n";
    return 2;
  }
  std::vector<char> image, module;
  if (!read_all(argv[1], image) || image.empty()) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  if (!read_all(argv[2], module) || module.size() != hsc::MODULE_BYTES) {
    std::cerr << argv[2] << ": is not a module of " << hsc::MODULE_BYTES << " bytes\n";
    return 1;
  }
  const std::string partial = std::string(argv[3]) + ".partial";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.write(module.data(), static_cast<std::streamsize>(module.size()));
  out.close();
  if (!out || ::chmod(partial.c_str(), 0755) != 0 || std::rename(partial.c_str(), argv[3]) != 0) {
    std::cerr << argv[3] << ": cannot be written\n";
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
