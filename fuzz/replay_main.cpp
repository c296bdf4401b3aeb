// The entry point of a fuzz target in the builds without libFuzzer (dev, asan): replays saved
// inputs once each, so that CTest runs every corpus there too, under the sanitizers of the
// build. Arguments are files and folders (every regular file in a folder and the folders in
// it, in name order, as libFuzzer reads a corpus);
// arguments that begin with '-' are libFuzzer's options and are ignored. Each input is given
// in a heap allocation of exactly its size, so that a read past its end is seen. Exit status 0
// when every input was replayed; a fault in the target ends the run as it would under
// libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {
namespace fs = std::filesystem;

bool replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  LLVMFuzzerTestOneInput(exact.get(), bytes.size());
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr && LLVMFuzzerInitialize(&argc, &argv) != 0) return 1;
  long replayed = 0;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    std::vector<fs::path> files;
    std::error_code error;
    if (fs::is_directory(argv[i], error)) {
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(argv[i], error)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(argv[i]);
    }
    for (const fs::path& f : files) {
      if (!replay(f)) {
        std::fprintf(stderr, "%s: cannot be read\n", f.c_str());
        return 1;
      }
      ++replayed;
    }
  }
  std::printf("%ld inputs replayed\n", replayed);
  return 0;
}
