#include "image/animator_reader.h"

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "image/image_result.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "support/breakage.h"
#include "support/records.h"

namespace {
const uint32_t kRed = rgb(255, 0, 0), kGreen = rgb(0, 255, 0), kBlue = rgb(0, 0, 255),
               kWhite = rgb(255, 255, 255), kBlack = rgb(0, 0, 0);

// Opens an animation once and decodes frames from it in turn, as a row step with a frame does.
class OpenAnimation {
 public:
  explicit OpenAnimation(Bytes file) : file_(std::move(file)) {
    source_ = memorySource(file_.data(), file_.size());
    result = kAnimatorFormat.open(&source_, &reader_, &header);
  }
  ~OpenAnimation() { kAnimatorFormat.close(reader_); }
  Bytes frame(int32_t n, int* code = nullptr) {
    Bytes out(static_cast<std::size_t>(header.width) * header.height * 3, 0x55);
    int r = kAnimatorFormat.readRows(reader_, out.data(), nullptr, n);
    if (code != nullptr) *code = r;
    return r == 0 ? out : Bytes();
  }
  uint32_t applied() const { return animatorFramesApplied(reader_); }
  int result;
  ImageHeader header;

 private:
  Bytes file_;
  ImageSource source_;
  ImageReader* reader_ = nullptr;
};

// Ten frames of a 4 x 2 picture: frame k paints pixel k % 8 white over frame 0's picture.
FliLayout tenFrames(uint16_t magic = 0xAF11) {
  FliLayout s;
  s.magic = magic;
  s.frames.push_back({colour256(0, {kBlack, kWhite, kRed}), copyChunk({2, 2, 2, 2, 2, 2, 2, 2})});
  for (int k = 1; k < 10; ++k) {
    // Line delta: from row k % 8 / 4, one row, one packet: skip k % 4, copy 1 byte of index 1.
    Bytes d = {static_cast<uint8_t>(k % 8 / 4), 0, 1, 0, 1, static_cast<uint8_t>(k % 4), 1, 1};
    s.frames.push_back({{12, d}});
  }
  return s;
}

std::vector<uint32_t> tenFramesPicture(int n) {
  std::vector<uint32_t> p(8, kRed);
  for (int k = 1; k <= n; ++k) p[k % 8] = kWhite;
  return p;
}

TEST(AnimatorReader, FramesWrapAroundAndRestartOnlyWhenNotNext) {
  for (uint16_t magic : {uint16_t{0xAF11}, uint16_t{0xAF12}}) {
    SCOPED_TRACE(magic);
    OpenAnimation a(fliFile(tenFrames(magic)));
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.header.width, 4);
    // Frame 12 of 10 is frame 2: frames 0, 1 and 2 are applied.
    EXPECT_EQ(a.frame(12), rgbBytes(tenFramesPicture(2)));
    EXPECT_EQ(a.applied(), 3u);
    // Frame 3 next applies frame 3 only.
    EXPECT_EQ(a.frame(3), rgbBytes(tenFramesPicture(3)));
    EXPECT_EQ(a.applied(), 4u);
    // Frame 1 starts over from frame 0 on a black picture.
    EXPECT_EQ(a.frame(1), rgbBytes(tenFramesPicture(1)));
    EXPECT_EQ(a.applied(), 6u);
    // A frame of -1 (a new model's current frame) counts as 0.
    EXPECT_EQ(a.frame(-1), rgbBytes(tenFramesPicture(0)));
  }
  // Through the memory decoder: frame 7 of a file of 5 frames shows frame 2.
  FliLayout five = tenFrames();
  five.frames.resize(5);
  Decoded d = decode(kAnimatorFormat, fliFile(five), 7);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes(tenFramesPicture(2)));
}

