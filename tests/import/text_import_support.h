// Helpers of the text reader tests: run a reader over text written in the test and look at the
// meshes it hands over, or import the text through the driver as a file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "import/import_mesh.h"
#include "import/import_scene.h"
#include "import/tokenizer.h"
#include "math/mesh_utils.h"
#include "model/class_registration.h"
#include "model/mesh3.h"
#include "model/surface.h"
#include "model/tree.h"
#include "runtime/memory.h"

namespace textimport {

// What a test needs to know of one built mesh.
struct MeshSummary {
  std::string name;      // the third string: the object's name in the file
  uint32_t colour;       // colour field: packed colour (NFF) or 0 before the driver's finish
  std::string material;  // name of the group's material reference, "" for none
  uint32_t vertices = 0, faces = 0, edges = 0, hidden = 0;
  std::vector<uint32_t> faceValues;
  // Hidden edges as the pair of their end points' model positions, each pair sorted.
  std::vector<std::array<float, 6>> hiddenEdges;
  std::vector<std::array<float, 2>> texCoords;  // empty without texture coordinates
  std::array<float, 3> surfaceColour{};
};

inline std::array<float, 6> edgeKey(const MeshPart* p, const MeshEdge& e) {
  const Vec3f& pa = p->vertices[e.first].position;
  const Vec3f& pb = p->vertices[e.second].position;
  std::array<float, 3> a{pa.x, pa.y, pa.z};
  std::array<float, 3> b{pb.x, pb.y, pb.z};
  if (b < a) std::swap(a, b);
  return {a[0], a[1], a[2], b[0], b[1], b[2]};
}

inline MeshSummary summarize(const MESH3* mesh, const MaterialRef* material = nullptr) {
  MeshSummary s;
  s.name = mesh->third;
  s.colour = mesh->colour;
  s.material = material != nullptr ? material->name : "";
  for (const MeshPart* p = mesh->parts; p != nullptr; p = p->next) {
    s.vertices += p->vertexCount;
    s.faces += p->faceCount;
    s.edges += p->edgeCount;
    for (uint32_t f = 0; f < p->faceCount; ++f) s.faceValues.push_back(p->faces[f].value);
    for (uint32_t e = 0; e < p->edgeCount; ++e) {
      if (p->edges[e].flags & kEdgeInvisible) {
        ++s.hidden;
        s.hiddenEdges.push_back(edgeKey(p, p->edges[e]));
      }
    }
    if (p->texCoords != nullptr) {
      for (uint32_t v = 0; v < p->vertexCount; ++v) {
        s.texCoords.push_back({p->texCoords[v].u, p->texCoords[v].v});
      }
    }
  }
  std::sort(s.hiddenEdges.begin(), s.hiddenEdges.end());
  for (int k = 0; k < 3; ++k) s.surfaceColour[k] = mesh->surface->colour[k];
  return s;
}

// The meshes a reader hands to its sink, summarized and destroyed.
struct Captured {
  int result = -1;
  std::vector<MeshSummary> meshes;
};

inline std::vector<MeshSummary>* captureInto = nullptr;

inline int captureMesh(DBOBJ* object, ImportContext*, const char*, MaterialRef* material) {
  captureInto->push_back(summarize(static_cast<MESH3*>(object), material));
  deleteRecord(object);
  return 0;
}

using TextReader = int (*)(TokenReadFn, void*, int64_t, int32_t, ImportSink*);

// Runs `reader` over `text`, handing the source out `chunk` bytes a read (0: as asked).
inline Captured readText(TextReader reader, const std::string& text, int32_t options) {
  Captured c;
  captureInto = &c.meshes;
  TokenMemory memory{text.data(), text.size(), 0};
  ImportSink sink{captureMesh, nullptr, nullptr};
  c.result = reader(ReadTokenMemory, &memory, int64_t(text.size()), options, &sink);
  captureInto = nullptr;
  FreeMaterialRefs();
  return c;
}

// The text as a file of the given extension in the temporary folder; removed with the object.
class TempFile {
 public:
  TempFile(const std::string& text, const char* extension) {
    char pattern[] = "/tmp/scenora_text_import_XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    close(fd);
    std::remove(pattern);
    path_ = std::string(pattern) + extension;
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// The meshes of the layer "default" of a model, in the layer's order.
inline std::vector<const MESH3*> meshesOf(MODEL* model) {
  std::vector<const MESH3*> out;
  auto* layer = static_cast<LAYER*>(findByName(model, "default", &LAYER_class));
  if (layer == nullptr) return out;
  for (DLIST* d : ListRange(layer->children)) {
    if (isA(d, &MESH3_class)) out.push_back(static_cast<const MESH3*>(static_cast<DBOBJ*>(d)));
  }
  return out;
}

}  // namespace textimport
