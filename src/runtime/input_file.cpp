#include "runtime/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
std::FILE* refuse(int fd, int32_t code, int32_t* error) {
  if (fd >= 0) close(fd);
  errno = code > 0 ? code : EINVAL;
  if (error != nullptr) *error = code;
  return nullptr;
}
}  // namespace

std::FILE* openInputFile(const char* path, int32_t* error) {
  if (path == nullptr) return refuse(-1, ENOENT, error);
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refuse(-1, errno != 0 ? errno : EIO, error);
  struct stat info;
  if (fstat(fd, &info) != 0) return refuse(fd, errno != 0 ? errno : EIO, error);
  if (S_ISDIR(info.st_mode)) return refuse(fd, EISDIR, error);
  if (!S_ISREG(info.st_mode)) return refuse(fd, kNotRegularFile, error);
  // Reads of a regular file never block; the flag goes so the stream behaves as usual.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) return refuse(fd, errno != 0 ? errno : ENOMEM, error);
  if (error != nullptr) *error = 0;
  return f;
}
