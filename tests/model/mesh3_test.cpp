// MESH3, its parts and its surface record: construction, traversal, copying, references,
// ramps and presets, image application.
#include "model/mesh3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/record_builders.h"
#include "model/class_registration.h"
#include "model/patterns.h"
#include "runtime/memory.h"
#include "support/allocation_failures.h"

namespace {

// Registration runs once for the whole suite. The injected allocation failure is cleared after
// each test, because a test that leaves early through an ASSERT would otherwise pass its armed
// failure on to the next one.
class MeshTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerRecordClasses(); }
  void TearDown() override { rtFailAllocation(0); }
};

// An iterator that records what it is handed.
struct RecordingIter : ITERBASE {
  // Nothing here sets the counters to zero; they rely on constructObject clearing the instance,
  // which is why walk constructs the iterator before it touches any field.
  int moves, lines, triangles, visits;
  int stopAfter;  // a nonzero result after this many hand-over calls (0: never)
  int calls;
};
// Hands back the result it was given, so a visit neither hides a stop nor causes one. Visits are
// left out of calls and therefore do not count towards stopAfter.
int recVisit(ITERBASE* it, RTC*, int, int soFar) {
  static_cast<RecordingIter*>(it)->visits++;
  return soFar;
}
// Shared by the three hand-over callbacks. The count is raised before the comparison, so stopAfter
// 3 makes the third call return 5, and stopAfter 0 can never match because calls is then at least
// 1.
int recCount(RecordingIter* r) { return ++r->calls == r->stopAfter ? 5 : 0; }
int recMove(ITERBASE* it, double, double, double, int32_t, int32_t) {
  auto* r = static_cast<RecordingIter*>(it);
  r->moves++;
  return recCount(r);
}
int recLine(ITERBASE* it, double, double, double, int32_t, int32_t) {
  auto* r = static_cast<RecordingIter*>(it);
  r->lines++;
  return recCount(r);
}
int recTriangle(ITERBASE* it, double, double, double, double, double, double, double, double,
                double) {
  auto* r = static_cast<RecordingIter*>(it);
  r->triangles++;
  return recCount(r);
}
ClassRecord* recAncestors[3] = {};
// Lets constructObject build a RecordingIter as a class derived from ITERBASE. The initializer is
// positional: the four callbacks must stay in the order visit, move, line, triangle, or the counts
// land in the wrong fields.
ClassRecord RecordingIter_class = {
    -2,
    sizeof(RecordingIter),
    "RecordingIter",
    &ITERBASE_class,
    recAncestors,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {VisitFn(recVisit), PointFn(recMove), PointFn(recLine), TriangleFn(recTriangle)}};

// Runs one traversal and returns the iterator by value so that the caller can read its counters.
// With a nonzero stopAfter the mesh must cause at least that many hand-over calls, since the
// traversal is then expected to return the callback's 5.
RecordingIter walk(MESH3* mesh, int mode, int stopAfter = 0) {
  RecordingIter it;
  must(constructObject(&it, &RecordingIter_class));
  // Mode and stopAfter are set after construction, which would otherwise wipe them.
  it.mode = mode;
  it.stopAfter = stopAfter;
  EXPECT_EQ(mesh3Traverse(mesh, &it), stopAfter != 0 ? 5 : 0);
  return it;
}

// A part of `n` faces (a strip) over n + 2 vertices, built with addFace.
MeshPart* stripPart(uint32_t n, float x0 = 0) {
  MeshPart* p = newMeshPart();
  p->vertexCount = n + 2;
  p->vertices = static_cast<MeshVertex*>(rtAllocArray(n + 2, sizeof(MeshVertex)));
  // The vertices zigzag between y = 0 and y = 1, and x grows by one every second vertex through
  // the integer division. For n = 2 they are (0,0), (0,1), (1,0) and (1,1), moved right by x0.
  for (uint32_t i = 0; i < n + 2; ++i)
    p->vertices[i].position = {x0 + float(i / 2), float(i % 2), 0};
  // Three edges per face is the most that can be needed, when no edge is shared. A strip uses
  // fewer: two faces share one edge, so 5 of the 6 places are filled. The edge and face counts are
  // left to addFace.
  p->edges = static_cast<MeshEdge*>(rtAllocArray(3 * n, sizeof(MeshEdge)));
  p->faces = static_cast<MeshFace*>(rtAllocArray(n, sizeof(MeshFace)));
  for (uint32_t f = 0; f < n; ++f) {
    // Odd faces swap their first two vertices so that all faces wind the same way. Face 0 is 0, 1,
    // 2 and face 1 is 2, 1, 3; taken as 1, 2, 3 it would face the opposite way.
    if (f % 2 == 0) {
      addFace(p, f, f + 1, f + 2, nullptr, nullptr, 0);
    } else {
      addFace(p, f + 1, f, f + 2, nullptr, nullptr, 0);
    }
    // Numbered from 1, so each face of a strip can be recognised in a copy. The normals test also
    // uses these values as the masks of its two faces, 1 and 2, which have no bit in common.
    p->faces[f].value = f + 1;
  }
  return p;
}

