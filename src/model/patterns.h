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
  // width x height opacity bytes (255 opaque), rows top first, owned; null when the image has
  // no alpha channel (the default image has none).
  uint8_t* alpha;
};

// Image-file kinds of MATRPMMF.
enum ImageFileKind : int32_t {
  kImageNone = -1,
  kImageBmp = 0,
  kImageGif = 1,
  kImageJpeg = 2,
  kImageTarga = 3,  // decoded when the texture is read; never kept as file bytes
  kImageAnimator = 4,
  kImagePng = 5,
};

// What a decoder keeps from one decode of a material to the next (an animation's picture, so
// that the next frame is applied to it); owned by the material, which frees it through its own
// release function (the decoder may have been uninstalled since).
struct ImageDecoderState {
  void (*release)(ImageDecoderState* state);
};

struct MATRPMMF : MATRPATT {
  int32_t imageKind;
  char* fileName;  // owned, or null
  uint8_t* bytes;  // owned copy of the whole image file, or null
  int32_t byteCount;
  ImageDecoderState* decoderState;  // owned, or null; never copied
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
[[nodiscard]] int loadImage(MATRPATT* material);
void releaseImage(MATRPATT* material);

// A decoded picture: RGB triples and, when the image has an alpha channel, its opacity plane
// (else null), both rtAlloc'd, rows top first, owned by whoever receives them.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
  uint8_t* alpha = nullptr;
};

// Frees the pixels and the alpha plane of a decoded picture and empties it.
void freeDecodedImage(DecodedImage* image);
// Gives a material the decoded picture (its old pixels and alpha released); the picture is
// emptied, the material owns what it held.
void storeDecodedImage(MATRPATT* material, DecodedImage* image);

// A decoder of one image-file kind: decodes `size` bytes at animation frame `frame` into *out.
// The bytes are untrusted; `bytes` is never null but `size` may be 0 (a material without bytes),
// which the decoder refuses like any short file. *state is the material's decoder state (null
// at first): a decoder may keep one there for the next call, which gets the same bytes unless
// the material's bytes changed (a decoder checks). On failure returns its nonzero code and
// leaves *out untouched. The image readers install their decoders here; a kind with no decoder
// keeps the default image.
using ImageDecoder = int (*)(const uint8_t* bytes, int32_t size, int32_t frame,
                             ImageDecoderState** state, DecodedImage* out);
// Installs (or with null removes) the decoder of kinds 0, 1, 2, 4 and 5: 0. Any other kind,
// Targa (3) included, has no decoder from file bytes: 13, nothing changes.
[[nodiscard]] int setImageDecoder(int32_t kind, ImageDecoder decoder);
