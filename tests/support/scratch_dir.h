// A fresh directory to run in, for code that works in the current directory.
#pragma once

#include <string>

// Makes a fresh directory under /tmp the current one; goes back and removes
// it again, read-only entries included, when destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);
