// Writing a whole file so that a failure never costs what was there before. The bytes go to a
// new temporary file in the target's folder, which is flushed to the disk and renamed over the
// target only when it is complete; on any failure the temporary goes, an existing target is
// left as it was, and the C library's error number says why (ENOSPC on a full disk).
//
// The temporary is unnamed (O_TMPFILE) where the file system allows it, and gets a name only
// when it is complete, just before the rename: a writer killed on the way leaves nothing
// behind. Elsewhere it is the hidden ".NAME.XXXXXX" beside the target NAME, and those of this
// user that are more than a day old (left by a killed writer) go when NAME is next written.
//
// A target that is a symbolic link to a regular file is replaced through the link (the link
// stays); one that is a device or a FIFO (/dev/stdout, a pipe) is written directly, since it
// holds nothing that could be lost. A new file gets the usual mode (0666 less the umask); a
// replaced one keeps its mode.
//
// OutputFile writes such a file piece by piece (a large scene need not be whole in memory);
// replaceFileContents writes one buffer through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Results: 0, or the C library's error number (ENOSPC, EACCES, ENOENT, EISDIR ...). The first
// failure sticks: later writes do nothing and commit returns it.
class OutputFile {
 public:
  OutputFile();
  // Abandons a file that was opened and not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file that is to replace `path`: the temporary beside it (or, for a device or a
  // FIFO, the target itself).
  [[nodiscard]] int32_t open(const char* path);
  // Appends the bytes (buffered). A failure is kept: every later write, finish and commit
  // returns it, so a writer may check once at the end.
  int32_t write(const void* bytes, std::size_t size);
  // The bytes written so far.
  uint64_t size() const { return size_; }
  // Writes what is buffered and flushes the file to the disk, under its temporary name (or
  // none yet): what commit does before the rename, so that several files can be made complete
  // before any of them replaces its target.
  [[nodiscard]] int32_t finish();
  // finish (unless done), then gives the file the target's name. The target is replaced only
  // when every step succeeded.
  [[nodiscard]] int32_t commit();
  // Removes the temporary; the target stays as it was.
  void abandon();

 private:
  [[nodiscard]] int32_t flush();
  void startWriteBack();
  int fd_ = -1;
  bool unnamed_ = false;  // fd_ is an unnamed file, named when committed
  bool finished_ = false;
  bool direct_ = false;
  uint32_t mode_ = 0;
  std::string target_;
  std::string temporary_;
  int32_t error_ = 0;
  uint64_t size_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

[[nodiscard]] int32_t replaceFileContents(const char* path, const void* bytes, std::size_t size);
// Whether replaceFileContents could write `path` now: the name is not empty, it is not a
// folder, and its folder exists and takes new files (probed with a temporary file, which is
// removed). 0 or the error number; ENOENT for an empty name.
[[nodiscard]] int32_t checkOutputPath(const char* path);

// What the writers of images and scenes say about the file a user names, in one line each.
// The extension of the path's file name after its last dot, lower-cased; "" when there is none
// (a dot that starts the name does not count). Writers choose their format by it.
std::string outputExtension(const std::string& path);
// Checks an output before anything is made: a name, a format the writer knows for its
// extension (`known`; otherwise "PATH: RULE", where `rule` says which extensions are taken)
// and a folder that takes new files (checkOutputPath). False with the reason in *error
// (when not null).
bool checkOutputName(const std::string& path, bool known, const char* rule, std::string* error);
// "PATH: REASON" (an empty path shown as ""), and "; the existing file is kept" when `kept`.
std::string outputFailureText(const std::string& path, const std::string& reason,
                              bool kept = false);
// The same with the system's words and number for an error number (ENOSPC ...).
std::string outputFailureText(const std::string& path, int32_t code, bool kept = false);
// Whether `path` names a regular file now (whose contents a failed write keeps).
bool isRegularFile(const std::string& path);
