// The classic neutral file format (".nff") of ray-tracing scenes, the other dialect that shares
// the Sense8 extension: lines of entities, each named by its first word.
//
//   v               a view: "from", "at", "up" (x y z), "angle" (degrees), "hither",
//                   "resolution" (x y), one per line -> a camera named after the file
//   b r g b         the background colour -> the cameras' background
//   l x y z [r g b] a point light -> an omni light (without a colour, white of intensity
//                   1 / sqrt(n) for the file's n lights)
//   f r g b Kd Ks shine T ior
//                   the fill of the shapes that follow -> their mesh's surface: colour,
//                   diffuse and specular levels, shininess (held to 0..100), transparency
//   p n, n x y z    a polygon (flat: the normal of its plane)
//   pp n, n x y z nx ny nz
//                   a polygonal patch with a normal at every vertex
//   s x y z r       a sphere; c bx by bz br ax ay az ar a cone or cylinder without end caps
//   # ...           a comment up to the line end
// Also read, as other writers add them: numbers that begin with their point (".8"), "f" lines
// with fewer numbers (the rest default: Kd 1, the others 0) or a texture name behind them (not
// loaded), the regular solids "tet x y z r", "oct", "hex" (x y z s [sy sz]) and "dod" (x y z r)
// of circumradius r (or scaled by s, sy, sz), and "tess" lines (ignored: the fineness below
// rules). A word the reader does not know skips its line with a warning, as does anything on a
// line behind the numbers its entity takes.
//
// Meshes: one per distinct fill, in the order fills are first used (shapes before any "f" take
// a grey fill); each named "material N". The file's z-up axes turn to the model's like every
// import, (x, y, z) -> (x, z, -y). Polygons become fans whose diagonals are hidden, concave
// ones (up to kMostEarClipCorners corners) are cut by ear clipping; vertices that coincide in
// place and normal are welded. Spheres and cones are cut as nff_shapes.h says, for the pixel
// size of a picture SCENORA_TESSELLATION pixels high (1280 unless set): at the shape, as the
// file's first view shows it (the eye's distance to the shape's nearest point, at least a tenth
// of its radius, and the view's angle over the picture's height) or as a picture of the whole
// scene's bounds shows it, whichever is finer. When the shapes would need more triangles than
// kMostShapeTriangles or 8 for each byte of the file, whichever is more, the picture is halved
// until they fit (with a warning).
//
// Inputs are untrusted: every count is checked against the bytes left before anything is
// allocated. Skipped with a warning: polygons of fewer than 3 vertices, spheres of radius 0,
// cones whose ends meet or whose radii are both 0 or of opposite signs (a negative radius, or
// two for a cone, shows the inside), views whose eye is their target.
// Results: 0; 12 out of memory; 22 for a syntax error, a number that does not parse, a count
// larger than the file, or an input that ends inside an entity; or a code from building or
// the sink's callback. Objects already handed to the sink stay there on failure.
#pragma once
#include <cstdint>
#include <cstdio>

#include "import/tokenizer.h"

struct ImportSink;

constexpr int32_t kDefaultTessellationPixels = 1280;
constexpr int32_t kMostEarClipCorners = 1024;
constexpr uint32_t kMostShapeTriangles = 1u << 20;

// The picture height of the tessellation rule: SCENORA_TESSELLATION when it holds a whole
// number from 16 to 16384, else kDefaultTessellationPixels.
int32_t NffTessellationPixels();

// True when `word` names an entity of the classic dialect: the first word of a file decides
// which reader reads it.
bool IsClassicNffEntity(const char* word);

[[nodiscard]] int ReadClassicNff(std::FILE* file, int32_t options, ImportSink* sink);
// The same on any source of `inputSize` bytes (-1 when not known).
[[nodiscard]] int ReadClassicNffFrom(TokenReadFn read, void* source, int64_t inputSize,
                                     int32_t options, ImportSink* sink);