TEST(AnimatorReader, AnimatedMaterialsGoOnFromTheFrameBefore) {
  installImageDecoders();
  RecordPtr<MODEL> model = newModel();
  MATRPMMF* m = newObjectAs<MATRPMMF>(&MATRPMMF_class);
  const Bytes file = fliFile(tenFrames());
  m->imageKind = kImageAnimator;
  m->byteCount = static_cast<int32_t>(file.size());
  m->bytes = static_cast<uint8_t*>(rtAlloc(file.size()));
  std::copy(file.begin(), file.end(), m->bytes);
  addPattern(model.get(), m);
  // Frames 0 to 9 in turn, as the animation plays: one frame applied each, 10 in all.
  for (int32_t frame = 0; frame < 10; ++frame) {
    model->currentFrame = frame;
    ASSERT_EQ(loadImage(m), 0);
    EXPECT_EQ(Bytes(m->pixels, m->pixels + 24), rgbBytes(tenFramesPicture(frame))) << frame;
  }
  EXPECT_EQ(animatorFramesApplied(keptAnimationReader(m)), 10u);
  // The same frame again applies nothing; a frame behind starts over (frames 0, 1, 2).
  ASSERT_EQ(loadImage(m), 0);
  EXPECT_EQ(animatorFramesApplied(keptAnimationReader(m)), 10u);
  model->currentFrame = 2;
  ASSERT_EQ(loadImage(m), 0);
  EXPECT_EQ(Bytes(m->pixels, m->pixels + 24), rgbBytes(tenFramesPicture(2)));
  EXPECT_EQ(animatorFramesApplied(keptAnimationReader(m)), 13u);
  // New bytes are a new animation: the kept reader goes and the first decode starts over.
  FliLayout five = tenFrames();
  five.frames.resize(5);
  const Bytes other = fliFile(five);
  rtFree(m->bytes);
  m->byteCount = static_cast<int32_t>(other.size());
  m->bytes = static_cast<uint8_t*>(rtAlloc(other.size()));
  std::copy(other.begin(), other.end(), m->bytes);
  model->currentFrame = 7;
  ASSERT_EQ(loadImage(m), 0);
  EXPECT_EQ(Bytes(m->pixels, m->pixels + 24), rgbBytes(tenFramesPicture(2)));
  EXPECT_EQ(animatorFramesApplied(keptAnimationReader(m)), 3u);
}

TEST(AnimatorReader, PaletteChangesColourOnlyPixelsDrawnAfterThem) {
  FliLayout s;
  s.width = 2;
  s.height = 1;
  s.frames = {{colour256(0, {kRed, kGreen}),
               copyChunk({1, 1}),
               colour256(1, {kBlue}),  // entry 1 becomes blue: the copied pixels stay green
               {12, {0, 0, 1, 0, 1, 1, 1, 1}}}};  // then pixel 1 is drawn with index 1
  Decoded d = decode(kAnimatorFormat, fliFile(s));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes({kGreen, kBlue}));
}

TEST(AnimatorReader, EveryChunkType) {
  const std::vector<uint32_t> six = {rgb(63, 0, 0), rgb(0, 63, 0), rgb(0, 0, 63), rgb(1, 2, 3)};
  Bytes colour64 = {1, 0, 0, 4};  // one packet: skip 0, four entries of 6-bit values
  for (uint32_t c : six) {
    colour64.insert(colour64.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c >> 16)});
  }
  const uint32_t r = rgb(252, 0, 0), g = rgb(0, 252, 0), b = rgb(0, 0, 252), o = rgb(4, 8, 12);
  struct Case {
    const char* what;
    std::vector<FliChunk> chunks;
    std::vector<uint32_t> expected;  // 4 x 2
  } cases[] = {
      {"64-level colours and black", {{11, colour64}, {13, {}}}, {r, r, r, r, r, r, r, r}},
      {"copy", {{11, colour64}, copyChunk({0, 1, 2, 3, 3, 2, 1, 0})}, {r, g, b, o, o, b, g, r}},
      // Byte run, per row: a packet count (passed over with zero bytes after it), then
      // counts: 2 repeats the next byte, -2 copies two bytes.
      {"byte run",
       {{11, colour64}, {15, {2, 0, 0, 2, 1, 0xFE, 2, 3, 1, 4, 3}}},
       {g, g, b, o, o, o, o, o}},
      // Word delta: 2 rows; row 0: one packet, skip 1, copy one pair (2, 3); then skip one
      // row (0xFFFF), row 2 does not exist: its packet is clipped away.
      {"word delta",
       {{11, colour64},
        copyChunk({0, 0, 0, 0, 0, 0, 0, 0}),
        {7, {2, 0, 1, 0, 1, 1, 2, 3, 0xFF, 0xFF, 1, 0, 0, 0xFF, 1, 1}}},
       {r, b, o, r, r, r, r, r}},
      // Word delta with the last-pixel word (0x8000 | index) before the packet count.
      {"word delta last pixel",
       {{11, colour64}, copyChunk({0, 0, 0, 0, 0, 0, 0, 0}), {7, {1, 0, 2, 0x80, 0, 0}}},
       {r, r, r, b, r, r, r, r}},
      {"unknown chunk passed over",
       {{11, colour64}, {99, {1, 2, 3}}, copyChunk({1, 1, 1, 1, 1, 1, 1, 1})},
       {g, g, g, g, g, g, g, g}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FliLayout s;
    s.magic = 0xAF12;
    s.frames = {c.chunks};
    Decoded d = decode(kAnimatorFormat, fliFile(s));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, rgbBytes(c.expected));
  }
}