TEST_F(MeshTest, NewMeshHandsOverNothingAndHasTheWidenedEmptyBox) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->surface, nullptr);
  RecordingIter it = walk(mesh, kIterExtents | kIterFaces);
  EXPECT_EQ(it.moves + it.lines + it.triangles, 0);
  // The visit callback runs twice even though the mesh has no parts, so the number of visits says
  // nothing about the geometry.
  EXPECT_EQ(it.visits, 2);
  // Half the line width is added on each side: a width of 2 moves both limits outwards by 1. The
  // empty box is not exempt from this.
  mesh->lineWidth = 2;
  callUpdateExtents(mesh);
  EXPECT_FLOAT_EQ(mesh->minX, float(kEmptyBoxMin - 1));
  EXPECT_FLOAT_EQ(mesh->maxX, float(-kEmptyBoxMin + 1));
  deleteRecord(mesh);
}

TEST_F(MeshTest, TraverseHandsOverWhatEachModeAsksFor) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  MeshPart* part = stripPart(2);  // 4 vertices, 5 edges, 2 faces
  // One of the five edges is made invisible, which is why the modes that draw lines expect four
  // moves and four lines rather than five.
  part->edges[1].flags = kEdgeInvisible | 0x100;
  appendMeshPart(mesh, part);
  // The two mode bits act independently: kIterExtents removes the lines but leaves the moves, and
  // kIterFaces adds one triangle per face whether or not the lines are there.
  struct Case {
    int mode, moves, lines, triangles;
  } cases[] = {
      {0, 4, 4, 0},
      {kIterFaces, 4, 4, 2},
      {kIterExtents, 4, 0, 0},
      {kIterExtents | kIterFaces, 4, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RecordingIter it = walk(mesh, c.mode);
    EXPECT_EQ(it.moves, c.moves);
    EXPECT_EQ(it.lines, c.lines);
    EXPECT_EQ(it.triangles, c.triangles);
  }
  // Edge 0 causes calls 1 and 2, its move and its line. Edge 1 is invisible and causes none, so
  // call 3 is the move of edge 2. The sum of exactly 3 shows that nothing more is handed over
  // after a nonzero result.
  RecordingIter stopped = walk(mesh, kIterFaces, 3);  // stops at the second edge's moveTo
  EXPECT_EQ(stopped.moves + stopped.lines + stopped.triangles, 3);
  EXPECT_EQ(stopped.visits, 2);
  // The four vertices reach x = 3 / 2 = 1 and y = 1, and the limits match them exactly, as no line
  // width has been set on this mesh.
  callUpdateExtents(mesh);
  EXPECT_FLOAT_EQ(mesh->maxX, 1);
  EXPECT_FLOAT_EQ(mesh->maxY, 1);
  deleteRecord(mesh);
}

