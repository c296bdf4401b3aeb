// Hostile drawings, made with the project's own writers: small files that once cost the program
// a minute, gigabytes or an abort. The hostile-input benchmark runs the program on each, and
// write_fuzz_seeds puts small forms of them among the fuzzers' seeds.
//   ShadowedLayersDrawing   top-level layers whose name a deep layer bears, after many objects
//   DoublyShadowedLayersDrawing  many names, each borne by two deep layers and a top-level one
//   LongestPathDrawing      a camera path of INT32_MAX keys
//   GridBombDrawing         a grid of side x side zero vertices, LZW-packed
//   ZeroRecordsDrawing      a model head followed by the smallest children, 10 bytes each
//   SameNamePatternsDrawing line patterns of one name, each defined again after a wire uses it
// Call initialiseCore() first. Header-only, for the tools and benchmarks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drawfile/drawing_writer.h"
#include "drawfile/record_formats.h"
#include "model/camera.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "model/wire.h"
#include "runtime/memory.h"

namespace hostile {

inline void namedChild(IOstream* s, const char* cls, const std::function<void()>& content) {
  putRecord(s, kTagNamedChild, [&] {
    putClassNameRecord(s, cls);
    content();
  });
}

inline void layer(IOstream* s, const char* name, const std::function<void()>& content) {
  namedChild(s, "LAYER", [&] {
    putStringRecord(s, kTagModel, name);
    content();
  });
}

// `objects` untyped records, a container holding the layer "shadow", then `layers` top-level
// layers named "shadow" (every thousandth holding one object).
inline ByteVector ShadowedLayersDrawing(int objects, int layers, bool compressed = false) {
  auto object = [](IOstream* s) {
    namedChild(s, "DBOBJ", [&] {
      putRecord(s, 0, [&] {
        putVarUInt(s, 1);
        putStringRecord(s, kTagName, "o");
      });
    });
  };
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      for (int i = 0; i < objects; ++i) object(s);
      namedChild(s, "CONTAINER", [&] { layer(s, "shadow", [] {}); });
      for (int i = 0; i < layers; ++i) {
        layer(s, "shadow", [&] {
          if (i % 1000 == 0) object(s);
        });
      }
    });
  });
  return drawingFileBytes(body, compressed);
}

// `objects` untyped records, two containers that each hold layers "n0" to "n<names - 1>",
// then a top-level layer of each of those names, with the second string "top": each merges
// into its namesake in the first container, the first in tree order of the two.
inline ByteVector DoublyShadowedLayersDrawing(int objects, int names) {
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      for (int i = 0; i < objects; ++i) {
        namedChild(s, "DBOBJ", [&] { putRecord(s, 0, [&] { putVarUInt(s, 0); }); });
      }
      for (int copy = 0; copy < 2; ++copy) {
        namedChild(s, "CONTAINER", [&] {
          for (int i = 0; i < names; ++i) layer(s, ("n" + std::to_string(i)).c_str(), [] {});
        });
      }
      for (int i = 0; i < names; ++i) {
        layer(s, ("n" + std::to_string(i)).c_str(), [&] { putStringRecord(s, kTagSecond, "top"); });
      }
    });
  });
  return drawingFileBytes(body, false);
}

// One camera whose path claims `keys` keys (the reader keeps any count up to INT32_MAX).
inline ByteVector LongestPathDrawing(int32_t keys = INT32_MAX) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  CAMERA* camera = static_cast<CAMERA*>(newNamedRecord("Path", &CAMERA_class));
  camera->eye = {0, 0, 5};
  camera->up = {0, 1, 0};
  camera->right = {1, 0, 0};
  camera->lensRatio = 1.2;
  camera->path = newCameraPath();
  camera->path->keyCount = keys;
  // One key in each list, so that the path is written and read back at all.
  allocateKeyList(camera->path->rollKeys, 1);
  allocateKeyList(camera->path->lensKeys, 1);
  camera->path->lensKeys.keys[0].value = 45;
  addChild(static_cast<CONTAINER*>(static_cast<DBOBJ*>(model->children)), camera);
  ByteVector bytes = writeDrawingBytes(model, true);
  deleteRecord(model);
  return bytes;
}

// A mesh of one grid part of side x side zero vertices, closed both ways, LZW-packed: each
// vertex is a few bits of the file and about 170 bytes once its edges and faces are made. The
// writer needs only the vertices and the counts, so the part is written without its edges and
// faces (and its zero vertices cost no memory until touched).
inline ByteVector GridBombDrawing(uint32_t side) {
  MODEL* model = newObjectAs<MODEL>(&MODEL_class);
  MESH3* mesh = static_cast<MESH3*>(newNamedRecord("bomb", &MESH3_class));
  MeshPart* part = newMeshPart();
  part->rows = part->columns = side;
  part->vertexCount = side * side;
  part->vertices = static_cast<MeshVertex*>(rtAllocArray(part->vertexCount, sizeof(MeshVertex)));
  part->edgeCount = side + side * (3 * side + 1);
  part->faceCount = 2 * side * side;
  appendMeshPart(mesh, part);
  addChild(model, mesh);
  ByteVector bytes = writeDrawingBytes(model, true);
  part->edgeCount = part->faceCount = 0;  // there are no arrays behind the counts
  deleteRecord(model);
  return bytes;
}

// A valid model head, then `bytes` of the smallest child a drawing holds: a tag-0 record (an
// XPLINE) with only an empty class-name record in it, 10 bytes each. (An empty tag-0 record is
// refused: an XPLINE record holds at least one sub-record.)
inline ByteVector ZeroRecordsDrawing(std::size_t bytes, bool compressed = false) {
  const uint8_t child[10] = {0, 5, 0, 0, 0, 127, 0, 0, 0, 0};
  std::vector<uint8_t> children;
  children.reserve(bytes);
  while (children.size() + sizeof child <= bytes) {
    children.insert(children.end(), child, child + sizeof child);
  }
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      putBytes(s, children.data(), static_cast<uint32_t>(children.size()));
    });
  });
  return drawingFileBytes(body, compressed);
}

// `patterns` line patterns of one name, each followed by a wire that uses it: every pattern
// after the first replaces the one before it, and the wires read so far must follow.
inline ByteVector SameNamePatternsDrawing(int patterns) {
  LINEPATT* p = static_cast<LINEPATT*>(newNamedRecord("Dashed", &LINEPATT_class));
  p->dashes = static_cast<double*>(rtAllocArray(2, sizeof(double)));
  p->dashCount = 2;
  LAYER* layer = static_cast<LAYER*>(newNamedRecord("default", &LAYER_class));
  XPLINE* wire = static_cast<XPLINE*>(newNamedRecord("w", &XPLINE_class));
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  pushPoint(&wire->controlPoints, a);
  pushPoint(&wire->controlPoints, b);
  wire->linePattern = p;
  addChild(layer, wire);
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, kTagModel, [&] {
      putClassNameRecord(s, "MODEL");
      for (int i = 0; i < patterns; ++i) {
        p->dashes[0] = 1 + i % 7;
        p->dashes[1] = -1;
        recordFormatHooks.writePatternRecord(s, p);
        writeObject(s, layer, static_cast<uint32_t>(recordTypeCode(layer)));
      }
    });
  });
  deleteRecord(layer);
  deleteRecord(p);
  return drawingFileBytes(body, false);
}
}  // namespace hostile
