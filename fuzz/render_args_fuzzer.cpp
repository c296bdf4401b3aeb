// `scenora --render`'s argument handling and output writing on untrusted command lines: the
// input is split at NUL bytes into words after "scenora"; the parsed command line of a render
// has its output checked and an image of the requested size written as the program writes it,
// into a private folder (the output's path is kept inside it). A last byte after the last NUL
// makes a file where the output goes (odd values) and, from 128 up, lowers the file-size limit
// for the write, so that writes also fail part of the way. Whatever happens: a written file is a
// complete PNG or JPEG as the name says, and after a failure an existing file is as it was and no
// temporary file is left.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/cli.h"
#include "image/image_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path sandbox;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The output's path inside the sandbox: every component kept but "..", "." and empty ones.
fs::path insideSandbox(const std::string& out) {
  fs::path inside = sandbox;
  std::size_t at = 0;
  while (at <= out.size()) {
    std::size_t slash = out.find('/', at);
    if (slash == std::string::npos) slash = out.size();
    const std::string part = out.substr(at, slash - at);
    if (!part.empty() && part != "." && part != "..") inside /= part;
    at = slash + 1;
  }
  return inside;
}

bool startsWith(const std::string& bytes, const std::string& signature) {
  return bytes.compare(0, signature.size(), signature) == 0;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Folders of runs that were stopped (a worker ends without its exit handlers) go first.
  const std::string prefix = "scenora_render_args_";
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const long pid = std::atol(name.c_str() + prefix.size());
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      fs::remove_all(entry.path(), ignored);
    }
  }
  sandbox = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
  fs::create_directories(sandbox);
  std::atexit([] { fs::remove_all(sandbox); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A last byte after the last NUL is the file-size byte, not a word.
  const unsigned limitByte = size > 0 && data[size - 1] != 0 ? data[size - 1] : 0;
  const std::size_t wordBytes = limitByte != 0 ? size - 1 : size;
  std::vector<std::string> words{"scenora"};
  std::string word;
  for (std::size_t i = 0; i < wordBytes; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const CommandLine command = ParseCommandLine(static_cast<int>(words.size()), argv.data());
  if (command.action != CommandLine::kRender) return 0;

  const fs::path out = command.out.empty() ? fs::path() : insideSandbox(command.out);
  std::string error;
  if (!checkImageOutput(out.string(), &error)) {
    check(!error.empty());
    return 0;
  }
  // A file already there must survive a failed write; the limit byte says whether to make one.
  const bool existing = (limitByte & 1) != 0 && !fs::exists(out);
  if (existing) std::ofstream(out, std::ios::binary) << "the old image";
  RgbImage image;
  image.width = command.width > 0 ? 1 + command.width % 64 : 8;
  image.height = command.height > 0 ? 1 + command.height % 64 : 6;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = size > 0 ? data[i % size] : 0;
  }
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG (-handle_xfsz=0)
  if (limitByte >= 128) {
    rlimit lowered{static_cast<rlim_t>((limitByte - 128) * 16), saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  const bool written = writeImageFile(out.string(), image, &error);
  setrlimit(RLIMIT_FSIZE, &saved);

  const std::string bytes = contents(out);
  if (written) {
    const bool png = imageFormatOfPath(out.string()) == ImageFileFormat::kPng;
    check(startsWith(bytes, png ? std::string("\x89PNG\r\n\x1a\n", 8) : std::string("\xff\xd8")));
    check(png || (bytes.size() > 2 && startsWith(bytes.substr(bytes.size() - 2), "\xff\xd9")));
  } else {
    check(!error.empty());
    if (existing) check(bytes == "the old image");
  }
  // Nothing but the output itself is left in its folder.
  for (const auto& entry : fs::directory_iterator(out.parent_path())) {
    check(entry.path() == out || entry.is_directory());
  }
  fs::remove_all(sandbox);
  fs::create_directories(sandbox);
  return 0;
}
