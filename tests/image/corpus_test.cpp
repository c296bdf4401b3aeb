// Every texture image of the shared corpus (and every image beside its 3D Studio scenes) through
// its reader: each one decodes or is refused with a code, decodes the same from a file as from
// memory, and where ImageMagick's convert reads the file too, the two agree on the size, every
// RGB byte and every opacity. The files on which the two
// disagree are listed below with the reason; the list must stay exact, so a reader change that
// makes a new disagreement (or mends one) shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "runtime/memory.h"

namespace fs = std::filesystem;

namespace {
const fs::path kCorpus = fs::path(SCENORA_CORPUS_DIR);

// The reader of a corpus file: a PNG by its extension, an image beside the 3D Studio scenes by
// its texture kind, any other by its folder under textures/.
const ImageFormat* formatOf(const fs::path& relative) {
  std::string extension = relative.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return &kPngFormat;
  const std::string top = relative.begin()->string();
  if (top == "3ds") {
    if (extension == ".bmp") return &kBmpFormat;
    if (extension == ".jpg") return &kJpegFormat;
    if (extension == ".tga") return &kTargaFormat;
    if (extension == ".gif") return &kGifFormat;
    return nullptr;
  }
  if (top != "textures") return nullptr;
  const std::string folder = std::next(relative.begin())->string();
  if (folder == "bmp") return &kBmpFormat;
  if (folder == "gif") return &kGifFormat;
  if (folder == "jpeg") return &kJpegFormat;
  if (folder == "tga") return &kTargaFormat;
  if (folder == "animator" || folder == "fli") return &kAnimatorFormat;
  return nullptr;
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Where the two disagree, and why. The reasons are the readers' rules; the text says which.
const std::map<std::string, std::string>& knownDisagreements() {
  static const std::map<std::string, std::string> known = {
#include "corpus_disagreements.inc"
  };
  return known;
}

TEST(TextureCorpus, EveryImageDecodesOrIsRefusedAndAgreesWithConvert) {
  if (!fs::exists(kCorpus / "textures")) GTEST_SKIP() << "no corpus at " << kCorpus;
  const bool oracle = convertAvailable();
  std::set<std::string> disagreeing;
  int decoded = 0, refused = 0, compared = 0;
  std::vector<fs::path> files;
  for (const char* top : {"textures", "3ds"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus / top)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    const fs::path relative = fs::relative(path, kCorpus);
    const ImageFormat* format = formatOf(relative);
    if (format == nullptr) continue;
    // Names as the list gives them: relative to textures/, or from 3ds/ on.
    const std::string name = relative.begin()->string() == "textures"
                                 ? fs::relative(path, kCorpus / "textures").string()
                                 : relative.string();
    SCOPED_TRACE(name);
    Bytes file = readFile(path);
    Decoded ours = decode(*format, file);
    ASSERT_NE(ours.result, -99);
    ours.result == 0 ? ++decoded : ++refused;
    // The same from an open file.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ImageSource source;
    ASSERT_EQ(fileSource(f, &source), 0);
    DecodedImage image;
    int fromFile = decodeImage(*format, &source, 0, &image);
    std::fclose(f);
    EXPECT_EQ(fromFile, ours.result);
    if (fromFile == 0 && ours.result == 0) {
      EXPECT_TRUE(image.width == ours.width && image.height == ours.height &&
                  std::equal(ours.pixels.begin(), ours.pixels.end(), image.pixels));
      EXPECT_EQ(image.alpha != nullptr, !ours.alpha.empty());
      if (image.alpha != nullptr) {
        EXPECT_TRUE(std::equal(ours.alpha.begin(), ours.alpha.end(), image.alpha));
      }
    }
    freeDecodedImage(&image);
    if (!oracle) continue;
    const Decoded theirs = convertDecode(path.string());
    if (theirs.result != 0) continue;
    ++compared;
    // Opacity is compared where the reader keeps it: PNG, BMP and Targa (an image without an
    // alpha plane is opaque). The other readers read their images as opaque.
    const bool opacity = format == &kPngFormat || format == &kBmpFormat || format == &kTargaFormat;
    const Bytes opaque(theirs.alpha.size(), 255);
    const Bytes& ourAlpha = !opacity ? theirs.alpha : ours.alpha.empty() ? opaque : ours.alpha;
    bool agree = ours.result == 0 && theirs.width == ours.width && theirs.height == ours.height &&
                 theirs.pixels == ours.pixels && theirs.alpha == ourAlpha;
    if (!agree) {
      disagreeing.insert(name);
      std::size_t differing = 0, opacities = 0;
      for (std::size_t i = 0; i < theirs.pixels.size() && i < ours.pixels.size(); ++i) {
        differing += theirs.pixels[i] != ours.pixels[i];
      }
      for (std::size_t i = 0; i < theirs.alpha.size() && i < ourAlpha.size(); ++i) {
        opacities += theirs.alpha[i] != ourAlpha[i];
      }
      if (knownDisagreements().count(name) == 0) {
        ADD_FAILURE() << "disagrees with convert: ours result " << ours.result << " " << ours.width
                      << "x" << ours.height << ", convert " << theirs.width << "x" << theirs.height
                      << ", " << differing << " RGB bytes and " << opacities << " opacities differ";
      }
    }
  }
  for (const auto& [name, reason] : knownDisagreements()) {
    if (oracle) {
      EXPECT_EQ(disagreeing.count(name), 1u) << name << " now agrees: " << reason;
    }
  }
  std::printf("%d decoded, %d refused with a code, %d compared with convert, %zu disagree\n",
              decoded, refused, compared, disagreeing.size());
}
}  // namespace
