// The sequential drawing format of versions below 112 (the versions 102 to 111 written by older
// programs): no records, a fixed sequence of counted sections whose fields are 4-byte words,
// strings and reals. Shared by its reader (legacy_reader.h) and the writer that tests and tools
// use (legacy_writer.h).
//
// Body:  [pattern count, patterns (103 on)]  layer count, layers
// Layer: 16-byte name, then the entity sections of a layer
// Entity sections, each a count and that many entities of one type: 0, 3, 4, 7, 1, 5, then
// 9 (103 on), then 6, a hatch-section count of 0 or 1 and, for 1, a section of 8 (104 on), and
// in a layer only 16 (containers; below 103 its count comes after one ignored word).
// Entity (103 on): the common head, the type's content, a trailing list (skipped).
//
// Words are little-endian and 32 bits (signed where they count); a point is three f32; a real
// is f32 below version 110 and f64 from 110; a string is a word length and that many bytes.
#pragma once
#include <cstdint>

// The type of an entity section, and the class it makes.
enum LegacyType : uint32_t {
  kLegacyLine = 0,        // XPLINE: two points and their dash segments
  kLegacyCurve = 1,       // XPLINE: control points; the head's type is the spline kind
  kLegacyCircle = 3,      // ELARC: centre and radius
  kLegacyArc3 = 4,        // ELARC: an arc through three points
  kLegacyText = 5,        // TEXT2
  kLegacyMesh = 6,        // MESH3
  kLegacyEllipse = 7,     // ELARC: a full ellipse by its three points
  kLegacyHatch = 8,       // HATCH
  kLegacyArc = 9,         // ELARC with all its fields
  kLegacyContainer = 16,  // CONTAINER with its own sections
};

// The versions from which a feature is stored.
enum LegacyVersion : int32_t {
  kLegacyPatterns = 103,      // patterns; the head and trailing list of every entity; type 9
  kLegacyTextVector = 104,    // the head's three f64; meshes and hatches
  kLegacyMeshParts = 105,     // a part count and each part's rows and columns
  kLegacySurface = 106,       // the head's surface data (meshes) or its ignored word
  kLegacyCompressed = 107,    // the body is one LZW stream (no flag word in the header)
  kLegacyOldShininess = 108,  // below: shininess x 50, no transparency
  kLegacyShading = 109,       // the surface's ambient, diffuse, F4, specular and F9
  kLegacyDoubleReals = 110,   // reals are f64
  kLegacyEdgeFlags = 111,     // each edge's flag word
};

// The style word of the types that carry one: 4 draws 1.5 wide, anything else 0.
constexpr uint32_t kLegacyWideStyle = 4;
constexpr float kLegacyWideLine = 1.5f;
// Trailing-list entries of this kind carry six more words.
constexpr uint32_t kLegacyLongTrailer = 153;
// The bytes of a layer's name field.
constexpr uint32_t kLegacyLayerNameBytes = 16;

// Pattern kinds of a pattern definition.
enum LegacyPatternKind : int32_t {
  kLegacyLinePattern = 0,
  kLegacyHatchPattern = 1,
  kLegacyFontPattern = 2,
  kLegacyMaterial = 3,
};

// Bits of a mesh's surface word and what they become: the rotation (bits 0-1), the mirrors and
// 0x40 go to the texture slot's application word (0x4 mirrors v there, 0x8 mirrors u, 0x40
// becomes 0x20); 0x20, 0x10 and 0x80 go to the shading flags as 2 (smooth), 4 and 1 (specular
// near diffuse).
enum LegacySurfaceBit : uint32_t {
  kLegacyRotation = 0x3,
  kLegacyMirrorV = 0x4,
  kLegacyMirrorU = 0x8,
  kLegacyShading4 = 0x10,
  kLegacySmooth = 0x20,
  kLegacyApplication20 = 0x40,
  kLegacyNearDiffuse = 0x80,
};
// What those bits become in the application word and the shading flags.
constexpr uint32_t kLegacyW2MirrorU = 0x4, kLegacyW2MirrorV = 0x8, kLegacyW2Bit20 = 0x20;
constexpr uint32_t kLegacyShadingSmooth = 2, kLegacyShadingFour = 4, kLegacyShadingNear = 1;
