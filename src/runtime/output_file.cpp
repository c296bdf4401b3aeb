#include "runtime/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "runtime/result_table.h"

namespace {

int32_t lastError() { return errno != 0 ? errno : EIO; }

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file whose contents are replaced: the path itself, or what a link to a regular file
// leads to. Devices and FIFOs are written in place (`direct`). `mode` is the existing file's
// mode, or the one a new file gets.
struct Target {
  std::string path;
  bool direct = false;
  mode_t mode = 0;
};

int32_t resolveTarget(const char* path, Target* target) {
  if (path == nullptr || path[0] == '\0') return ENOENT;
  errno = 0;
  target->path = path;
  target->mode = newFileMode();
  struct stat info;
  if (lstat(path, &info) != 0) return errno == ENOENT ? 0 : lastError();
  if (S_ISLNK(info.st_mode)) {
    struct stat linked;
    if (stat(path, &linked) != 0) return 0;  // a dangling link is replaced as a new file
    info = linked;
    if (S_ISREG(info.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(path, resolved) == nullptr) return lastError();
      target->path = resolved;
    }
  }
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) target->direct = true;
  target->mode = info.st_mode & 07777;
  return 0;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Named temporaries are ".NAME.XXXXXX" beside the target NAME (the X six letters or digits).
std::string temporaryStem(const std::string& target) {
  const std::string folder = folderOf(target);
  return (folder == "/" ? "" : folder) + "/." + nameOf(target) + ".";
}

bool isTemporaryOf(const char* entry, const std::string& name) {
  const std::size_t n = std::strlen(entry);
  if (n != name.size() + 8 || entry[0] != '.' ||
      std::strncmp(entry + 1, name.c_str(), name.size()) != 0 || entry[name.size() + 1] != '.') {
    return false;
  }
  for (const char* c = entry + name.size() + 2; *c != '\0'; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// A new, empty temporary file beside `target`; -1 with errno set when the folder refuses it.
int makeTemporary(const std::string& target, std::string* temporary) {
  *temporary = temporaryStem(target) + "XXXXXX";
  return mkostemp(temporary->data(), O_CLOEXEC);
}

// Whether an unnamed file can be given a name later: linking one goes through its entry in
// /proc (linkat with AT_EMPTY_PATH needs a privilege a user does not have).
bool canNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// An unnamed file in the target's folder (O_TMPFILE), which vanishes with the process unless it
// is given a name; -1 where the file system has none.
int makeUnnamed(const std::string& target, mode_t mode) {
  if (!canNameUnnamedFiles()) return -1;
  return ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Gives the unnamed file `fd` a new temporary name beside `target`; 0 or the error number.
int32_t nameUnnamed(int fd, const std::string& target, std::string* temporary) {
  char from[64];
  std::snprintf(from, sizeof from, "/proc/self/fd/%d", fd);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::minstd_rand pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = temporaryStem(target);
    for (int i = 0; i < 6; ++i) *temporary += kLetters[pick() % (sizeof kLetters - 1)];
    if (linkat(AT_FDCWD, from, AT_FDCWD, temporary->c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) break;
  }
  temporary->clear();
  return lastError();
}

// Named temporaries of `target` that a writer killed before it finished left behind: those of
// this user last changed more than a day ago go. (A younger one may be another writer's.)
void removeStaleTemporaries(const std::string& target) {
  const std::string folder = folderOf(target), name = nameOf(target);
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  const std::time_t dayAgo = std::time(nullptr) - 24 * 60 * 60;
  while (const dirent* e = readdir(d)) {
    if (!isTemporaryOf(e->d_name, name)) continue;
    struct stat info;
    if (fstatat(dirfd(d), e->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == geteuid() && info.st_mtime < dayAgo) {
      unlinkat(dirfd(d), e->d_name, 0);
    }
  }
  closedir(d);
}

int32_t writeAll(int fd, const void* bytes, std::size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

constexpr std::size_t kOutputBufferSize = std::size_t{1} << 20;

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { abandon(); }

int32_t OutputFile::open(const char* path) {
  abandon();
  error_ = 0;
  finished_ = false;
  size_ = 0;
  used_ = 0;
  Target target;
  int32_t r = resolveTarget(path, &target);
  if (r != 0) return error_ = r;
  target_ = target.path;
  direct_ = target.direct;
  mode_ = target.mode;
  if (direct_) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else {
    removeStaleTemporaries(target_);
    // Unnamed until it is complete, so that a writer killed on the way leaves nothing behind;
    // a file system without unnamed files gets a named temporary.
    fd_ = makeUnnamed(target_, mode_);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) fd_ = makeTemporary(target_, &temporary_);
  }
  if (fd_ < 0) return error_ = lastError();
  if (!buffer_) buffer_.reset(new char[kOutputBufferSize]);
  return 0;
}

int32_t OutputFile::flush() {
  if (error_ == 0 && used_ > 0) error_ = writeAll(fd_, buffer_.get(), used_);
  used_ = 0;
  startWriteBack();
  return error_;
}

void OutputFile::startWriteBack() {
  // The disk starts on what is written while the rest is made; the fsync of finish then has less
  // left to wait for. Only a hint: its failure changes nothing.
  if (error_ == 0 && fd_ >= 0 && !direct_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int32_t OutputFile::write(const void* bytes, std::size_t size) {
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ != 0) return error_;
  size_ += size;
  if (used_ + size <= kOutputBufferSize) {
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
    return 0;
  }
  if (flush() != 0) return error_;
  // A large piece goes straight to the file.
  if (size >= kOutputBufferSize) {
    error_ = writeAll(fd_, bytes, size);
    startWriteBack();
    return error_;
  }
  std::memcpy(buffer_.get(), bytes, size);
  used_ = size;
  return 0;
}

int32_t OutputFile::finish() {
  if (finished_) return error_;
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  int32_t r = flush();
  if (fd_ < 0) return r;
  if (!direct_) {
    if (r == 0 && fchmod(fd_, mode_) != 0) r = lastError();
    // Complete on the disk before it takes the target's name.
    if (r == 0 && fsync(fd_) != 0) r = lastError();
  }
  finished_ = true;
  // An unnamed file stays open: it is named through its descriptor when committed.
  if (!unnamed_ || r != 0) {
    if (close(fd_) != 0 && r == 0) r = lastError();
    fd_ = -1;
  }
  return error_ = r;
}

int32_t OutputFile::commit() {
  int32_t r = finish();
  if (r == 0 && unnamed_) {
    // A name of its own first, since a link cannot replace the target; then the rename.
    r = error_ = nameUnnamed(fd_, target_, &temporary_);
    close(fd_);
    fd_ = -1;
    unnamed_ = false;
  }
  if (direct_ || temporary_.empty()) return r;
  if (r == 0 && rename(temporary_.c_str(), target_.c_str()) != 0) r = error_ = lastError();
  if (r != 0) {
    unlink(temporary_.c_str());
    temporary_.clear();
    return r;
  }
  temporary_.clear();
  // The rename itself reaches the disk with the folder; a failure here loses nothing.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return 0;
}

void OutputFile::abandon() {
  if (fd_ >= 0) close(fd_);  // an unnamed file goes with it
  fd_ = -1;
  unnamed_ = false;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  used_ = 0;
}

int32_t replaceFileContents(const char* path, const void* bytes, std::size_t size) {
  OutputFile file;
  int32_t r = file.open(path);
  if (r == 0) r = file.write(bytes, size);
  if (r == 0) r = file.commit();
  return r;
}

int32_t checkOutputPath(const char* path) {
  Target target;
  const int32_t r = resolveTarget(path, &target);
  if (r != 0) return r;
  if (target.direct) {
    // O_NONBLOCK: a FIFO without a reader says so (ENXIO) instead of waiting for one.
    const int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return lastError();
    close(fd);
    return 0;
  }
  int fd = makeUnnamed(target.path, target.mode);
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  std::string temporary;
  fd = makeTemporary(target.path, &temporary);
  if (fd < 0) return lastError();
  close(fd);
  unlink(temporary.c_str());
  return 0;
}

std::string outputExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool checkOutputName(const std::string& path, bool known, const char* rule, std::string* error) {
  std::string why;
  if (path.empty()) {
    why = "the output file has no name";
  } else if (!known) {
    why = path + ": " + rule;
  } else if (const int32_t r = checkOutputPath(path.c_str()); r != 0) {
    why = outputFailureText(path, r);
  } else {
    return true;
  }
  if (error != nullptr) *error = why;
  return false;
}

std::string outputFailureText(const std::string& path, const std::string& reason, bool kept) {
  return (path.empty() ? std::string("\"\"") : path) + ": " + reason +
         (kept ? "; the existing file is kept" : "");
}

std::string outputFailureText(const std::string& path, int32_t code, bool kept) {
  return outputFailureText(path, describeResult(kSystemResults, code), kept);
}

bool isRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
