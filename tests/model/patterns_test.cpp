#include "model/patterns.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/class_registration.h"
#include "model/tree.h"
#include "runtime/memory.h"
#include "runtime/result_table.h"
#include "support/allocation_failures.h"
#include "support/records.h"

namespace {

class PatternsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  // Turns the failure injection off even when an assertion leaves a test early; an armed failure
  // would otherwise hit the next test's allocations.
  void TearDown() override { rtFailAllocation(0); }
};

TEST_F(PatternsTest, LineAndHatchPatternsCopyTheirDashes) {
  RecordPtr<LINEPATT> solid(static_cast<LINEPATT*>(newNamedRecord("Solid", &LINEPATT_class)));
  RecordPtr<LINEPATT> solidCopy = cloneAs(solid.get());
  ASSERT_NE(solidCopy, nullptr);
  // A solid line has no dashes, so the copy must pair the count 0 with a null array.
  EXPECT_EQ(solidCopy->dashCount, 0);
  EXPECT_EQ(solidCopy->dashes, nullptr);
  EXPECT_STREQ(solidCopy->name, "Solid");

  solid->dashCount = 2;
  solid->dashes = static_cast<double*>(rtAllocArray(2, sizeof(double)));
  solid->dashes[0] = 1.5;
  solid->dashes[1] = -0.5;
  RecordPtr<LINEPATT> dashed = cloneAs(solid.get());
  ASSERT_NE(dashed, nullptr);
  ASSERT_EQ(dashed->dashCount, 2);
  // The copy needs an array of its own, since both records are deleted separately.
  EXPECT_NE(dashed->dashes, solid->dashes);
  EXPECT_EQ(dashed->dashes[1], -0.5);

  RecordPtr<HATCHPATT> hatch(static_cast<HATCHPATT*>(newNamedRecord("h", &HATCHPATT_class)));
  hatch->lineCount = 2;
  hatch->lines = static_cast<HatchLine*>(rtAllocArray(2, sizeof(HatchLine)));
  hatch->lines[0].angle = 45;
  // Only the second line gets dashes. The test never sets lines[0].dashes or its count, so the
  // null expected below relies on the array coming zeroed.
  hatch->lines[1].dashCount = 1;
  hatch->lines[1].dashes = static_cast<double*>(rtAllocArray(1, sizeof(double)));
  hatch->lines[1].dashes[0] = 3;
  RecordPtr<HATCHPATT> hatchCopy = cloneAs(hatch.get());
  ASSERT_NE(hatchCopy, nullptr);
  ASSERT_EQ(hatchCopy->lineCount, 2);
  EXPECT_EQ(hatchCopy->lines[0].angle, 45);
  EXPECT_EQ(hatchCopy->lines[0].dashes, nullptr);
  EXPECT_EQ(hatchCopy->lines[1].dashes[0], 3);
  // Every allocation of the copy may fail: 8, no copy, nothing leaks.
  forEachAllocationFailure(
      [&] {
        RTC* out = nullptr;
        int r = cloneObject(&out, hatch.get());
        // Result and pointer must agree: 0 comes with a copy, a failure with null. The delete
        // below runs in both cases.
        EXPECT_EQ(r == 0, out != nullptr);
        deleteObject(out);
        return r;
      },
      kOutOfMemory);
}

// A decoder that counts its calls and makes a 2 x 1 image whose red byte and first opacity are
// the frame; it keeps a state of its own in the material, counting the calls that found it.
int decodeCalls = 0;
int statesFound = 0;
int statesReleased = 0;
void releaseFakeState(ImageDecoderState* state) {
  ++statesReleased;
  rtFree(state);
}
int fakeDecode(const uint8_t*, int32_t, int32_t frame, ImageDecoderState** state,
               DecodedImage* out) {
  ++decodeCalls;
  if (*state != nullptr) {
    ++statesFound;
  } else {
    *state = static_cast<ImageDecoderState*>(rtAlloc(sizeof(ImageDecoderState)));
    (*state)->release = releaseFakeState;
  }
  out->pixels = static_cast<uint8_t*>(rtAlloc(6));
  out->pixels[0] = static_cast<uint8_t>(frame);
  out->alpha = static_cast<uint8_t*>(rtAlloc(2));
  out->alpha[0] = static_cast<uint8_t>(frame);
  out->alpha[1] = 255;
  out->width = 2;
  out->height = 1;
  return 0;
}
// What the stand-in decoders return when they refuse their input; the model passes it on.
constexpr int32_t kDecoderRefused = 22;
int failingDecode(const uint8_t*, int32_t, int32_t, ImageDecoderState**, DecodedImage*) {
  return kDecoderRefused;
}

