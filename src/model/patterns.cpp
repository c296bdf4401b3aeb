#include "model/patterns.h"

#include <cstring>

#include "model/entity.h"
#include "model/stroke_font.h"
#include "model/tree.h"
#include "runtime/memory.h"

// Recognised by address, not by content: a decoded black 1 x 1 image is still an image of its own
// and gets freed.
uint8_t defaultImage[3] = {0, 0, 0};

namespace {
// One array per class record below, one entry longer for each level of derivation: 4 for PATT, 5
// for its direct subclasses, 6 for MATRPMMF under MATRPATT.
ClassRecord* pattAncestors[4] = {};
ClassRecord* linepattAncestors[5] = {};
ClassRecord* hatchpattAncestors[5] = {};
ClassRecord* fontpattAncestors[5] = {};
ClassRecord* matrpattAncestors[5] = {};
ClassRecord* matrpmmfAncestors[6] = {};

constexpr int kDecoderKinds = 6;
ImageDecoder decoders[kDecoderKinds] = {};

double* copyDoubles(const double* source, int32_t count) {
  double* copy =
      static_cast<double*>(rtAllocArray(static_cast<std::size_t>(count), sizeof(double)));
  if (copy != nullptr) std::memcpy(copy, source, sizeof(double) * static_cast<std::size_t>(count));
  return copy;
}

void pattDestroy(RTC* instance) { removePattern(static_cast<PATT*>(instance), nullptr); }

void linepattDestroy(RTC* instance) {
  LINEPATT* p = static_cast<LINEPATT*>(instance);
  rtFree(p->dashes);
  p->dashes = nullptr;
  p->dashCount = 0;
}

int linepattCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &LINEPATT_class) != 0) return kOutOfMemory;
  LINEPATT* s = static_cast<LINEPATT*>(source);
  LINEPATT* d = static_cast<LINEPATT*>(destination);
  if (s->dashCount < 1) return 0;
  double* dashes = copyDoubles(s->dashes, s->dashCount);
  if (dashes == nullptr) return kOutOfMemory;
  // The old dashes go only after the new ones exist, so a failed allocation leaves the
  // destination's dashes and count matching.
  rtFree(d->dashes);
  d->dashes = dashes;
  d->dashCount = s->dashCount;
  return 0;
}

void freeHatchLines(HatchLine* lines, int32_t count) {
  if (lines == nullptr) return;
  for (int32_t i = 0; i < count; ++i) rtFree(lines[i].dashes);
  rtFree(lines);
}

void hatchpattDestroy(RTC* instance) {
  HATCHPATT* p = static_cast<HATCHPATT*>(instance);
  freeHatchLines(p->lines, p->lineCount);
  p->lines = nullptr;
  p->lineCount = 0;
}

int hatchpattCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &HATCHPATT_class) != 0) return kOutOfMemory;
  HATCHPATT* s = static_cast<HATCHPATT*>(source);
  HATCHPATT* d = static_cast<HATCHPATT*>(destination);
  if (s->lineCount < 1) return 0;
  HatchLine* lines = static_cast<HatchLine*>(
      rtAllocArray(static_cast<std::size_t>(s->lineCount), sizeof(HatchLine)));
  if (lines == nullptr) return kOutOfMemory;
  for (int32_t i = 0; i < s->lineCount; ++i) {
    lines[i] = s->lines[i];
    // The struct copy brought over the source's pointer. It must be cleared at once, or both
    // patterns would own the same dashes.
    lines[i].dashes = nullptr;
    if (s->lines[i].dashCount > 0 && s->lines[i].dashes != nullptr) {
      lines[i].dashes = copyDoubles(s->lines[i].dashes, s->lines[i].dashCount);
      if (lines[i].dashes == nullptr) {
        freeHatchLines(lines, i);
        return kOutOfMemory;
      }
    } else {
      // Keeps the count in step with the null pointer, also when the source had a count but no
      // dashes.
      lines[i].dashCount = 0;
    }
  }
  freeHatchLines(d->lines, d->lineCount);
  d->lines = lines;
  d->lineCount = s->lineCount;
  return 0;
}

void fontpattDestroy(RTC* instance) {
  FONTPATT* p = static_cast<FONTPATT*>(instance);
  freeFont(&p->font);
  p->font = nullptr;
}

int fontpattCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &FONTPATT_class) != 0) return kOutOfMemory;
  FONTPATT* s = static_cast<FONTPATT*>(source);
  FONTPATT* d = static_cast<FONTPATT*>(destination);
  // A pattern without a font copies as one without a font; only a failed copy of a real font
  // is out of memory.
  StrokeFont* font = copyFont(s->font);
  if (font == nullptr && s->font != nullptr) return kOutOfMemory;
  freeFont(&d->font);
  d->font = font;
  return 0;
}

