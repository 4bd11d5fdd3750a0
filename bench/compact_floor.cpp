// The floor of `compact` in one process: the least file work with the same
// effect. Reads operations from standard input, one a line, paths relative
// to ROOT:
//   R PATH      read the file whole
//   W PATH      write its bytes back, through a temporary file renamed into place
//   M OLD NEW   write OLD's bytes at NEW (making NEW's directory), remove OLD
//               and then OLD's directory if it is empty
//   X DIR       remove the files of DIR and DIR itself
// Usage: compact_floor ROOT < operations

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

bool read_file(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == out.size();
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".floor.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool remove_dir(const std::string& dir) {
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) return false;
  while (dirent* entry = ::readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ::unlink((dir + "/" + name).c_str());
  }
  ::closedir(stream);
  return ::rmdir(dir.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: compact_floor ROOT < operations\n");
    return 2;
  }
  const std::string root = std::string(argv[1]) + "/";
  std::map<std::string, std::string> texts;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string op, a, b;
    words >> op >> a >> b;
    bool ok = true;
    if (op == "R") {
      ok = read_file(root + a, texts[a]);
    } else if (op == "W") {
      ok = write_file(root + a, texts[a]);
    } else if (op == "M") {
      ::mkdir(parent_of(root + b).c_str(), 0777);
      ok = write_file(root + b, texts[a]) && ::unlink((root + a).c_str()) == 0;
      ::rmdir(parent_of(root + a).c_str());
    } else if (op == "X") {
      ok = remove_dir(root + a);
    }
    if (!ok) {
      std::fprintf(stderr, "compact_floor: %s failed\n", line.c_str());
      return 1;
    }
  }
  return 0;
}