TEST_F(MeshTest, ConstructFailureAtTheBaseLevelSkipsTheMeshLevels) {
  // Allocation 1 is the instance, 2 the name copy of the DBOBJ level.
  rtFailAllocation(2);
  EXPECT_EQ(newObject(&MESH3_class), nullptr);
  EXPECT_EQ(rtAllocationCount(), 2);  // no surface was asked for: object and MESH3 never ran
  rtFailAllocation(0);
  // The destroy chain on a zero-filled instance frees nothing and does not fail.
  alignas(MESH3) unsigned char raw[sizeof(MESH3)];
  // The storage is supplied by the caller this time, so there is no allocation for the instance,
  // and the name copy moves from second place to first.
  rtFailAllocation(1);
  EXPECT_EQ(constructObject(raw, &MESH3_class), kOutOfMemory);
  rtFailAllocation(0);
  // The raw bytes were never initialised, so the null pointers checked below can only come from
  // constructObject clearing the storage before it failed.
  MESH3* m = reinterpret_cast<MESH3*>(raw);
  EXPECT_EQ(m->surface, nullptr);
  EXPECT_EQ(m->parts, nullptr);
  // Runs the destroy functions only. The instance lives on the stack, so it must not go through
  // deleteRecord, which is for instances made by newObject.
  destroyChain(m);
}

TEST_F(MeshTest, CopyReversesThePartsEachWithItsOwnArraysAndTheSameTopology) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  appendMeshPart(mesh, stripPart(1, 0));   // A
  appendMeshPart(mesh, stripPart(3, 10));  // B
  // Per-vertex arrays need one entry per vertex: 3 for A with its single face and 5 for B with its
  // three. In each array the last entry is set, so a copy that ends too early is noticed.
  mesh->parts->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(3, sizeof(MeshTexCoord)));
  mesh->parts->texCoords[2] = {0.5f, 0.25f};
  mesh->parts->next->normals = static_cast<Vec3f*>(rtAllocArray(5, sizeof(Vec3f)));
  mesh->parts->next->normals[4] = {0, 0.6f, 0.8f};
  RTC* out = nullptr;
  ASSERT_EQ(cloneObject(&out, mesh), 0);
  MESH3* copy = static_cast<MESH3*>(static_cast<void*>(out));
  ASSERT_NE(copy->parts, nullptr);
  MeshPart* first = copy->parts;
  MeshPart* second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(first->faceCount, 3u);  // B first
  EXPECT_EQ(second->faceCount, 1u);
  EXPECT_EQ(first->texCoords, nullptr);
  ASSERT_NE(second->texCoords, nullptr);
  EXPECT_EQ(second->texCoords[2].u, 0.5f);
  EXPECT_EQ(second->normals, nullptr);
  ASSERT_NE(first->normals, nullptr);
  EXPECT_NE(first->normals, mesh->parts->next->normals);
  EXPECT_EQ(first->normals[4].z, 0.8f);
  // Edges refer to vertices, and faces to edges, by index. Each index must stay inside the arrays
  // of its own part, which would fail if the arrays of A and B were mixed up when the order is
  // reversed.
  for (const MeshPart* p : {first, second}) {
    for (uint32_t i = 0; i < p->edgeCount; ++i) {
      EXPECT_LT(p->edges[i].first, p->vertexCount);
    }
    for (uint32_t i = 0; i < p->faceCount; ++i) EXPECT_LT(p->faces[i].edges[2], p->edgeCount);
  }
  // B's copy holds the same edges and faces (indices into its own arrays), in arrays of its own.
  const MeshPart* b = mesh->parts->next;
  EXPECT_NE(first->vertices, b->vertices);
  EXPECT_NE(first->edges, b->edges);
  EXPECT_NE(first->faces, b->faces);
  for (uint32_t i = 0; i < b->edgeCount; ++i) {
    EXPECT_EQ(first->edges[i].first, b->edges[i].first);
    EXPECT_EQ(first->edges[i].second, b->edges[i].second);
    EXPECT_EQ(first->edges[i].flags, b->edges[i].flags);
  }
  for (uint32_t i = 0; i < b->faceCount; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(first->faces[i].edges[k], b->faces[i].edges[k]);
  }
  EXPECT_EQ(first->faces[2].value, 3u);
  // Both meshes are deleted, so an array that the copy still shared with the original would be
  // freed twice here.
  deleteRecord(copy);
  deleteRecord(mesh);
}