TEST(AnimatorReader, MendedReadingRules) {
  // Each file breaks a rule that, read literally, divides by zero, reads past the data, never
  // ends a row or writes past the picture.
  FliLayout zeroFrames = tenFrames();
  zeroFrames.frameCount = 0;
  EXPECT_EQ(decode(kAnimatorFormat, fliFile(zeroFrames), 3).result, kImageBadFile);

  // The header claims more bytes than there are, and a chunk claims more than its frame.
  FliLayout claims = tenFrames();
  claims.frames.resize(1);
  claims.claimedSize = 1 << 30;
  Bytes file = fliFile(claims);
  setU32(file, 128 + 16, 1u << 20);  // the palette chunk's size
  EXPECT_EQ(decode(kAnimatorFormat, file).result, 0);

  // A byte-run row of zero bytes ends with its data, and the next chunk still applies.
  FliLayout zeros;
  zeros.width = 2;
  zeros.height = 2;
  zeros.frames = {{colour256(0, {kRed, kBlue}), {15, Bytes(9, 0)}, copyChunk({1, 0, 0, 1})}};
  Decoded d = decode(kAnimatorFormat, fliFile(zeros));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes({kBlue, kRed, kRed, kBlue}));

  // Word-delta skips and runs far past the picture write nothing outside it.
  FliLayout skips;
  skips.width = 2;
  skips.height = 2;
  skips.frames = {{colour256(0, {kRed, kBlue}),
                   copyChunk({0, 0, 0, 0}),
                   {7, {3, 0, 0x00, 0xC0,                              // skip 16384 rows
                        1, 0, 200,  0x81, 1, 1,                        // then a long run
                        1, 0, 250,  100,  1, 1, 0x00, 0x80, 0, 0}}}};  // row's last pixel too
  d = decode(kAnimatorFormat, fliFile(skips));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes({kRed, kRed, kRed, kRed}));
  // Line-delta runs that pass the row's end go on into the next row and stop at the picture's.
  skips.frames = {{colour256(0, {kRed, kBlue}),
                   copyChunk({0, 0, 0, 0}),
                   {12, {1, 0, 2, 0, 1, 1, 0x81, 1, 1, 0, 0x81, 1}}}};
  d = decode(kAnimatorFormat, fliFile(skips));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, rgbBytes({kRed, kRed, kRed, kBlue}));
}

