/*
 * Gives a test a throwaway working directory, and turns a directory's contents into sorted records
 * that can be compared. The constructor changes the current directory of the whole process and the
 * destructor restores it before deleting the tree, so nested objects must end in reverse order.
 * snapshot fills in file contents through read_bytes, and describe prints the resulting records.
 */
#include "support/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  char templ[] = "/tmp/zarvform-test-XXXXXX";
  if (!::mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
  // One level down, so that a "../" name the program should have refused
  // still lands in a folder of the test's own, and goes with it.
  outer_ = templ;
  path_ = outer_ + "/scratch";
  fs::create_directory(path_);
  // Must be read before the switch below, since the destructor goes back here.
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overloads are used because an exception leaving a destructor would end the
  // process.
  fs::current_path(previous_, ignored);
  // Read-only entries must not stop the clean-up.
  fs::permissions(outer_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // A directory is opened up before the iterator's next step descends into it. Links are skipped
  // because fs::permissions follows them and could change something outside the tree.
  for (const auto& e : fs::recursive_directory_iterator(outer_, ignored))
    if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(outer_, ignored);
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<DirEntry> snapshot(const std::string& dir) {
  std::vector<DirEntry> entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    // lstat describes a link itself, so a link to a file is recorded as a link.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    DirEntry d{e.path().filename().string(), '?', static_cast<unsigned>(st.st_mode & 07777), {}};
    if (S_ISREG(st.st_mode)) {
      d.kind = 'f';
      d.content = read_bytes(e.path());
    } else if (S_ISLNK(st.st_mode)) {
      d.kind = 'l';
      d.content = fs::read_symlink(e.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      d.kind = 'd';
      std::vector<std::string> inside;
      for (const auto& i : fs::directory_iterator(e.path())) inside.push_back(i.path().filename());
      std::sort(inside.begin(), inside.end());
      for (const auto& n : inside) d.content += n + "\n";
    }
    entries.push_back(d);
  }
  // Directory iteration has no set order; sorting lets == compare two snapshots.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::string describe(const std::vector<DirEntry>& entries) {
  std::ostringstream out;
  for (const auto& e : entries)
    out << e.kind << " " << std::oct << e.mode << std::dec << " " << e.name << " (" << e.content.size()
        << " bytes)\n";
  return out.str();
}
