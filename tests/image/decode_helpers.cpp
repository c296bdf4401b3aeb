/*
 * Runs a test file through the image readers and through ImageMagick's convert, bringing both
 * results into the same Decoded form so they compare byte for byte. convertDecode goes through the
 * shell, asking convert for a PPM of the colours and a PGM of the opacities and parsing both.
 * decodesLikeConvert joins the two paths: it decodes the bytes from memory, writes the same bytes
 * to disk for convert, and describes the first kind of difference it meets.
 */
#include "decode_helpers.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "runtime/memory.h"

int32_t decodeResult(const ImageFormat& format, const uint8_t* data, std::size_t size) {
  ImageSource source = memorySource(data, size);
  DecodedImage image;
  const int32_t r = decodeImage(format, &source, 0, &image);
  freeDecodedImage(&image);
  return r;
}

Decoded decode(const ImageFormat& format, const Bytes& file, int32_t frame) {
  // The bytes sit at the very end of their own allocation, so that an over-read trips the
  // address sanitizer.
  std::size_t room = file.empty() ? 1 : file.size();
  uint8_t* copy = new uint8_t[room];
  // For a file with bytes this equals copy; for an empty one it is the end of a one-byte block, so
  // reading even one byte lands outside.
  uint8_t* at = copy + room - file.size();
  std::copy(file.begin(), file.end(), at);
  ImageSource source = memorySource(at, file.size());
  Decoded d;
  DecodedImage image;
  d.result = decodeImage(format, &source, frame, &image);
  if (d.result == 0) {
    d.width = image.width;
    d.height = image.height;
    // Widened before multiplying: 30000 x 30000 pixels at 3 bytes are 2,700,000,000, more than a
    // 32-bit int holds.
    const std::size_t area = static_cast<std::size_t>(d.width) * d.height;
    d.pixels.assign(image.pixels, image.pixels + area * 3);
    if (image.alpha != nullptr) d.alpha.assign(image.alpha, image.alpha + area);
    freeDecodedImage(&image);
  }
  delete[] copy;
  return d;
}

bool convertAvailable() {
  static const bool available = std::system("convert -version >/dev/null 2>&1") == 0;
  return available;
}

namespace {
Bytes runToBytes(const std::string& command, bool* ok) {
  Bytes out;
  *ok = false;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  // pclose waits for the command and gives its status; ok needs a normal exit with code 0, but the
  // bytes read are returned either way.
  const int status = pclose(p);
  *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// A binary PNM ("P6" or "P5"): width, height and the samples; false unless 8-bit.
bool parsePnm(const Bytes& pnm, char kind, int32_t* width, int32_t* height, Bytes* samples) {
  if (pnm.size() < 2 || pnm[0] != 'P' || pnm[1] != kind) return false;
  std::size_t at = 2;
  int fields[3] = {};
  // A number that is missing leaves its field at 0, so a header without its third number fails the
  // 255 test at the end.
  for (int& f : fields) {
    while (at < pnm.size() && std::isspace(pnm[at])) ++at;
    while (at < pnm.size() && std::isdigit(pnm[at])) f = f * 10 + (pnm[at++] - '0');
  }
  // One whitespace byte ends the header; skipping more could swallow samples whose value is 10 or
  // 32.
  ++at;
  *width = fields[0];
  *height = fields[1];
  samples->assign(pnm.begin() + static_cast<long>(std::min(at, pnm.size())), pnm.end());
  return fields[2] == 255;
}
}  // namespace

Decoded convertDecode(const std::string& path) {
  // result stays -99 until the last step, so each early return reports failure even when the size
  // and pixels are already filled.
  Decoded d;
  // convert keeps a bottom-up Targa's rows as stored and only notes the orientation.
  const bool targa = path.size() > 4 && (path.compare(path.size() - 4, 4, ".tga") == 0 ||
                                         path.compare(path.size() - 4, 4, ".TGA") == 0);
  const std::string in =
      "convert -define jpeg:dct-method=islow '" + path + "[0]' " + (targa ? "-auto-orient " : "");
  bool ok = false;
  Bytes rgb = runToBytes(in + "-depth 8 ppm:- 2>/dev/null", &ok);
  if (!ok || !parsePnm(rgb, '6', &d.width, &d.height, &d.pixels)) return d;
  Bytes alpha = runToBytes(in + "-alpha extract -depth 8 pgm:- 2>/dev/null", &ok);
  int32_t w = 0, h = 0;
  if (!ok || !parsePnm(alpha, '5', &w, &h, &d.alpha) || w != d.width || h != d.height) return d;
  // For an image it reads without an alpha channel, convert may still extract one from bytes
  // the format leaves unused: such an image is opaque.
  if (std::any_of(d.alpha.begin(), d.alpha.end(), [](uint8_t a) { return a != 255; })) {
    // Asked only when some opacity is below 255; if identify fails, the extracted values stand.
    const Bytes has = runToBytes("identify -format '%A' '" + path + "[0]' 2>/dev/null", &ok);
    if (ok && std::string(has.begin(), has.end()).rfind("False", 0) == 0) {
      d.alpha.assign(d.alpha.size(), 255);
    }
  }
  d.result = 0;
  return d;
}

std::string writeTestFile(const std::string& name, const Bytes& bytes) {
  std::string path = ::testing::TempDir() + name;
  // The temporary stream closes at the end of this statement, so the writing is finished before
  // the path is handed to another process.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

::testing::AssertionResult decodesLikeConvert(const ImageFormat& format, const Bytes& file,
                                              const std::string& name) {
  const Decoded ours = decode(format, file);
  // convertDecode picks its Targa handling from the extension, so name must end in .tga or .TGA
  // for such a file.
  const Decoded theirs = convertDecode(writeTestFile(name, file));
  if (theirs.result != 0) return ::testing::AssertionFailure() << "convert cannot read " << name;
  if (ours.result != 0) return ::testing::AssertionFailure() << "ours refuses it: " << ours.result;
  if (ours.width != theirs.width || ours.height != theirs.height) {
    return ::testing::AssertionFailure() << "ours " << ours.width << "x" << ours.height
                                         << ", convert " << theirs.width << "x" << theirs.height;
  }
  auto differing = [](const Bytes& a, const Bytes& b) {
    // Different lengths start the count at the longer one, so they cannot pass as equal: 3 against
    // 5 bytes gives at least 5.
    std::size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  };
  const std::size_t rgb = differing(ours.pixels, theirs.pixels);
  const Bytes opaque(theirs.alpha.size(), 255);
  const std::size_t alpha = differing(ours.alpha.empty() ? opaque : ours.alpha, theirs.alpha);
  if (rgb != 0 || alpha != 0) {
    return ::testing::AssertionFailure()
           << rgb << " RGB bytes and " << alpha << " opacities differ from convert's";
  }
  return ::testing::AssertionSuccess();
}
