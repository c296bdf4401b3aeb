// The two ways of writing a .glb that the exporter could take, on the same scene, one per run so
// that each run's peak memory is its own:
//   gltf_writer_compare own FILE OUT.glb        the exporter (export/gltf_export.h): the meshes'
//                                               arrays are made once and handed to the file
//   gltf_writer_compare tinygltf FILE OUT.glb   the same arrays copied into a tinygltf model's
//                                               buffer, written by tinygltf's own writer
// Prints one line: "<mode> load <ms> write <ms>". bench/export_bench.py runs both and compares
// their time and peak memory.
#include <tiny_gltf.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "doc/scenora_doc.h"
#include "export/gltf_export.h"
#include "model/mesh3.h"
#include "model/mesh_arrays.h"
#include "model/mesh_look.h"
#include "model/tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The same triangles the exporter writes, through tinygltf: one buffer holding every mesh's
// interleaved vertices and 32-bit indices, one mesh and node per MESH3.
bool writeWithTinygltf(MODEL* model, const std::string& out) {
  tinygltf::Model m;
  m.asset.version = "2.0";
  m.buffers.emplace_back();
  tinygltf::Scene scene;
  struct Walk {
    tinygltf::Model* m;
    tinygltf::Scene* scene;
  } walk{&m, &scene};
  walkTree(
      model,
      [](DBOBJ* record, void* argument) {
        if (!isA(record, &MESH3_class)) return 0;
        auto* w = static_cast<Walk*>(argument);
        MESH3* mesh = static_cast<MESH3*>(static_cast<object*>(record));
        clampSurface(mesh->surface);
        MeshArrays arrays;
        if (!appendMeshTriangles(*mesh, &arrays)) return 0;  // out of memory: left out
        if (arrays.indices.empty()) return 0;
        std::vector<unsigned char>& data = w->m->buffers[0].data;
        auto view = [&](const void* bytes, std::size_t size, int target, int stride) {
          tinygltf::BufferView v;
          v.buffer = 0;
          v.byteOffset = data.size();
          v.byteLength = size;
          v.byteStride = stride;
          v.target = target;
          data.insert(data.end(), static_cast<const unsigned char*>(bytes),
                      static_cast<const unsigned char*>(bytes) + size);
          data.resize((data.size() + 3) & ~std::size_t{3});
          w->m->bufferViews.push_back(v);
          return int(w->m->bufferViews.size()) - 1;
        };
        const int vertices = view(arrays.vertices.data(), arrays.vertices.size() * 4,
                                  TINYGLTF_TARGET_ARRAY_BUFFER, 24);
        const int indices = view(arrays.indices.data(), arrays.indices.size() * 4,
                                 TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, 0);
        tinygltf::Accessor position;
        position.bufferView = vertices;
        position.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        position.count = arrays.vertexCount();
        position.type = TINYGLTF_TYPE_VEC3;
        position.minValues = {mesh->minX, mesh->minY, mesh->minZ};
        position.maxValues = {mesh->maxX, mesh->maxY, mesh->maxZ};
        tinygltf::Accessor normal = position;
        normal.byteOffset = 12;
        normal.minValues.clear();
        normal.maxValues.clear();
        tinygltf::Accessor index;
        index.bufferView = indices;
        index.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        index.count = arrays.indices.size();
        index.type = TINYGLTF_TYPE_SCALAR;
        tinygltf::Primitive p;
        p.attributes["POSITION"] = int(w->m->accessors.size());
        w->m->accessors.push_back(position);
        p.attributes["NORMAL"] = int(w->m->accessors.size());
        w->m->accessors.push_back(normal);
        p.indices = int(w->m->accessors.size());
        w->m->accessors.push_back(index);
        p.mode = TINYGLTF_MODE_TRIANGLES;
        tinygltf::Mesh gm;
        gm.primitives.push_back(p);
        w->m->meshes.push_back(gm);
        tinygltf::Node node;
        node.mesh = int(w->m->meshes.size()) - 1;
        w->m->nodes.push_back(node);
        w->scene->nodes.push_back(int(w->m->nodes.size()) - 1);
        return 0;
      },
      &walk, 1);
  m.scenes.push_back(scene);
  m.defaultScene = 0;
  tinygltf::TinyGLTF writer;
  return writer.WriteGltfSceneToFile(&m, out, true, true, false, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "own") != 0 && std::strcmp(argv[1], "tinygltf") != 0)) {
    std::fprintf(stderr, "usage: gltf_writer_compare own|tinygltf FILE OUT.glb\n");
    return 2;
  }
  if (InitialiseCore() != 0) return 1;
  Clock::time_point start = Clock::now();
  CScenoraDoc doc;
  if (!doc.Open(argv[2])) {
    std::fprintf(stderr, "gltf_writer_compare: %s cannot be read\n", argv[2]);
    return 1;
  }
  const double load = msSince(start);
  start = Clock::now();
  bool ok;
  std::string error;
  if (std::strcmp(argv[1], "own") == 0) {
    ok = ExportScene(doc.model(), argv[3], {}, &error);
  } else {
    ok = writeWithTinygltf(doc.model(), argv[3]);
    error = "tinygltf could not write the file";
  }
  if (!ok) {
    std::fprintf(stderr, "gltf_writer_compare: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s load %.1f write %.1f\n", argv[1], load, msSince(start));
  return 0;
}
