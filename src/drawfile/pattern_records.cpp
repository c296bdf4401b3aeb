/*
 * Reads and writes line, hatch, font and material patterns, whose data sits in a content record
 * that matches the class. Two paths lead to readContent: patternRead, where the object already
 * exists, and readPatternChild, which learns the class from the content tag and creates the
 * object. The class records and hooks lead here only after installPatternRecordFormats has run.
 * Stream failures unwind, so a new buffer is either handed to the pattern before it is filled or
 * freed by a handler.
 */
#include "drawfile/pattern_records.h"

#include <cstring>

#include "drawfile/object_records.h"
#include "drawfile/record_formats.h"
#include "model/entity.h"
#include "model/patterns.h"
#include "model/stroke_font.h"
#include "runtime/memory.h"

namespace {

// Holds 256 entries of 3 bytes, so any index byte stays inside: index 255 covers bytes 765 to 767.
constexpr uint32_t kPaletteBytes = 768;

// ---- Dashes and hatch lines ----

// Replaces *dashes by the list of the next record, which must be rec 2052.
void readDashes(IOstream* s, int32_t* count, double** dashes) {
  RecordFrame f;
  openRecord(s, &f);
  if (f.tag != kTagDashes) failStream(s, kLoadBadData);
  // A record's remaining length is a 32-bit number, so n stays below 2^32 / 8 = 2^29 and keeps its
  // value in the signed count.
  const uint32_t n = getCount(s, sizeof(double));
  double* values = static_cast<double*>(rtAllocArray(n, sizeof(double)));
  if (values == nullptr) failStream(s, kStreamOutOfMemory);
  // The new array goes into the owner's fields before it is filled, so a failing read leaves it to
  // be freed with the pattern.
  rtFree(*dashes);
  *dashes = values;
  *count = static_cast<int32_t>(n);
  getF64Array(s, values, n);
  closeRecord(s);
}

// A missing array or a count below 1 still gives a record with count 0, because readDashes fails
// when the next record is not a dash record.
void writeDashes(IOstream* s, int32_t count, const double* dashes) {
  const uint32_t n = dashes != nullptr && count > 0 ? static_cast<uint32_t>(count) : 0;
  RecordFrame f;
  beginRecord(s, &f, kTagDashes);
  putVarUInt(s, n);
  putF64Array(s, dashes, n);
  endRecord(s);
}

void freeLines(HATCHPATT* p) {
  for (int32_t i = 0; p->lines != nullptr && i < p->lineCount; ++i) rtFree(p->lines[i].dashes);
  rtFree(p->lines);
  p->lines = nullptr;
  p->lineCount = 0;
}

void readHatchLines(IOstream* s, HATCHPATT* p) {
  // A line holds at least its five values and the header of its dash record.
  constexpr uint32_t kMinLineBytes = 5 * 8 + 2 + 4;
  const uint32_t n = getCount(s, kMinLineBytes);
  // Each dashes pointer in the new array must start out null, since readDashes frees the old
  // pointer before it stores its own.
  HatchLine* lines = static_cast<HatchLine*>(rtAllocArray(n, sizeof(HatchLine)));
  if (lines == nullptr) failStream(s, kStreamOutOfMemory);
  freeLines(p);
  p->lines = lines;
  p->lineCount = static_cast<int32_t>(n);
  for (HatchLine* line = lines; line != lines + n; ++line) {
    line->angle = getF64(s);
    line->originX = getF64(s);
    line->originY = getF64(s);
    line->offsetAlong = getF64(s);
    line->offsetAcross = getF64(s);
    readDashes(s, &line->dashCount, &line->dashes);
  }
}

// ---- Fonts ----

int readFontBytes(void* stream, void* buffer, uint32_t bytes) {
  // readFont works with result codes, so runTrapped turns a stream failure into one and no
  // exception passes through the font code; readContent raises it again with failStream.
  IOstream* s = static_cast<IOstream*>(stream);
  return runTrapped([&] { getBytes(s, buffer, bytes); });
}

int writeFontBytes(void* stream, const void* buffer, uint32_t bytes) {
  IOstream* s = static_cast<IOstream*>(stream);
  return runTrapped([&] { putBytes(s, buffer, bytes); });
}

// ---- Images ----

// The image of a material's rec 3.
void readImage(IOstream* s, MATRPATT* m) {
  // The size comes first and fixes how long a pixel sub-record must be. Both buffers stay local
  // until the image is complete, so a failure leaves the material's old image as it was.
  uint32_t width = getVarUInt(s);
  uint32_t height = getVarUInt(s);
  uint8_t* pixels = nullptr;  // the buffer read, width x height x 3 bytes when made
  uint64_t pixelBytes = 0;
  bool indexed = false;  // the buffer holds palette indices in its last third
  uint8_t* palette = nullptr;
  auto release = [&] {
    rtFree(pixels);
    rtFree(palette);
  };
  try {
    forEachSubrecord(
        s,
        [&](uint32_t tag) {
          const uint64_t area = uint64_t(width) * height;
          const uint32_t length = bytesLeftInRecord(s);
          if (tag == kTagRgbPixels || tag == kTagIndexPixels) {
            // The area is below 2^32 for any record length to match, so area x 3 cannot wrap.
            if (area > UINT32_MAX) failStream(s, kLoadBadData);
            // Example: a 4 x 2 image needs 24 bytes as RGB or 8 as indices. The buffer is 24 bytes
            // either way, and indices go to bytes 16 to 23.
            const uint64_t expected = tag == kTagRgbPixels ? area * 3 : area;
            if (expected != length) failStream(s, kLoadBadData);
            uint8_t* buffer = static_cast<uint8_t*>(rtAlloc(area * 3));
            if (buffer == nullptr) failStream(s, kStreamOutOfMemory);
            rtFree(pixels);
            pixels = buffer;
            pixelBytes = area * 3;
            indexed = tag == kTagIndexPixels;
            getBytes(s, indexed ? pixels + 2 * area : pixels, length);
          } else if (tag == kTagPalette) {
            if (length != kPaletteBytes) failStream(s, kLoadBadData);
            if (palette == nullptr &&
                (palette = static_cast<uint8_t*>(rtAlloc(kPaletteBytes))) == nullptr) {
              failStream(s, kStreamOutOfMemory);
            }
            getBytes(s, palette, kPaletteBytes);
          } else {
            width = height = 1;
          }
        },
        Subrecords::kAtLeastOne);
    const uint64_t area = uint64_t(width) * height;
    if (area != 0 && pixels == nullptr) failStream(s, kLoadBadData);
    if (palette != nullptr) {
      // The indices must fill the last third of the buffer of the current size.
      if (!indexed || pixelBytes != area * 3) failStream(s, kLoadBadData);
      const uint8_t* index = pixels + 2 * area;
      // Expanding in place works because writing never overtakes reading. With area 4 the indices
      // lie at bytes 8 to 11: pixel 2 writes bytes 6 to 8, over an index already used, and pixel 3
      // writes 9 to 11 once its own index at 11 has been fetched.
      for (uint64_t i = 0; i < area; ++i) std::memcpy(pixels + 3 * i, palette + 3 * index[i], 3);
    }
  } catch (const StreamFailure&) {
    release();
    throw;
  }
  rtFree(palette);
  releaseImage(m);
  if (pixels != nullptr) m->pixels = pixels;
  // Sizes beyond the int range have no pixels (their area is 0) and are dropped when linked.
  m->width = static_cast<int32_t>(width);
  m->height = static_cast<int32_t>(height);
}

// Pixels go out as RGB in every case, since readImage has already applied a palette. Negative
// sizes count as 0 and give an empty pixel record.
void writeImage(IOstream* s, MATRPATT* m) {
  const uint32_t width = m->width > 0 ? uint32_t(m->width) : 0;
  const uint32_t height = m->height > 0 ? uint32_t(m->height) : 0;
  putVarUInt(s, width);
  putVarUInt(s, height);
  RecordFrame f;
  beginRecord(s, &f, kTagRgbPixels);
  const uint64_t bytes = uint64_t(width) * height * 3;
  // The narrowing below would cut a larger size. The product itself cannot wrap: both sides are
  // below 2^31, so it stays under 3 x 2^62.
  if (bytes > UINT32_MAX) failStream(s, kLoadBadData);
  putBytes(s, m->pixels, static_cast<uint32_t>(bytes));
  endRecord(s);
}

// ---- Content records ----

uint32_t contentTagOf(const RTC* pattern) {
  // Must stay the inverse of classOfContent. Whatever is not a line, hatch or font pattern counts
  // as a material.
  if (isA(pattern, &LINEPATT_class)) return kTagLineContent;
  if (isA(pattern, &HATCHPATT_class)) return kTagHatchContent;
  if (isA(pattern, &FONTPATT_class)) return kTagFontContent;
  return kTagMaterialContent;
}

ClassRecord* classOfContent(uint32_t tag) {
  switch (tag) {
    case kTagLineContent:
      return &LINEPATT_class;
    case kTagHatchContent:
      return &HATCHPATT_class;
    case kTagFontContent:
      return &FONTPATT_class;
    case kTagMaterialContent:
      return &MATRPATT_class;
    default:
      return nullptr;
  }
}

// Reads the open content record of the pattern's class.
void readContent(IOstream* s, PATT* pattern) {
  if (isA(pattern, &LINEPATT_class)) {
    LINEPATT* p = static_cast<LINEPATT*>(pattern);
    readDashes(s, &p->dashCount, &p->dashes);
  } else if (isA(pattern, &HATCHPATT_class)) {
    readHatchLines(s, static_cast<HATCHPATT*>(pattern));
  } else if (isA(pattern, &FONTPATT_class)) {
    FONTPATT* p = static_cast<FONTPATT*>(pattern);
    int r = readFont(&p->font, s, readFontBytes, bytesLeftInRecord(s));
    if (r != 0) failStream(s, r);
  } else {
    readImage(s, static_cast<MATRPATT*>(pattern));
  }
}

void writeContent(IOstream* s, PATT* pattern) {
  RecordFrame f;
  beginRecord(s, &f, contentTagOf(pattern));
  if (isA(pattern, &LINEPATT_class)) {
    const LINEPATT* p = static_cast<const LINEPATT*>(pattern);
    writeDashes(s, p->dashCount, p->dashes);
  } else if (isA(pattern, &HATCHPATT_class)) {
    const HATCHPATT* p = static_cast<const HATCHPATT*>(pattern);
    const uint32_t n = p->lines != nullptr && p->lineCount > 0 ? uint32_t(p->lineCount) : 0;
    putVarUInt(s, n);
    for (uint32_t i = 0; i < n; ++i) {
      const HatchLine& line = p->lines[i];
      // The order must match the five reads in readHatchLines.
      for (double v : {line.angle, line.originX, line.originY, line.offsetAlong, line.offsetAcross})
        putF64(s, v);
      writeDashes(s, line.dashCount, line.dashes);
    }
  } else if (isA(pattern, &FONTPATT_class)) {
    int r = writeFont(static_cast<FONTPATT*>(pattern)->font, s, writeFontBytes);
    if (r != 0) failStream(s, r);
  } else {
    writeImage(s, static_cast<MATRPATT*>(pattern));
  }
  endRecord(s);
}

// ---- Read and write methods ----

// LINEPATT, HATCHPATT, FONTPATT and MATRPATT: the typed base part, then (at version 113) the
// content record among the common sub-records.
int patternRead(IOstream* s, RTC* instance) {
  // Starting from the object's own class leads to PATT, whose method is dbobjRead. A class derived
  // from one of these four needs its own method, as MATRPMMF has: from its class the parent would
  // be this method again, without end.
  int r = callParentRead(s, instance, instance->cls);
  if (r != 0) return r;
  if (streamVersion(s) < 113) return 0;
  PATT* p = static_cast<PATT*>(instance);
  const uint32_t content = contentTagOf(p);
  forEachSubrecord(s, p, [&](uint32_t tag) {
    if (tag != content) return false;
    readContent(s, p);
    return true;
  });
  return 0;
}

int patternWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, instance->cls);
  if (r != 0) return r;
  writeContent(s, static_cast<PATT*>(instance));
  return 0;
}