// A surface with something in every owned field: matrices, an owned ramp, a built-in ramp.
void fillSurface(SurfaceRecord* s) {
  s->slots[kSlotTexture].mapping = NewTransformPair();
  // In a helper, a failed ASSERT returns from the helper only; the calling test goes on with a
  // partly filled surface.
  ASSERT_EQ(newRamp(&s->slots[kSlotTexture].ramp, 2), 0);
  s->slots[kSlotTexture].ramp->entries[1] = {0.75, {1, 0.5f, 0.25f, 0}};
  // This puts a built-in ramp in the bump slot, next to the owned one in the texture slot, so a
  // copy has to treat the two kinds differently.
  applyPreset(s, kPresetsBump, 2);
  s->slots[kSlotReflection].mapping = NewTransformPair();
  // The opacity record is created on demand by this call, so it has to come before the first use
  // of s->opacity.
  ASSERT_NE(opacitySlotOf(s), nullptr);
  s->opacity->mapping = NewTransformPair();
  s->colour[0] = 0.5f;
  s->f9 = 7;
}

TEST_F(MeshTest, CopiedMeshOwnsItsSurfaceAndSharesBuiltinRamps) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  appendMeshPart(mesh, stripPart(2));
  fillSurface(mesh->surface);
  RTC* out = nullptr;
  ASSERT_EQ(cloneObject(&out, mesh), 0);
  MESH3* copy = static_cast<MESH3*>(static_cast<void*>(out));
  const SurfaceRecord* s = mesh->surface;
  const SurfaceRecord* d = copy->surface;
  EXPECT_EQ(d->colour[0], 0.5f);
  EXPECT_EQ(d->f9, 7);
  EXPECT_NE(d->slots[kSlotTexture].mapping, s->slots[kSlotTexture].mapping);
  // An owned ramp is duplicated together with its entries: the pointer differs while the colour
  // set by fillSurface comes through.
  EXPECT_NE(d->slots[kSlotTexture].ramp, s->slots[kSlotTexture].ramp);
  EXPECT_EQ(d->slots[kSlotTexture].ramp->entries[1].colour[1], 0.5f);
  EXPECT_EQ(d->slots[kSlotBump].ramp, s->slots[kSlotBump].ramp);  // built-in: shared
  EXPECT_EQ(d->slots[kSlotReflection].ramp, nullptr);
  ASSERT_NE(d->opacity, nullptr);  // the opacity map's own, too
  EXPECT_NE(d->opacity, s->opacity);
  ASSERT_NE(d->opacity->mapping, nullptr);
  EXPECT_NE(d->opacity->mapping, s->opacity->mapping);
  deleteRecord(copy);
  deleteRecord(mesh);
}

TEST_F(MeshTest, CloneFailsCleanlyAtEveryAllocation) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  appendMeshPart(mesh, stripPart(2));
  appendMeshPart(mesh, stripPart(1));
  mesh->parts->texCoords = static_cast<MeshTexCoord*>(rtAllocArray(4, sizeof(MeshTexCoord)));
  fillSurface(mesh->surface);
  // The body is run repeatedly with a different allocation failing, so it must release whatever it
  // made before it returns. The source mesh is built outside and has to survive all the runs
  // unchanged.
  long failures = forEachAllocationFailure(
      [&] {
        RTC* out = nullptr;
        int r = cloneObject(&out, mesh);
        // The result and the pointer must agree in both directions: success always gives an
        // object, and failure leaves out null instead of pointing to a half-built copy.
        EXPECT_EQ(r == 0, out != nullptr);  // a failed copy leaves nothing behind
        deleteObject(out);
        return r;
      },
      kOutOfMemory);
  EXPECT_GT(failures, 10);
  deleteRecord(mesh);
}

