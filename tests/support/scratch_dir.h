// A fresh directory to run in, for code that works in the current directory,
// and what it holds, to compare before and after.
#pragma once

#include <string>
#include <vector>

// Makes a fresh directory under /tmp the current one; goes back and removes
// it again, read-only entries included, when destroyed. It sits inside a
// fresh directory of its own, which goes too: whatever lands in "..".
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string outer_;
  std::string path_;
  std::string previous_;
};

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// What a directory holds, one level deep: every entry (hidden ones too) with
// its kind, permission bits and, for files and links, what they hold.
struct DirEntry {
  std::string name;
  char kind;  // 'f' file, 'd' directory, 'l' link, '?' other
  unsigned mode;
  std::string content;  // file bytes, link target, or the names inside a directory
  bool operator==(const DirEntry&) const = default;
};
std::vector<DirEntry> snapshot(const std::string& dir = ".");
std::string describe(const std::vector<DirEntry>& entries);