// Sets up the rule the other material functions rely on: pixels points to an image, and width and
// height give its size, here 1 x 1 for the three bytes of defaultImage.
int matrpattConstruct(RTC* instance) {
  MATRPATT* m = static_cast<MATRPATT*>(instance);
  m->width = 1;
  m->height = 1;
  m->pixels = defaultImage;
  return 0;
}

int matrpattLoadImage(MATRPATT*) { return 0; }

void matrpattReleaseImage(MATRPATT* m) {
  if (m->pixels != defaultImage) rtFree(m->pixels);
  rtFree(m->alpha);
  m->width = 1;
  m->height = 1;
  m->pixels = defaultImage;
  m->alpha = nullptr;
}

void matrpattDestroy(RTC* instance) { releaseImage(static_cast<MATRPATT*>(instance)); }

int matrpattCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &MATRPATT_class) != 0) return kOutOfMemory;
  MATRPATT* s = static_cast<MATRPATT*>(source);
  MATRPATT* d = static_cast<MATRPATT*>(destination);
  int r = loadImage(s);
  if (r != 0) return r;
  const std::size_t area = static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->height);
  uint8_t* pixels = static_cast<uint8_t*>(rtAlloc(area * 3));
  uint8_t* alpha = s->alpha != nullptr ? static_cast<uint8_t*>(rtAlloc(area)) : nullptr;
  if (pixels == nullptr || (s->alpha != nullptr && alpha == nullptr)) {
    rtFree(pixels);
    rtFree(alpha);
    return kOutOfMemory;
  }
  releaseImage(d);
  std::memcpy(pixels, s->pixels, area * 3);
  if (alpha != nullptr) std::memcpy(alpha, s->alpha, area);
  d->pixels = pixels;
  d->alpha = alpha;
  d->width = s->width;
  d->height = s->height;
  return 0;
}

int matrpmmfConstruct(RTC* instance) {
  MATRPMMF* m = static_cast<MATRPMMF*>(instance);
  m->imageKind = kImageNone;
  m->fileName = nullptr;
  m->bytes = nullptr;
  m->byteCount = 0;
  m->decoderState = nullptr;
  return 0;
}

void releaseDecoderState(MATRPMMF* m) {
  if (m->decoderState != nullptr) m->decoderState->release(m->decoderState);
  m->decoderState = nullptr;
}

// A file-bytes material also lets go of what its decoder kept: the next decode starts afresh.
void matrpmmfReleaseImage(MATRPATT* material) {
  releaseDecoderState(static_cast<MATRPMMF*>(material));
  matrpattReleaseImage(material);
}

void matrpmmfDestroy(RTC* instance) {
  MATRPMMF* m = static_cast<MATRPMMF*>(instance);
  releaseImage(m);
  rtFree(m->fileName);
  rtFree(m->bytes);
  m->fileName = nullptr;
  m->bytes = nullptr;
}

int matrpmmfLoadImage(MATRPATT* material) {
  MATRPMMF* m = static_cast<MATRPMMF*>(material);
  if (m->imageKind != kImageAnimator && !hasDefaultImage(m)) return 0;
  if (m->imageKind < 0 || m->imageKind >= kDecoderKinds) return 0;
  ImageDecoder decode = decoders[m->imageKind];
  if (decode == nullptr) return 0;
  // A material without bytes is an empty file: its decoder refuses it like any short file.
  static const uint8_t noBytes[1] = {};
  const uint8_t* bytes = m->bytes != nullptr ? m->bytes : noBytes;
  int32_t size = m->bytes != nullptr ? m->byteCount : 0;
  int32_t frame = 0;
  MODEL* model = modelOf(m);
  if (model != nullptr) frame = model->currentFrame;
  DecodedImage image;
  int r = decode(bytes, size, frame, &m->decoderState, &image);
  if (r != 0) return r;
  storeDecodedImage(m, &image);
  return 0;
}

