// Writing drawings in the sequential format of versions 102 to 111 (legacy_format.h). The
// program reads such drawings and never writes them: this writer makes the files of the tests,
// the fuzzers' seeds and the tools.
//
// LegacyWriter appends fields to a body at one version (reals as f32 below 110, f64 from 110),
// from single words up to a whole model, so that a test can write a drawing field by field
// where it needs a case the model cannot express (a four-edge face, a damaged count) and whole
// entities and layers elsewhere. What a version cannot hold is left out: an entity without a
// section at that version, the parts of a mesh after its first below 105, the values a version
// does not store. file() gives the complete file: the header (identifier 1 and the version, no
// compression flag) and the body, LZW-compressed from version 107.
//
// Nothing here fails: the writer only reads the model it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawfile/legacy_format.h"
#include "drawfile/memory_stream.h"
#include "math/vector.h"

struct CONTAINER;
struct DBOBJ;
struct LAYER;
struct MeshPart;
struct MODEL;
struct PATT;
struct PolylineNode;
struct object;

// The section an entity goes into at `version` (in a layer, or in a container when not), or -1
// when the format of that version has no place for it: XPLINE 1 (kinds 0 to 2 from 103);
// ELARC 9 from 103, and below 103 a circle 3 (flags 3, B and C at one radius along x and y),
// a circular arc 4 and a full ellipse 7; TEXT2 5; MESH3 6 and HATCH 8 from 104; a plain
// CONTAINER 16 in a layer.
int32_t legacySectionOf(const DBOBJ* record, int32_t version, bool inLayer);

class LegacyWriter {
 public:
  explicit LegacyWriter(int32_t version) : version_(version) {}
  int32_t version() const { return version_; }
  bool from(int32_t first) const { return version_ >= first; }

  // ---- Fields ----
  void word(uint32_t value);
  // A word that counts what follows (entries, bytes, sizes); its place in the body is noted.
  void count(uint32_t n);
  void f32(double value);
  void f64(double value);
  void real(double value);  // f32 below 110, f64 from 110
  void point(const Vec3f& p);
  void string(const char* text);     // length and bytes; null writes the empty string
  void layerName(const char* name);  // 16 bytes: cut, or padded with NUL
  // A polyline list, written so that it reads back in its order.
  void polylines(const PolylineNode* list);

  // ---- Parts ----
  // The pattern count and every pattern of the model the format holds (from 103; a material
  // file's bytes and a font pattern without a font have no form here).
  void patterns(const MODEL* model);
  void pattern(const PATT* pattern);
  // The common head (from 103) of an entity written into section `type`; below 103 nothing.
  void head(const object* entity, uint32_t type);
  // The content of section `type` for the entity (its own part, and below 103 the fields after
  // the geometry). Type 0 takes an XPLINE's first two control points and its two-point
  // polylines as the dash segments; type 4 three points of the arc.
  void content(const object* entity, uint32_t type);
  // The trailing list (from 103): empty.
  void trailer();
  void entity(const object* entity, uint32_t type);
  // Every section of a layer or container, each with the children that go into it.
  void sections(const CONTAINER* container, bool inLayer);
  void layer(const LAYER* layer);
  // The whole body: the model's patterns and every layer among its children.
  void body(const MODEL* model);

  const ByteVector& bytes() const { return body_; }
  // Where in the body each count was written, in writing order (for tests that damage them).
  const std::vector<std::size_t>& countOffsets() const { return countOffsets_; }
  ByteVector file() const;

 private:
  void style(const object* entity);
  void surface(const object* mesh);
  void meshPart(const MeshPart* part);
  ByteVector body_;
  std::vector<std::size_t> countOffsets_;
  int32_t version_;
};

// The complete file of a model at `version`.
ByteVector writeLegacyDrawing(const MODEL* model, int32_t version);
