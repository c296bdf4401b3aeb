// The fields of the sequential format as the reader's parts take them (legacy_reader.cpp,
// legacy_mesh.cpp): words, reals of the version's width, points, strings, and counts checked
// against what remains of the input. Every call unwinds with the stream's codes on failure.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawfile/legacy_format.h"
#include "drawfile/record_stream.h"
#include "math/vector.h"

struct MODEL;
struct MESH3;
struct PATT;
struct ClassRecord;

// The model's patterns by name, in table order, so that each lookup of a body of many patterns
// and entities is not a walk of the table. Only the reader adds patterns during the load, and it
// notes each here.
class LegacyPatterns {
 public:
  explicit LegacyPatterns(MODEL* model);
  // What findPattern finds: the first pattern of the name whose class is cls or derived.
  PATT* find(const char* name, const ClassRecord* cls) const;
  void add(PATT* pattern);

 private:
  std::unordered_map<std::string, std::vector<PATT*>> byName_;
};

// How much geometry the load still regenerates. A drawing's curves, texts and hatches are
// generated from a few stored values each, so a small file could ask for any amount of work:
// past these totals an entity keeps the geometry its record stores instead.
struct LegacyAllowance {
  uint64_t points = 0;         // points generated so far
  uint64_t triangulation = 0;  // the squared point counts of the contours filled so far
};
// Four curves of the most points a curve may have; the work of filling one contour of about
// 3,000 points (ear clipping takes time with the square of the points).
constexpr uint64_t kLegacyGeneratedPoints = 4'000'000;
constexpr uint64_t kLegacyTriangulationWork = 10'000'000;

struct LegacyFields {
  IOstream* stream;
  int32_t version;
  MODEL* model;
  LegacyPatterns* patterns;
  LegacyAllowance allowance;

  bool from(int32_t first) const { return version >= first; }
  uint32_t word() { return getU32(stream); }
  double real() { return version >= kLegacyDoubleReals ? getF64(stream) : double(getF32(stream)); }
  Vec3f point() {
    Vec3f p;
    getU32Array(stream, &p, 3);
    return p;
  }
  // A count of entries of at least `entryBytes` bytes each: 13 when negative, 222 when they
  // cannot fit in what remains of the input.
  uint32_t count(uint32_t entryBytes);
  // A string (word length, bytes) as an owned NUL-terminated copy (free with streamRelease).
  char* string();
  // Reads and drops `bytes` bytes (checked against what remains first).
  void skip(uint64_t bytes);
  [[noreturn]] void fail(int32_t code) { failStream(stream, code); }
};

// Bytes an entry takes at least, for the count checks.
constexpr uint32_t kLegacyPointBytes = 12;
constexpr uint32_t kLegacyWordBytes = 4;

// The legacy mesh content (legacy_mesh.cpp): parts, vertices, edges, grids and faces.
void readLegacyMesh(LegacyFields& in, MESH3* mesh);
// The head's surface data of a mesh (version 106 on) into its surface record.
void readLegacySurface(LegacyFields& in, MESH3* mesh);