int matrpmmfCopyTo(DBOBJ* source, DBOBJ* destination) {
  // The material copy decodes the source first; a decoder's code is passed on as it is.
  int decoded = callParentCopy(source, destination, &MATRPMMF_class);
  if (decoded != 0) return decoded;
  MATRPMMF* s = static_cast<MATRPMMF*>(source);
  MATRPMMF* d = static_cast<MATRPMMF*>(destination);
  uint8_t* bytes = nullptr;
  if (s->bytes != nullptr) {
    bytes = static_cast<uint8_t*>(rtAlloc(static_cast<std::size_t>(s->byteCount)));
    if (bytes == nullptr) return kOutOfMemory;
    std::memcpy(bytes, s->bytes, static_cast<std::size_t>(s->byteCount));
  }
  char* name = nullptr;
  if (s->fileName != nullptr) {
    name = rtStrdup(s->fileName);
    if (name == nullptr) {
      rtFree(bytes);
      return kOutOfMemory;
    }
  }
  releaseDecoderState(d);  // it was kept for the bytes being replaced
  rtFree(d->bytes);
  rtFree(d->fileName);
  d->bytes = bytes;
  d->fileName = name;
  d->imageKind = s->imageKind;
  d->byteCount = s->byteCount;
  return 0;
}

#define PATTERN_SLOTS(copy) \
  { SetStringFn(dbobjSetString), nullptr, CopyToFn(copy) }
#define MATERIAL_SLOTS(copy, load, release)                                                    \
  {                                                                                            \
    SetStringFn(dbobjSetString), nullptr, CopyToFn(copy), nullptr, nullptr, LoadImageFn(load), \
        ReleaseImageFn(release)                                                                \
  }
}  // namespace

ClassRecord PATT_class = {-3,
                          sizeof(PATT),
                          "PATT",
                          &DBOBJ_class,
                          pattAncestors,
                          nullptr,
                          pattDestroy,
                          nullptr,
                          nullptr,
                          nullptr,
                          PATTERN_SLOTS(dbobjCopyTo)};
ClassRecord LINEPATT_class = {-4,
                              sizeof(LINEPATT),
                              "LINEPATT",
                              &PATT_class,
                              linepattAncestors,
                              nullptr,
                              linepattDestroy,
                              nullptr,
                              nullptr,
                              nullptr,
                              PATTERN_SLOTS(linepattCopyTo)};
ClassRecord HATCHPATT_class = {-4,
                               sizeof(HATCHPATT),
                               "HATCHPATT",
                               &PATT_class,
                               hatchpattAncestors,
                               nullptr,
                               hatchpattDestroy,
                               nullptr,
                               nullptr,
                               nullptr,
                               PATTERN_SLOTS(hatchpattCopyTo)};
ClassRecord FONTPATT_class = {-4,
                              sizeof(FONTPATT),
                              "FONTPATT",
                              &PATT_class,
                              fontpattAncestors,
                              nullptr,
                              fontpattDestroy,
                              nullptr,
                              nullptr,
                              nullptr,
                              PATTERN_SLOTS(fontpattCopyTo)};
ClassRecord MATRPATT_class = {
    -4,
    sizeof(MATRPATT),
    "MATRPATT",
    &PATT_class,
    matrpattAncestors,
    matrpattConstruct,
    matrpattDestroy,
    nullptr,
    nullptr,
    nullptr,
    MATERIAL_SLOTS(matrpattCopyTo, matrpattLoadImage, matrpattReleaseImage)};
ClassRecord MATRPMMF_class = {
    -5,
    sizeof(MATRPMMF),
    "MATRPMMF",
    &MATRPATT_class,
    matrpmmfAncestors,
    matrpmmfConstruct,
    matrpmmfDestroy,
    nullptr,
    nullptr,
    nullptr,
    MATERIAL_SLOTS(matrpmmfCopyTo, matrpmmfLoadImage, matrpmmfReleaseImage)};

bool hasDefaultImage(const MATRPATT* material) { return material->pixels == defaultImage; }

void freeDecodedImage(DecodedImage* image) {
  rtFree(image->pixels);
  rtFree(image->alpha);
  *image = DecodedImage{};
}

void storeDecodedImage(MATRPATT* material, DecodedImage* image) {
  matrpattReleaseImage(material);  // the pixels only: a file-bytes material keeps its decoder state
  material->width = image->width;
  material->height = image->height;
  material->pixels = image->pixels;
  material->alpha = image->alpha;
  *image = DecodedImage{};
}

int loadImage(MATRPATT* material) {
  LoadImageFn f = material->cls->slot(kSlotLoadImage).loadImage;
  return f != nullptr ? f(material) : 0;
}

void releaseImage(MATRPATT* material) {
  ReleaseImageFn f = material->cls->slot(kSlotReleaseImage).releaseImage;
  if (f != nullptr) f(material);
}

// Affects later loads only; pixels already decoded stay as they are.
int setImageDecoder(int32_t kind, ImageDecoder decoder) {
  // Targa images (kind 3) are decoded when the texture is read, never from stored bytes.
  if (kind < 0 || kind >= kDecoderKinds || kind == kImageTarga) return kInvalid;
  decoders[kind] = decoder;
  return 0;
}
