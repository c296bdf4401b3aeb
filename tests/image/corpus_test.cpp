// Every texture image of the shared corpus through its reader: each one decodes or is refused
// with a code, decodes the same from a file as from memory, and where ImageMagick's convert
// reads the file too, the two agree on the size and every RGB byte. The files on which the two
// disagree are listed below with the reason; the list must stay exact, so a reader change that
// makes a new disagreement (or mends one) shows here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "runtime/memory.h"

namespace fs = std::filesystem;

namespace {
const fs::path kTextures = fs::path(SCENORA_CORPUS_DIR) / "textures";

// The reader of a corpus folder.
const ImageFormat* formatOfFolder(const std::string& folder) {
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

// convert's first image of the file as binary PPM: width, height and RGB bytes; false when
// convert cannot read it. JPEG is decoded with libjpeg's default (integer) IDCT, as ours is;
// Targa rows are put in picture order.
bool convertDecode(const fs::path& file, int32_t* width, int32_t* height, Bytes* rgb) {
  // convert keeps a bottom-up Targa's rows as stored and only notes the orientation.
  const std::string orient = file.extension() == ".tga" ? "-auto-orient " : "";
  std::string command = "convert -define jpeg:dct-method=islow '" + file.string() + "[0]' " +
                        orient + "-depth 8 ppm:- 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return false;
  Bytes out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  int status = pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.size() < 2 || out[0] != 'P' ||
      out[1] != '6') {
    return false;
  }
  // "P6" blank width blank height blank 255 one blank, then the pixels.
  std::size_t at = 2;
  int fields[3] = {};
  for (int& f : fields) {
    while (at < out.size() && std::isspace(out[at])) ++at;
    while (at < out.size() && std::isdigit(out[at])) f = f * 10 + (out[at++] - '0');
  }
  ++at;
  *width = fields[0];
  *height = fields[1];
  rgb->assign(out.begin() + static_cast<long>(std::min(at, out.size())), out.end());
  return fields[2] == 255;
}

bool convertAvailable() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// Where the two disagree, and why. The reasons are the readers' rules; the text says which.
const std::map<std::string, std::string>& knownDisagreements() {
  static const std::map<std::string, std::string> known = {
#include "corpus_disagreements.inc"
  };
  return known;
}

TEST(TextureCorpus, EveryImageDecodesOrIsRefusedAndAgreesWithConvert) {
  if (!fs::exists(kTextures)) GTEST_SKIP() << "no corpus at " << kTextures;
  const bool oracle = convertAvailable();
  std::set<std::string> disagreeing;
  int decoded = 0, refused = 0, compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kTextures)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), kTextures);
    const ImageFormat* format = formatOfFolder(relative.begin()->string());
    if (format == nullptr) continue;
    const std::string name = relative.string();
    SCOPED_TRACE(name);
    Bytes file = readFile(entry.path());
    Decoded ours = decode(*format, file);
    ASSERT_NE(ours.result, -99);
    ours.result == 0 ? ++decoded : ++refused;
    // The same from an open file.
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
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
    int32_t cw = 0, ch = 0;
    Bytes theirs;
    if (!convertDecode(entry.path(), &cw, &ch, &theirs)) continue;
    ++compared;
    bool agree = ours.result == 0 && cw == ours.width && ch == ours.height && theirs == ours.pixels;
    if (!agree) {
      disagreeing.insert(name);
      std::size_t differing = 0;
      for (std::size_t i = 0; i < theirs.size() && i < ours.pixels.size(); ++i) {
        differing += theirs[i] != ours.pixels[i];
      }
      if (knownDisagreements().count(name) == 0) {
        ADD_FAILURE() << "disagrees with convert: ours result " << ours.result << " " << ours.width
                      << "x" << ours.height << ", convert " << cw << "x" << ch << ", " << differing
                      << " bytes differ";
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