TEST_F(MeshTest, CopySurfaceIntoAFilledSurfaceReusesAndFrees) {
  SurfaceRecord* a = newSurface();
  SurfaceRecord* b = newSurface();
  fillSurface(a);
  fillSurface(b);
  // A marker that only b carries, so that finding 9 in a's old pair proves that the contents were
  // copied although the pointer stayed the same.
  b->slots[kSlotTexture].mapping->forward.m[3][0] = 9;
  TransformPair* kept = a->slots[kSlotTexture].mapping;
  ASSERT_EQ(copySurface(a, b), 0);
  EXPECT_EQ(a->slots[kSlotTexture].mapping, kept);  // the old pair takes the copy
  EXPECT_EQ(kept->forward.m[3][0], 9);
  MapSlot* keptOpacity = a->opacity;
  ASSERT_EQ(copySurface(a, b), 0);
  EXPECT_EQ(a->opacity, keptOpacity);  // the opacity record is kept for the copy's, too
  SurfaceRecord* plain = newSurface();
  ASSERT_EQ(copySurface(a, plain), 0);  // matrices, ramps and the opacity record go away
  EXPECT_EQ(a->slots[kSlotTexture].mapping, nullptr);
  EXPECT_EQ(a->slots[kSlotTexture].ramp, nullptr);
  EXPECT_EQ(a->opacity, nullptr);
  // Into a filled surface, with or without an opacity record of its own, at every failure: the
  // copy leaves nothing shared and nothing leaked.
  for (bool withOpacity : {true, false}) {
    const long failures = forEachAllocationFailure(
        [&] {
          // The target is created and filled before the failure is armed, so that only the
          // allocations made by copySurface itself are made to fail.
          SurfaceRecord* d = newSurface();
          fillSurface(d);
          // Copying the plain surface over d strips its matrices, ramps and opacity record. The
          // copy from b then has nothing to reuse and must allocate all of them.
          if (!withOpacity) {
            int r = copySurface(d, plain);
            EXPECT_EQ(r, 0);
          }
          armAllocationFailure();
          // With everything to reuse, two allocations remain: the ramp and its entries. A stripped
          // target also needs the opacity record and three mappings (texture, reflection,
          // opacity), which makes six.
          const int r = copySurface(d, b);
          disarmAllocationFailure();
          EXPECT_TRUE(r != 0 || (d->opacity != nullptr && d->opacity != b->opacity));
          // This also runs after a failed copy, so copySurface must leave the target in a state
          // that can still be freed.
          freeSurface(&d);
          return r;
        },
        1);
    // The ramp (into its old mappings and record), or also the record and the mappings.
    EXPECT_GE(failures, withOpacity ? 2 : 6);
  }
  // freeSurface takes the address of the pointer and sets it to null, which makes the second call
  // on a below harmless.
  for (SurfaceRecord** s : {&a, &b, &plain}) freeSurface(s);
  EXPECT_EQ(a, nullptr);
  freeSurface(&a);  // null: nothing
}

TEST_F(MeshTest, SurfaceDefaults) {
  SurfaceRecord* s = newSurface();
  EXPECT_EQ(s->colour[0], 0.0f);
  for (const MapSlot& slot : s->slots) {
    EXPECT_EQ(slot.amount, 1.0f);
    EXPECT_EQ(slot.source, 0);
    EXPECT_EQ(slot.coordKind, 0);
    EXPECT_EQ(slot.mapping, nullptr);
    EXPECT_EQ(slot.ramp, nullptr);
  }
  EXPECT_EQ(s->diffuse, 1.0f);
  EXPECT_EQ(s->f4, 1.0f);
  EXPECT_EQ(s->f6, 20.0f);
  EXPECT_EQ(s->specular, 0.4f);
  EXPECT_EQ(s->shininess, 40.0f);
  EXPECT_EQ(s->reflection, 0.25f);
  EXPECT_EQ(s->e, 1.0f);
  // The same value appears in NormalsFollowTheSurfaceFlags, where it gives one normal per vertex:
  // 4 for a strip of two faces.
  EXPECT_EQ(s->shadingFlags, 2u);
  // This is 30 degrees in radians, computed in double and then narrowed to float, so that it can
  // be compared exactly.
  EXPECT_EQ(s->smoothingAngle, float(3.14159265358979323846 / 6));
  EXPECT_EQ(s->ambient + s->transparency + s->f5 + s->f9, 0.0f);
  freeSurface(&s);
}

