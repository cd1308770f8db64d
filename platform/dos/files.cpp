// DOS file names, the path search, DOS text streams and raw file handles.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos.h"

namespace dos {

namespace {

// Finds files by DOS-style names and reads them, either as text streams or through raw handles.
// searchpath_in, fopen and open_read pass names through dos_name, which falls back to matching
// without regard to case; find_program takes names exactly as given. Text streams share one
// reading logic in TextStreamBase, which asks its subclass for single bytes by offset, from a
// buffered descriptor or from memory. Streams and handles own their descriptors and close them
// when destroyed.
constexpr int kCtrlZ = 0x1A;
constexpr size_t kStreamBuffer = 4096;

bool exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

// Anything but a directory counts, so a device or pipe passes too; stat follows symbolic links.
bool is_file(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The entry of `dir` whose name matches `name` without regard to case (the
// first in sorted order, so the choice does not depend on the directory).
std::optional<std::string> match_in(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> hits;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) hits.emplace_back(e->d_name);
  }
  closedir(d);
  if (hits.empty()) return std::nullopt;
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

// Only prefixes the current directory and drops one leading "./"; ".." and links stay unresolved.
// If the current directory can't be had, the path comes back as it was.
std::string absolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return p;
  std::string out = join(cwd, p.starts_with("./") ? p.substr(2) : p);
  std::free(cwd);
  return out;
}

// The reading logic of a DOS text stream over raw bytes at file offsets.
class TextStreamBase : public TextStream {
 public:
  char* gets(char* buf, int n) override {
    if (!buf || n <= 0) return nullptr;
    int i = 0;
    while (i < n - 1) {
      const int c = getc();
      if (c == EOF) break;
      buf[i++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    // Nothing read means the end of the text, but a last line without a newline is still returned.
    // With n == 1 there is only room for the terminator, so the result is an empty string.
    if (i == 0 && n > 1) return nullptr;
    buf[i] = '\0';
    return buf;
  }

  int getc() override {
    const int c = raw(pos_);
    // The position stays put, so a Ctrl-Z keeps ending the text on every further call until a seek
    // moves away from it.
    if (c < 0 || c == kCtrlZ) {
      eof_ = true;
      return EOF;
    }
    // The pair counts as one character but two bytes, so tell still gives raw file offsets that
    // seek accepts. A carriage return without a newline after it is passed through.
    if (c == '\r' && raw(pos_ + 1) == '\n') {
      pos_ += 2;
      return '\n';
    }
    ++pos_;
    return c;
  }

  int32_t tell() override { return static_cast<int32_t>(pos_); }

  // A negative position changes nothing. One past the end is accepted, and the next getc then
  // reports the end.
  int seek(int32_t pos) override {
    if (pos < 0) return -1;
    pos_ = pos;
    eof_ = false;
    invalidate();
    return 0;
  }

  void rewind() override { seek(0); }

  bool eof() const override { return eof_; }

 protected:
  // The byte at file offset `p`, or -1 past the end.
  virtual int raw(int64_t p) = 0;
  // Forgets buffered bytes (after a seek the file may have changed).
  virtual void invalidate() {}

 private:
  int64_t pos_ = 0;
  bool eof_ = false;
};

class FileTextStream final : public TextStreamBase {
 public:
  explicit FileTextStream(int fd) : fd_(fd) {}
  ~FileTextStream() override { close(fd_); }
  // A copy would close the same descriptor a second time.
  FileTextStream(const FileTextStream&) = delete;
  FileTextStream& operator=(const FileTextStream&) = delete;

 protected:
  int raw(int64_t p) override {
    // The buffer holds the bytes start_ .. start_ + len_ - 1. An offset outside it, before or
    // after, refills from that offset: asking for 5000 loads at most bytes 5000 to 9095.
    if (p < start_ || p >= start_ + static_cast<int64_t>(len_)) {
      ssize_t n;
      while ((n = pread(fd_, buf_, sizeof buf_, p)) < 0 && errno == EINTR) {
      }
      start_ = p;
      // A read error and the end of the file look alike here: both leave the buffer empty and give
      // -1.
      len_ = n > 0 ? static_cast<size_t>(n) : 0;
      if (len_ == 0) return -1;
    }
    // Through unsigned char, byte 0xFF becomes 255 and can't be taken for the -1 of the end.
    return static_cast<unsigned char>(buf_[p - start_]);
  }
  void invalidate() override { len_ = 0; }

 private:
  int fd_;
  int64_t start_ = 0;
  size_t len_ = 0;
  char buf_[kStreamBuffer];
};

class MemTextStream final : public TextStreamBase {
 public:
  explicit MemTextStream(std::string bytes) : bytes_(std::move(bytes)) {}

 protected:
  int raw(int64_t p) override {
    if (p < 0 || p >= static_cast<int64_t>(bytes_.size())) return -1;
    return static_cast<unsigned char>(bytes_[static_cast<size_t>(p)]);
  }

 private:
  std::string bytes_;
};

}  // namespace

// --- file names -----------------------------------------------------------------

std::string join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

// Returns the path unchanged when it exists as written or when some component has no match, so a
// caller's open then fails on the name it was given. With only data/file.txt on disk,
// "Data/FILE.TXT" grows as "data/", then "data/file.txt".
std::string dos_name(std::string_view path) {
  const std::string p(path);
  if (p.empty() || exists(p)) return p;
  // Component by component: the exact name where it exists, else a
  // case-insensitive match in the directory found so far.
  std::string out = p[0] == '/' ? "/" : "";
  size_t i = p[0] == '/' ? 1 : 0;
  while (i <= p.size()) {
    size_t slash = p.find('/', i);
    if (slash == std::string::npos) slash = p.size();
    const std::string comp = p.substr(i, slash - i);
    i = slash + 1;
    // Repeated slashes collapse here, and the empty piece after a trailing slash is skipped.
    if (comp.empty()) continue;
    const std::string exact = out + comp;
    if (comp == "." || comp == ".." || exists(exact)) {
      out = exact;
    } else if (auto m = match_in(out.empty() ? "." : out, comp)) {
      out += *m;
    } else {
      return p;
    }
    if (slash < p.size()) out += '/';
  }
  return out;
}

namespace {

// The directories of a PATH value in order; an empty entry is the current
// directory.
std::vector<std::string> path_dirs(std::string_view path_value) {
  std::vector<std::string> dirs;
  size_t i = 0;
  // The <= lets a trailing colon yield a last empty entry: "a:" gives "a" and ".". An empty value
  // gives just ".".
  while (i <= path_value.size()) {
    size_t colon = path_value.find(':', i);
    if (colon == std::string_view::npos) colon = path_value.size();
    const std::string_view dir = path_value.substr(i, colon - i);
    dirs.emplace_back(dir.empty() ? "." : dir);
    i = colon + 1;
  }
  return dirs;
}

}  // namespace

std::optional<std::string> searchpath_in(std::string_view name, std::string_view path_value) {
  if (name.empty()) return std::nullopt;
  const std::string given = dos_name(name);
  if (is_file(given)) return absolute(given);
  const size_t slash = name.find_last_of("/\\");
  // The PATH search uses the last component alone; any directory in the name counts only for the
  // direct try above.
  const std::string_view bare = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (bare.empty()) return std::nullopt;
  for (const std::string& dir : path_dirs(path_value)) {
    const std::string candidate = dos_name(join(dir, bare));
    if (is_file(candidate)) return absolute(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> searchpath(std::string_view name) {
  const char* p = std::getenv("PATH");
  return searchpath_in(name, p ? p : "");
}

// A name with a slash is tried only where it points. Others are looked up in PATH alone, so the
// current directory is searched only through an empty entry or an empty or unset PATH.
std::optional<std::string> find_program(std::string_view name) {
  auto runnable = [](const std::string& p) {
    // The regular-file test is needed because execute permission on a directory means it may be
    // searched, and access would accept it.
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    const std::string given(name);
    return runnable(given) ? std::optional<std::string>(given) : std::nullopt;
  }
  const char* p = std::getenv("PATH");
  for (const std::string& dir : path_dirs(p ? p : "")) {
    const std::string candidate = join(dir, name);
    if (runnable(candidate)) return candidate;
  }
  return std::nullopt;
}

// --- DOS text streams --------------------------------------------------------------

std::unique_ptr<TextStream> fopen(std::string_view path, std::string_view mode) {
  const bool update = mode == "r+t" || mode == "r+";
  if (!update && mode != "rt" && mode != "r") return nullptr;
  const std::string p = dos_name(path);
  // Nothing is ever written through the stream, but "r+" promises the file
  // may be: refuse one the user may not write, and one without any write
  // permission (DOS's read-only attribute) even for root.
  if (update && access(p.c_str(), W_OK) != 0) return nullptr;
  const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checked on the open descriptor, so the answer concerns the very file that will be read. A
  // directory opens read-only without error and has to be refused here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (update && (st.st_mode & 0222) == 0)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileTextStream>(fd);
}

std::unique_ptr<TextStream> memopen(std::string bytes) {
  return std::make_unique<MemTextStream>(std::move(bytes));
}

// --- raw file handles -----------------------------------------------------------------

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    // Ownership moves: the source is left with -1, so its destructor closes nothing.
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Handle::~Handle() {
  if (fd_ >= 0) close(fd_);
}

Handle open_read(std::string_view path) {
  const std::string p = dos_name(path);
  const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Handle{};
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return Handle{};
  }
  return Handle{fd};
}

int64_t filelength(const Handle& h) {
  struct stat st {};
  if (!h.ok() || fstat(h.fd(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t read(const Handle& h, std::span<uint8_t> buf) {
  if (!h.ok()) return -1;
  size_t total = 0;
  // One call may deliver less than asked, so reading goes on until the buffer is full or the file
  // ends. A result shorter than the buffer is therefore no error by itself.
  while (total < buf.size()) {
    const ssize_t n = ::read(h.fd(), buf.data() + total, buf.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already read are reported rather than lost; -1 is returned only when the failure
      // came before the first byte.
      return total > 0 ? static_cast<int64_t>(total) : -1;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(total);
}

}  // namespace dos
