// The .DIS file's name built from an arbitrary Boardname, and the whole save
// with it in a scratch directory. A name the saving step hands to the file
// system never holds "/" or a control code, is never "." or "..", and the
// file, when one is written, is a regular file directly in the current
// directory, with nothing else left there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "appfile/save_application.h"
#include "console/cp437.h"
#include "form/form_state.h"
#include "support/sim_console.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view name) {
  std::fprintf(stderr, "file name fuzz: %s: \"%.*s\"\n", what, static_cast<int>(name.size()), name.data());
  std::abort();
}

// What the file system gets: the UTF-8 form of the CP437 name.
void check_on_disk_name(std::string_view name) {
  if (name.empty()) fail("empty name", name);
  if (name == "." || name == "..") fail("a directory's own name", name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '/') fail("a slash", name);
    if (c < 0x20 || c == 0x7F) fail("a control code", name);
    // U+0080..U+009F, the C1 controls, in UTF-8.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0)
      fail("a C1 control code", name);
  }
}

// The door's name goes on to DOS: an 8.3 name of characters DOS takes, with
// its numbered names too.
void check_door_name(const ShortString& base) {
  for (int n : {0, 1, 9, 10, 99, 1000, 1234567}) {
    const ShortString numbered = numbered_file_name(base, n);
    const std::string_view name = numbered.view();
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot > 8 || name.substr(dot) != ".DIS") fail("not an 8.3 name", name);
    for (char ch : name.substr(0, dot)) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F || c == 0xFF || std::string_view("\"*+,;<=>?[]|\\/:.").find(ch) != std::string_view::npos)
        fail("a character DOS refuses", name);
    }
  }
}

std::vector<std::string> entries() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(".");
  if (!dir) fail("can't read the scratch directory", "");
  while (const dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(dir);
  return names;
}

// Every input leaves the directory empty again, so it can go at the end.
std::string scratch_directory() {
  static char templ[] = "/tmp/zarvform-fuzz-XXXXXX";
  if (!::mkdtemp(templ)) std::abort();
  std::atexit([] { ::rmdir(templ); });
  return templ;
}

// The save runs in the scratch directory; the fuzzer's own paths, which may
// be relative, stay good outside it.
class InScratch {
 public:
  explicit InScratch(const std::string& dir) : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (back_ < 0 || ::chdir(dir.c_str()) != 0) std::abort();
  }
  ~InScratch() {
    if (::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  int back_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string scratch = scratch_directory();
  if (size > 255) return 0;
  const std::string_view boardname(reinterpret_cast<const char*>(data), size);

  const ShortString name = build_file_name(boardname);
  const bool allowed = file_name_allowed(name.view());
  if (allowed) check_on_disk_name(cp437_to_utf8(name.view()));
  if (!boardname.empty()) check_door_name(build_door_file_name(boardname));

  // The whole save, as Esc starts it.
  const InScratch in_scratch(scratch);
  SimConsole sim;
  field_value(BOARDNAME_FIELD).assign(boardname);
  int status = -1;
  try {
    save_application(RunRules::terminal());
  } catch (const ProcessEnded& ended) {
    status = ended.status;
  }
  const std::vector<std::string> left = entries();
  if (status == 0 && !boardname.empty()) {
    if (!allowed) fail("a refused name was saved", name.view());
    if (left.size() != 1 || left[0] != cp437_to_utf8(name.view())) fail("the file is not where it belongs", name.view());
    struct stat st {};
    if (::lstat(left[0].c_str(), &st) != 0 || !S_ISREG(st.st_mode)) fail("not a regular file", name.view());
    ::unlink(left[0].c_str());
  } else if (!left.empty()) {
    fail("an ending that saved nothing left an entry", name.view());
  }
  return 0;
}