TEST_F(MeshTest, RampsAreCopiedOrSharedAndReleased) {
  // A pointer that is neither null nor usable. It is never followed; it only shows that newRamp
  // with a count of 0 succeeds and writes null over the old value.
  ColourRamp* none = reinterpret_cast<ColourRamp*>(1);
  EXPECT_EQ(newRamp(&none, 0), 0);
  EXPECT_EQ(none, nullptr);
  ColourRamp* builtin = findBuiltinRamp(kPresetsTexture, -7);
  ASSERT_NE(builtin, nullptr);
  ColourRamp* shared = nullptr;
  ASSERT_EQ(copyRamp(&shared, builtin), 0);
  EXPECT_EQ(shared, builtin);
  releaseRamp(&shared);
  EXPECT_EQ(shared, builtin);  // never freed
  // In a built-in ramp the references field holds its negative number instead of a count, so
  // copying and releasing must leave it alone. A changed value would also spoil the lookup by
  // number.
  EXPECT_EQ(builtin->references, -7);

  ColourRamp* own = nullptr;
  ASSERT_EQ(newRamp(&own, 3), 0);
  own->entries[2].position = 0.5;
  ColourRamp* dup = nullptr;
  ASSERT_EQ(copyRamp(&dup, own), 0);
  ASSERT_NE(dup, own);
  EXPECT_EQ(dup->count, 3);
  EXPECT_EQ(dup->entries[2].position, 0.5);
  // The original goes first while dup stays in use, which works only because copyRamp gave the
  // duplicate its own entries.
  releaseRamp(&own);
  EXPECT_EQ(own, nullptr);
  // A ramp takes two allocations. Failing the second means that the first has already succeeded
  // and must be undone, with failed left null and 1 returned.
  rtFailAllocation(2);
  ColourRamp* failed = nullptr;
  EXPECT_EQ(copyRamp(&failed, dup), 1);
  EXPECT_EQ(failed, nullptr);
  rtFailAllocation(0);
  releaseRamp(&dup);
}