TEST(AnimatorReader, DamagedAnimationsAreRefused) {
  Bytes file = fliFile(tenFrames());
  EXPECT_EQ(decode(kAnimatorFormat, Bytes(file.begin(), file.begin() + 100)).result, kImageBadFile);
  Bytes otherMagic = file;
  setU16(otherMagic, 4, 0xAF13);
  EXPECT_EQ(decode(kAnimatorFormat, otherMagic).result, kImageBadFile);
  Bytes wide = file;
  setU16(wide, 8, 40000);
  EXPECT_EQ(decode(kAnimatorFormat, wide).result, kImageBadFile);
  Bytes huge = file;  // 30000 x 30000 over a few hundred bytes
  setU16(huge, 8, 30000);
  setU16(huge, 10, 30000);
  EXPECT_EQ(decode(kAnimatorFormat, huge).result, kImageBadFile);
  Bytes badFrame = file;
  setU32(badFrame, 128, 8);  // a frame shorter than its header
  EXPECT_EQ(decode(kAnimatorFormat, badFrame).result, kImageBadFile);
  // Black chunks that would fill the picture more often than its size rule allows for the
  // file's bytes (4096 pixels a byte): six bytes each fill all 65,536 pixels here.
  FliLayout blacks;
  blacks.width = blacks.height = 256;
  blacks.frames.push_back({{13, {}}});
  EXPECT_EQ(decode(kAnimatorFormat, fliFile(blacks)).result, 0);
  blacks.frames[0].assign(100, {13, {}});
  EXPECT_EQ(decode(kAnimatorFormat, fliFile(blacks)).result, kImageBadFile);
  // Frame 9 lies beyond the data: the data ended early.
  EXPECT_EQ(decode(kAnimatorFormat, Bytes(file.begin(), file.end() - 10), 9).result,
            kImageDataEnded);
  for (std::size_t n = 0; n < file.size(); ++n) {
    int r = decode(kAnimatorFormat, Bytes(file.begin(), file.begin() + n), 9).result;
    EXPECT_TRUE(r == kImageBadFile || r == kImageDataEnded) << n << " " << r;
  }
}

TEST(AnimatorReader, Stills) {
  // 6-bit palette values times 4; an image size below width x height cuts the height.
  std::vector<uint32_t> palette = {rgb(63, 0, 0), rgb(0, 63, 0), rgb(1, 2, 3)};
  Decoded d = decode(kAnimatorFormat, celFile(3, 2, palette, {0, 1, 2, 2, 1, 0}));
  ASSERT_EQ(d.result, 0);
  const uint32_t r = rgb(252, 0, 0), g = rgb(0, 252, 0), o = rgb(4, 8, 12);
  EXPECT_EQ(d.pixels, rgbBytes({r, g, o, o, g, r}));
  d = decode(kAnimatorFormat, celFile(3, 2, palette, {0, 1, 2, 2, 1, 0}, 4));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.height, 1);
  EXPECT_EQ(d.pixels, rgbBytes({r, g, o}));
  // Pixels missing; a still that is not one is tried as an animation and refused.
  EXPECT_EQ(decode(kAnimatorFormat, celFile(3, 2, palette, {0, 1})).result, kImageDataEnded);
  Bytes depth4 = celFile(3, 2, palette, {0, 1, 2, 2, 1, 0});
  depth4[10] = 4;
  EXPECT_EQ(decode(kAnimatorFormat, depth4).result, kImageBadFile);
  Bytes shortStill = celFile(3, 2, palette, {});
  shortStill.resize(700);
  EXPECT_EQ(decode(kAnimatorFormat, shortStill).result, kImageBadFile);
}
}  // namespace

namespace {
TEST(AnimatorReader, SurvivesEveryFrameAndChunkSizeBrokenEveryWay) {
  // Frame sizes (parent: the file) and chunk sizes (parent: their frame) set to 0, to the
  // maximum and past their container; every cut; the reader decodes the last frame, which
  // needs the whole file.
  Bytes file = fliFile(tenFrames());
  std::vector<LengthField> fields;
  for (std::size_t at = 128; at + 16 <= file.size();) {
    const uint32_t frameSize = getU32(file.data() + at);
    fields.push_back({at, 4, file.size()});
    for (std::size_t c = at + 16; c + 6 <= at + frameSize;) {
      fields.push_back({c, 4, frameSize});
      c += getU32(file.data() + c);
    }
    at += frameSize;
  }
  ASSERT_EQ(fields.size(), 10u + 11u);
  BreakageSummary s = breakEveryWay(file, fields, [](const uint8_t* data, std::size_t size) {
    ImageSource source = memorySource(data, size);
    DecodedImage image;
    int r = decodeImage(kAnimatorFormat, &source, 9, &image);
    freeDecodedImage(&image);
    return r;
  });
  EXPECT_GT(s.variants, file.size());
}
}  // namespace
