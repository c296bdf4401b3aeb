// The reader of the sequential body of versions below 112 (legacy_format.h), which the drawing
// loader calls after the header (plain below 107, through the LZW decoder from 107).
//
// What it makes: every pattern definition becomes a pattern of the model (a material without
// pixels is dropped, and so is a pattern whose class and name the model already has: the first
// stays); every layer joins the model under its name (a name the model has already adds the
// entities to that layer); every entity becomes a child of its layer or container and is
// regenerated (curves, texts and hatches get their geometry, meshes their extents). The work of
// regeneration is bounded per load (legacy_fields.h): past 4 million generated points, or for
// hatches whose contours would take too long to fill, entities keep the geometry their records
// store, so a small file cannot hold the program for minutes.
//
// The body is untrusted. Failures unwind as StreamFailure with these codes: 13 for content that
// breaks the format (a head type that does not match its section, an unknown pattern kind, a
// negative count or string length, a vertex or edge index out of range, a face of more than
// four edges, a quadrilateral whose first two edges share no vertex, a grid that does not fit
// its vertices); 11 for more than one hatch section; 222 for a count whose entries cannot fit
// in what remains of the input (checked before anything is allocated or read: the file's size,
// or for a compressed body the bound of what its rest can decode to); 8 for memory, also when
// regeneration runs out of it; the stream's I/O codes for a body that ends early. A hatch whose
// contour cannot be filled keeps no fill and the load goes on. After a failure the model keeps
// what was linked before it.
#pragma once
#include "drawfile/record_stream.h"
#include "math/vector.h"

struct MODEL;
struct ELARC;

// Reads the body into `model`, the stream's target, at the stream's version.
void readLegacyBody(IOstream* stream, MODEL* model);

// The arc of a three-point arc entity: in the plane through a, b and c, the circle through
// them (CircleThroughThreePoints); A its centre, B and C at one radius along the plane's first
// and second axes, D1 and D2 the angles of the arc's start and end (0 to 2 pi), arc flags 1.
// False, changing nothing, when the points fix no circle (they lie on one line).
bool arcThroughThreePoints(ELARC* arc, const Vec3f& a, const Vec3f& b, const Vec3f& c);

// Installs the reader as the loader's hook for bodies below version 112. Called by
// installRecordFormats.
void installLegacyFormat();