TEST_F(MeshTest, BuiltinRampsAreFoundByNumberInTheirTable) {
  EXPECT_EQ(presetCount(kPresetsTexture), 44);
  EXPECT_EQ(presetCount(kPresetsBump), 5);
  // In the texture table the number does not give the position directly: -30 is entry 30, but -40
  // is entry 31 and -38 is entry 39. In the bump table, number -n is entry n - 1. Positive numbers
  // and numbers beyond the table are not found.
  struct Case {
    PresetTable table;
    int32_t number;
    int entry;  // -1: not found
  } cases[] = {
      {kPresetsTexture, -39, 0},     {kPresetsTexture, -1, 1},   {kPresetsTexture, -30, 30},
      {kPresetsTexture, -40, 31},    {kPresetsTexture, -38, 39}, {kPresetsTexture, -44, 43},
      {kPresetsReflection, -41, 40}, {kPresetsTexture, -45, -1}, {kPresetsTexture, 3, -1},
      {kPresetsBump, -1, 0},         {kPresetsBump, -5, 4},      {kPresetsBump, -6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ColourRamp* r = findBuiltinRamp(c.table, c.number);
    if (c.entry < 0) {
      EXPECT_EQ(r, nullptr);
    } else {
      // Compares addresses: the lookup must return the ramp inside the table itself, since sharing
      // depends on that identity.
      EXPECT_EQ(r, &presetEntry(c.table, c.entry)->ramp);
      EXPECT_TRUE(isBuiltinRamp(r));
    }
  }
}

TEST_F(MeshTest, ApplyPresetMakesAProceduralSlot) {
  SurfaceRecord* s = newSurface();
  ASSERT_EQ(newRamp(&s->slots[kSlotReflection].ramp, 2), 0);  // released by the preset
  const ProceduralPreset* e = presetEntry(kPresetsReflection, 0);
  int sw = applyPreset(s, kPresetsReflection, 0);
  const MapSlot& slot = s->slots[kSlotReflection];
  // The return value is 1 when the preset's v is not zero and 0 otherwise; it does not report
  // success or failure.
  EXPECT_EQ(sw, e->v != 0 ? 1 : 0);
  EXPECT_EQ(slot.source, e->sourceType);
  EXPECT_EQ(slot.ramp, &e->ramp);
  EXPECT_EQ(slot.procedural.r[0], e->v);
  EXPECT_EQ(slot.procedural.r[2], e->v);
  EXPECT_EQ(slot.procedural.r[3], float(e->p));
  EXPECT_EQ(slot.procedural.r[4], 0.0f);
  EXPECT_EQ(slot.procedural.r[5], 0.05f);
  EXPECT_EQ(slot.procedural.b1, e->b);
  EXPECT_EQ(s->slots[kSlotTexture].source, 0);
  // applyPreset takes a position in the table while findBuiltinRamp takes a ramp number. Here
  // position 4 goes with number -5, and below position 43 goes with number -44, the last entry of
  // each table.
  applyPreset(s, kPresetsBump, 4);
  EXPECT_EQ(s->slots[kSlotBump].ramp, findBuiltinRamp(kPresetsBump, -5));
  applyPreset(s, kPresetsTexture, 43);
  EXPECT_EQ(s->slots[kSlotTexture].ramp, findBuiltinRamp(kPresetsTexture, -44));
  EXPECT_EQ(applyPreset(s, kPresetsBump, 5), 0);  // out of range: nothing
  freeSurface(&s);
}

// Builds an image of a single pixel with one byte each for red, green and blue. The reference test
// cares only about its address, the decal test about its colour.
MATRPATT* material(uint8_t r, uint8_t g, uint8_t b) {
  MATRPATT* m = newObjectAs<MATRPATT>(&MATRPATT_class);
  m->width = m->height = 1;
  m->pixels = static_cast<uint8_t*>(rtAlloc(3));
  m->pixels[0] = r;
  m->pixels[1] = g;
  m->pixels[2] = b;
  return m;
}

TEST_F(MeshTest, ReplaceReferenceRedirectsOrSwitchesOffImageMaps) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  MATRPATT* t = material(0, 0, 0);
  MATRPATT* u = material(0, 0, 0);
  MapSlot* slots = mesh->surface->slots;
  slots[kSlotTexture].source = kMapImage;
  slots[kSlotTexture].image.texture = t;
  slots[kSlotBump].source = 2;
  slots[kSlotBump].image.texture = t;
  // With the same old and new pointer the call is a query: it returns 1 if an image map uses the
  // texture and changes nothing.
  EXPECT_EQ(mesh3ReplaceReference(mesh, t, t), 1);  // asks only
  EXPECT_EQ(slots[kSlotTexture].image.texture, t);
  EXPECT_EQ(mesh3ReplaceReference(mesh, t, u), 1);
  EXPECT_EQ(slots[kSlotTexture].image.texture, u);
  // A null replacement does more than clear the pointer: the map's source goes back to 0 too, so
  // no image map is left without an image.
  EXPECT_EQ(mesh3ReplaceReference(mesh, u, nullptr), 1);
  EXPECT_EQ(slots[kSlotTexture].source, 0);
  EXPECT_EQ(slots[kSlotTexture].image.texture, nullptr);
  EXPECT_EQ(slots[kSlotBump].source, 2);  // procedural: untouched
  EXPECT_EQ(slots[kSlotBump].image.texture, t);
  // The bump slot still holds t, but its source is 2 and not kMapImage, so the pointer does not
  // count as a reference and the result is 0.
  EXPECT_EQ(mesh3ReplaceReference(mesh, t, nullptr), 0);
  slots[kSlotBump].image.texture = nullptr;
  // The opacity map beside the slots follows the same rule.
  ASSERT_NE(opacitySlotOf(mesh->surface), nullptr);
  MapSlot& opacity = *mesh->surface->opacity;
  opacity.source = kMapImage;
  opacity.image.texture = t;
  EXPECT_EQ(mesh3ReplaceReference(mesh, t, u), 1);
  EXPECT_EQ(opacity.image.texture, u);
  EXPECT_EQ(mesh3ReplaceReference(mesh, u, nullptr), 1);
  EXPECT_EQ(opacity.source, kMapNone);
  // The mesh does not own the textures that its maps refer to, so t and u are deleted separately.
  deleteRecord(mesh);
  deleteRecord(t);
  deleteRecord(u);
}