// MATRPMMF skips the MATRPATT part: its base part is the untyped DBOBJ wrapper.
int matrpmmfRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &MATRPATT_class);
  if (r != 0) return r;
  MATRPMMF* m = static_cast<MATRPMMF*>(instance);
  RecordFrame f;
  openRecord(s, &f);
  m->imageKind = static_cast<int32_t>(getVarUInt(s));
  char* name = getString(s);
  rtFree(m->fileName);
  m->fileName = name;
  const uint32_t n = getCount(s, 1);
  if (n > INT32_MAX) failStream(s, kLoadBadData);
  uint8_t* bytes = static_cast<uint8_t*>(rtAlloc(n));
  if (bytes == nullptr) failStream(s, kStreamOutOfMemory);
  rtFree(m->bytes);
  // Pointer and count change together before the bytes are read, so a failing read still leaves a
  // matching pair.
  m->bytes = bytes;
  m->byteCount = static_cast<int32_t>(n);
  getBytes(s, bytes, n);
  closeRecord(s);
  return 0;
}

int matrpmmfWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &MATRPATT_class);
  if (r != 0) return r;
  MATRPMMF* m = static_cast<MATRPMMF*>(instance);
  const uint32_t n = m->bytes != nullptr && m->byteCount > 0 ? uint32_t(m->byteCount) : 0;
  RecordFrame f;
  beginRecord(s, &f, kTagImageFile);
  putVarUInt(s, static_cast<uint32_t>(m->imageKind));
  putString(s, m->fileName);
  putVarUInt(s, n);
  putBytes(s, m->bytes, n);
  endRecord(s);
  return 0;
}

