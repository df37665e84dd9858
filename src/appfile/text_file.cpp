#include "appfile/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/console.h"

namespace {

// How many temporary names we try before giving up: others are taken only
// by runs that ended before their closing.
constexpr int TEMP_NAME_TRIES = 100;

std::string c_path(const ShortString& name) { return std::string(name.view()); }

// ".<name>.<pid>-<try>.tmp" in the directory of `path`: hidden, and on the
// same file system, so the final rename can't fail for crossing one.
std::string temp_name_for(std::string_view path, int attempt) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  std::string temp(path.substr(0, base));
  temp += '.';
  temp += path.substr(base);
  temp += '.';
  temp += std::to_string(::getpid());
  temp += '-';
  temp += std::to_string(attempt);
  temp += ".tmp";
  return temp;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Only a regular file we may write is replaced. A file with no write bit at
// all is read-only for everyone, root too. In a sticky directory the rename
// would be refused unless the file or the directory is ours, so such a file
// counts as one we may not replace, before anything is written.
bool may_replace(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (::access(path.c_str(), W_OK) != 0) return false;
  struct stat dir {};
  if (::stat(directory_of(path).c_str(), &dir) != 0) return false;
  const uid_t me = ::geteuid();
  return !(dir.st_mode & S_ISVTX) || me == 0 || st.st_uid == me || dir.st_uid == me;
}

void write_out(TextFile& file) {
  std::size_t done = 0;
  while (!file.failed && done < file.buffered) {
    const ssize_t n = ::write(file.fd, file.buffer.data() + done, file.buffered - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      file.failed = true;
  }
  file.buffered = 0;
}

bool create_temp(TextFile& file, const std::string& target) {
  // A file-size limit then fails the write, which we report, instead of
  // killing us with the temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);

  for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
    const std::string temp = temp_name_for(target, attempt);
    // Named before it exists, so no moment is left in which a signal that
    // ends us leaves it behind.
    console_remove_on_signal(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.fd = fd;
      file.path.assign(target);
      file.temp_path.assign(temp);
      return true;
    }
    if (errno != EEXIST) break;
  }
  console_remove_on_signal(nullptr);
  return false;
}

// Writes out what is buffered and closes; false when anything failed since
// the creation.
bool finish_writing(TextFile& file) {
  write_out(file);
  // Some file systems report a full disk only when the data is synced.
  bool ok = !file.failed && ::fsync(file.fd) == 0;
  if (::close(file.fd) != 0) ok = false;
  file.fd = -1;
  return ok;
}

// Gives the finished temporary file the name `name` unless something holds
// that name already (EEXIST then).
bool take_name(const std::string& temp, const std::string& name) {
  if (::link(temp.c_str(), name.c_str()) == 0) return true;
  // A file system without hard links may still rename without replacing.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  return ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

bool text_file_create(TextFile& file, std::string_view path) {
  file = TextFile{};
  if (path.empty() || temp_name_for(path, TEMP_NAME_TRIES).size() > 255) return false;
  const std::string target(path);
  if (!may_replace(target)) return false;
  return create_temp(file, target);
}

bool text_file_create_new(TextFile& file, std::string_view path) {
  file = TextFile{};
  if (path.empty() || temp_name_for(path, TEMP_NAME_TRIES).size() > 255) return false;
  return create_temp(file, std::string(path));
}

void text_file_write(TextFile& file, std::string_view bytes) {
  for (char c : bytes) {
    file.buffer[file.buffered++] = static_cast<std::uint8_t>(c);
    if (file.buffered == file.buffer.size()) write_out(file);
  }
}

void text_file_write_line(TextFile& file, std::string_view text) {
  text_file_write(file, text);
  text_file_write(file, "\r\n");
}

bool text_file_close(TextFile& file) {
  const std::string temp = c_path(file.temp_path);
  bool ok = finish_writing(file);
  if (ok && ::rename(temp.c_str(), c_path(file.path).c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    file.failed = true;
  }
  console_remove_on_signal(nullptr);
  return ok;
}

bool text_file_close_new(TextFile& file, const std::function<std::string(int)>& names, int& taken) {
  const std::string temp = c_path(file.temp_path);
  if (!finish_writing(file)) file.failed = true;
  bool named = false;
  for (int n = 0; !file.failed && !named; ++n) {
    const std::string name = names(n);
    if (name.empty() || name.size() > 255) break;
    if (take_name(temp, name)) {
      named = true;
      taken = n;
      file.path.assign(name);
    } else if (errno != EEXIST) {
      break;
    }
  }
  // After a link the temporary name is a second one; after a rename, gone.
  ::unlink(temp.c_str());
  return named;
}