TEST_F(PatternsTest, MaterialsDecodeStillImagesOnceAndAnimationsAtEveryFrame) {
  MATRPATT* plain = static_cast<MATRPATT*>(newNamedRecord("<NONE>", &MATRPATT_class));
  EXPECT_TRUE(hasDefaultImage(plain));
  releaseImage(plain);
  EXPECT_TRUE(hasDefaultImage(plain));
  EXPECT_EQ(plain->width, 1);
  EXPECT_EQ(loadImage(plain), 0);

  must(setImageDecoder(kImageBmp, fakeDecode));
  must(setImageDecoder(kImageAnimator, fakeDecode));
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  uint8_t fileBytes[4] = {1, 2, 3, 4};
  for (int32_t kind : {int32_t(kImageBmp), int32_t(kImageAnimator)}) {
    SCOPED_TRACE(kind);
    MATRPMMF* m = static_cast<MATRPMMF*>(newNamedRecord("tex", &MATRPMMF_class));
    EXPECT_EQ(m->imageKind, -1);
    m->imageKind = kind;
    m->bytes = static_cast<uint8_t*>(rtAlloc(4));
    std::memcpy(m->bytes, fileBytes, 4);
    m->byteCount = 4;
    addPattern(model, m);
    decodeCalls = statesFound = statesReleased = 0;
    model->currentFrame = 3;
    EXPECT_EQ(loadImage(m), 0);
    model->currentFrame = 5;
    EXPECT_EQ(loadImage(m), 0);
    EXPECT_EQ(decodeCalls, kind == kImageAnimator ? 2 : 1);
    EXPECT_EQ(statesFound, kind == kImageAnimator ? 1 : 0);  // the second decode found the first's
    EXPECT_EQ(m->pixels[0], kind == kImageAnimator ? 5 : 3);
    ASSERT_NE(m->alpha, nullptr);
    EXPECT_EQ(m->alpha[0], kind == kImageAnimator ? 5 : 3);
    EXPECT_EQ(m->width, 2);

    // The copy has pixels and opacity of its own, and no decoder state.
    RecordPtr<MATRPMMF> copy = cloneAs(m);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->imageKind, kind);
    EXPECT_EQ(copy->byteCount, 4);
    EXPECT_EQ(std::memcmp(copy->bytes, fileBytes, 4), 0);
    EXPECT_EQ(copy->width, 2);
    ASSERT_NE(copy->alpha, nullptr);
    EXPECT_NE(copy->alpha, m->alpha);
    EXPECT_EQ(copy->alpha[0], m->alpha[0]);
    EXPECT_EQ(copy->alpha[1], 255);
    EXPECT_EQ(copy->decoderState, nullptr);
    // Releasing the image lets go of the opacity and of the state (each freed once).
    releaseImage(m);
    EXPECT_EQ(m->alpha, nullptr);
    EXPECT_EQ(statesReleased, 1);
    EXPECT_EQ(loadImage(m), 0);
    deleteRecord(m);
    EXPECT_EQ(statesReleased, 2);
  }
  // A failing decoder keeps the old pixels and passes its code on, also through a copy.
  must(setImageDecoder(kImageGif, failingDecode));
  MATRPMMF* gif = newObjectAs<MATRPMMF>(&MATRPMMF_class);
  gif->imageKind = kImageGif;
  gif->bytes = static_cast<uint8_t*>(rtAlloc(1));
  gif->byteCount = 1;
  EXPECT_EQ(loadImage(gif), kDecoderRefused);
  EXPECT_TRUE(hasDefaultImage(gif));
  RTC* out = nullptr;
  EXPECT_EQ(cloneObject(&out, gif), 22);
  EXPECT_EQ(out, nullptr);
  // Kinds without a decoder keep the default image.
  gif->imageKind = 3;
  EXPECT_EQ(loadImage(gif), 0);
  EXPECT_TRUE(hasDefaultImage(gif));
  deleteRecord(gif);
  deleteRecord(plain);
  deleteRecord(model);
  // Every decoder removed again; Targa (3) never had one to remove.
  for (int k = 0; k < 6; ++k) (void)setImageDecoder(k, nullptr);
}

// Refuses an input shorter than a header, as every real decoder does; records what it saw.
int32_t sizeSeen = -1;
int headerCheckingDecode(const uint8_t* bytes, int32_t size, int32_t, ImageDecoderState**,
                         DecodedImage*) {
  ++decodeCalls;
  sizeSeen = bytes != nullptr ? size : -1;
  return kDecoderRefused;
}

TEST_F(PatternsTest, DecodersSeeOnlyFileByteKindsAndEmptyInput) {
  // Targa images are decoded when read and never reach a decoder; no table entry takes them.
  for (int32_t kind : {int32_t(kImageNone), int32_t(kImageTarga), 6}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(setImageDecoder(kind, headerCheckingDecode), kInvalid);
  }
  MATRPMMF* m = newObjectAs<MATRPMMF>(&MATRPMMF_class);
  m->imageKind = kImageTarga;
  m->bytes = static_cast<uint8_t*>(rtAlloc(1));
  m->byteCount = 1;
  decodeCalls = 0;
  EXPECT_EQ(loadImage(m), 0);
  EXPECT_EQ(decodeCalls, 0);

  // A material without bytes is an empty file to its decoder, which refuses it.
  for (int32_t kind : {int32_t(kImageBmp), int32_t(kImageGif), int32_t(kImageJpeg),
                       int32_t(kImageAnimator), int32_t(kImagePng)}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(setImageDecoder(kind, headerCheckingDecode), 0);
    MATRPMMF* empty = newObjectAs<MATRPMMF>(&MATRPMMF_class);
    empty->imageKind = kind;
    decodeCalls = 0;
    sizeSeen = -1;
    EXPECT_EQ(loadImage(empty), kDecoderRefused);
    EXPECT_EQ(decodeCalls, 1);
    EXPECT_EQ(sizeSeen, 0);
    EXPECT_TRUE(hasDefaultImage(empty));
    deleteRecord(empty);
    must(setImageDecoder(kind, nullptr));
  }
  deleteRecord(m);
}

}  // namespace
