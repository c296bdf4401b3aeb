// Patterns: the named, shared resources of a drawing (line patterns, hatch patterns, stroke-font
// patterns, materials). They live in the model's pattern table and are found by class and name;
// entities refer to them by pointer without owning them.
#pragma once
#include <cstdint>

#include "runtime/stored_record.h"

struct StrokeFont;

struct PATT : DBOBJ {};

struct LINEPATT : PATT {
  int32_t dashCount;
  double* dashes;  // owned; even positions drawn lengths, odd positions gaps
};

struct HatchLine {
  double angle;  // degrees
  double originX, originY;
  double offsetAlong, offsetAcross;
  int32_t dashCount;
  double* dashes;  // owned
};

struct HATCHPATT : PATT {
  int32_t lineCount;
  HatchLine* lines;  // owned
};

struct FONTPATT : PATT {
  StrokeFont* font;  // owned, or null
};

struct MATRPATT : PATT {
  int32_t width, height;
  uint8_t* pixels;  // width x height RGB triples, rows top first, or the shared default image
};

// Image-file kinds of MATRPMMF.
enum ImageFileKind : int32_t {
  kImageNone = -1,
  kImageBmp = 0,
  kImageGif = 1,
  kImageJpeg = 2,
  kImageTarga = 3,  // decoded when the texture is read; never kept as file bytes
  kImageAnimator = 4,
};

struct MATRPMMF : MATRPATT {
  int32_t imageKind;
  char* fileName;  // owned, or null
  uint8_t* bytes;  // owned copy of the whole image file, or null
  int32_t byteCount;
};

extern ClassRecord PATT_class;
extern ClassRecord LINEPATT_class;
extern ClassRecord HATCHPATT_class;
extern ClassRecord FONTPATT_class;
extern ClassRecord MATRPATT_class;
extern ClassRecord MATRPMMF_class;

// The one black pixel every material shows until it has an image; never freed.
extern uint8_t defaultImage[3];
bool hasDefaultImage(const MATRPATT* material);

// Calls slots 15 and 16 of a material.
int loadImage(MATRPATT* material);
void releaseImage(MATRPATT* material);

// A decoder of one image-file kind: decodes `size` bytes at animation frame `frame` into a new
// rtAlloc'd RGB buffer (rows top first). The bytes are untrusted; `bytes` is never null but
// `size` may be 0 (a material without bytes), which the decoder refuses like any short file.
// On failure returns its nonzero code and leaves the outputs untouched. The image readers
// install their decoders here; a kind with no decoder keeps the default image.
using ImageDecoder = int (*)(const uint8_t* bytes, int32_t size, int32_t frame, int32_t* width,
                             int32_t* height, uint8_t** pixels);
// Installs (or with null removes) the decoder of kinds 0, 1, 2 and 4: 0. Any other kind,
// Targa (3) included, has no decoder from file bytes: 13, nothing changes.
int setImageDecoder(int32_t kind, ImageDecoder decoder);