void writePatternChild(IOstream* s, PATT* pattern) {
  // writeContent passes the font on without testing it, so a font pattern that has none writes no
  // child at all.
  if (isA(pattern, &FONTPATT_class) && static_cast<FONTPATT*>(pattern)->font == nullptr) return;
  const int32_t code = recordTypeCode(pattern);
  writeObject(s, pattern, code >= 0 ? static_cast<uint32_t>(code) : kTagNamedChild);
}

}  // namespace

// The caller owns the pattern returned. The loop runs trapped so that the name and a half-read
// pattern can be released here before the failure is raised again.
DBOBJ* readPatternChild(IOstream* s) {
  if (!moreInRecord(s)) failStream(s, kLoadBadData);
  char* name = nullptr;
  PATT* pattern = nullptr;
  int32_t code = runTrapped([&] {
    forEachSubrecord(
        s,
        [&](uint32_t tag) {
          if (tag == kTagModel) {
            char* text = getString(s);
            streamRelease(s, name);
            name = text;
            return;
          }
          ClassRecord* cls = classOfContent(tag);
          if (cls == nullptr) return;
          // A later content record makes the pattern anew.
          deleteRecord(pattern);
          // The result is stored even when it is null, so the clean-up below never sees the object
          // just deleted.
          pattern = newObjectAs<PATT>(cls);
          if (pattern == nullptr) failStream(s, kStreamOutOfMemory);
          readContent(s, pattern);
        },
        Subrecords::kAtLeastOne);
  });
  // A child with a name but no content record gives no class to create, so it counts as bad data.
  if (code == 0 && pattern == nullptr) code = kLoadBadData;
  if (code == 0 && callSetString(pattern, 0, name != nullptr ? name : "") != 0) {
    code = kStreamOutOfMemory;
  }
  streamRelease(s, name);
  if (code != 0) {
    deleteRecord(pattern);
    failStream(s, code);
  }
  return pattern;
}

void installPatternRecordFormats() {
  // PATT adds nothing to the DBOBJ part; its classes reach that part through it.
  PATT_class.write = dbobjWrite;
  PATT_class.read = dbobjRead;
  // These four share one pair of methods that choose the content by class; MATRPMMF gets a pair
  // that bypasses it.
  for (ClassRecord* cls : {&LINEPATT_class, &HATCHPATT_class, &FONTPATT_class, &MATRPATT_class}) {
    cls->write = patternWrite;
    cls->read = patternRead;
  }
  MATRPMMF_class.write = matrpmmfWrite;
  MATRPMMF_class.read = matrpmmfRead;
  recordFormatHooks.readPatternRecord = readPatternChild;
  recordFormatHooks.writePatternRecord = writePatternChild;
}