TEST_F(MeshTest, AttachTextureTakesTheDecalKeyColour) {
  MATRPATT* t = material(255, 0, 51);
  MapSlot slot{};
  slot.image.uOffset = slot.image.vOffset = 0.25f;
  resetImageApplication(&slot);
  EXPECT_EQ(slot.image.vOffset, 0.0f);  // both offsets go, not only u
  EXPECT_EQ(slot.image.kind, 1);
  EXPECT_EQ(slot.image.uTiling, 1.0f);
  EXPECT_EQ(slot.image.textureMatrix.m[0][0], 1.0);
  // Without kApplyDecal the key colour stays at zero even though the pixel's red is 255; the
  // second attach, with the flag set, picks it up.
  EXPECT_EQ(attachTexture(&slot, t), 0);
  EXPECT_EQ(slot.image.texture, t);
  EXPECT_EQ(slot.image.keyColour[0], 0.0f);
  slot.image.flags = kApplyDecal;
  slot.image.keyColour[3] = 0.5f;
  EXPECT_EQ(attachTexture(&slot, t), 0);
  EXPECT_FLOAT_EQ(slot.image.keyColour[0], 1.0f);
  EXPECT_FLOAT_EQ(slot.image.keyColour[1], 0.0f);
  // Bytes are divided by 255, so 51 becomes 0.2.
  EXPECT_FLOAT_EQ(slot.image.keyColour[2], 0.2f);
  EXPECT_EQ(slot.image.keyColour[3], 0.5f);  // a decal sets red, green and blue only
  // Detaching clears all four components, including the 0.5 that attaching a decal had left alone,
  // although the decal flag is still set.
  EXPECT_EQ(attachTexture(&slot, nullptr), 0);
  EXPECT_EQ(slot.image.keyColour[0], 0.0f);
  EXPECT_EQ(slot.image.keyColour[3], 0.0f);
  deleteRecord(t);
}

TEST_F(MeshTest, TextureMatrixAppliesItsStepsInOrder) {
  struct Case {
    double ut, vt, angle;
    int mu, mv;
    double uo, vo;
    double u, v, eu, ev;
  } cases[] = {
      {1, 1, 0, 0, 0, 0, 0, 0.3, 0.7, 0.3, 0.7},
      {2, 4, 0, 0, 0, 0, 0, 0.5, 0.5, 1, 2},
      {1, 1, 0, 0, 0, 0.25, 0.5, 0, 0, -0.25, -0.5},
      {1, 1, 90, 0, 0, 0, 0, 0.5, -0.5, 0.5, -0.5},  // the turning point stays
      {1, 1, 90, 0, 0, 0, 0, 1.5, -0.5, 0.5, 0.5},
      {1, 1, 0, 1, 0, 0, 0, 0.25, 0.5, 0.75, 0.5},
      {1, 1, 0, 0, 1, 0, 0, 0.25, 0.125, 0.25, 0.875},
      {2, 1, 0, 1, 0, 0.5, 0, 0.5, 0, 0.5, 0},  // scale, move, then mirror
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << "," << c.v << " angle " << c.angle);
    Matrix43 m;
    // The steps are scale, turn about (0.5, -0.5), subtract the offset, then mirror as 1 - u or 1
    // - v. In the last case u = 0.5 is scaled to 1, moved to 0.5 and mirrored to 0.5; mirroring
    // before the move would give 1 - 1 - 0.5 = -0.5.
    buildTextureMatrix(m, c.ut, c.vt, c.angle, c.mu, c.mv, c.uo, c.vo);
    Vec3d p{c.u, c.v, 0}, q;
    TransformPoint(q, p, m);
    // A tolerance is needed because the cosine of 90 degrees does not come out as exactly zero in
    // floating point.
    EXPECT_NEAR(q.x, c.eu, 1e-12);
    EXPECT_NEAR(q.y, c.ev, 1e-12);
  }
}

TEST_F(MeshTest, NormalsFollowTheSurfaceFlags) {
  MESH3* mesh = newObjectAs<MESH3>(&MESH3_class);
  appendMeshPart(mesh, stripPart(2));
  struct Case {
    uint32_t flags;
    uint32_t normals;
  } cases[] = {{0, 2}, {2, 4}, {2 | 8, 6}, {16, 4}};  // strip faces have masks 1 and 2
  // With flags 0 there is one normal for each of the 2 faces; with 2 or 16, one for each of the 4
  // vertices. Adding 8 separates faces whose masks share no bit: 1 & 2 is 0, so the two common
  // vertices get a normal per face and the count is 2 + 2 * 2 = 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    mesh->surface->shadingFlags = c.flags;
    // Each case starts from an empty result and frees it again, so that no normals are carried
    // over into the next count.
    MeshNormals n{};
    ASSERT_EQ(GenerateNormals(mesh->parts, mesh->surface, &n, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(n.normalCount, c.normals);
    FreeNormals(&n);
  }
  deleteRecord(mesh);
}

}  // namespace
