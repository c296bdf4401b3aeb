#include "gl/mesh_compile.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "gl/view_volume.h"
#include "math/mesh_utils.h"
#include "math/vector.h"
#include "model/entity_pose.h"
#include "model/mesh3.h"
#include "model/mesh_arrays.h"
#include "model/mesh_look.h"
#include "model/surface.h"
#include "runtime/memory.h"

namespace {

// Indices are 32-bit: a mesh with more corners than this is compiled vertex by vertex.
constexpr uint64_t kMaxBufferedCorners = uint64_t{1} << 31;
// A mesh of at most this many triangles that does not move and has no texture is drawn in a
// batch: with the meshes beside it in drawing order that have the same material, in one display
// list (and one pair of buffers). A scene of many small objects then costs the driver by its
// triangles, not by its objects (each list and buffer has its own bookkeeping in the driver).
constexpr uint64_t kBatchMeshTriangles = 4096;
// A batch is closed once it holds this many triangles, so that its arrays stay small.
constexpr size_t kBatchTriangles = 65536;
// What the driver keeps for a display list and its buffers besides their contents, at a guess,
// for the memory budget.
constexpr size_t kEntryBytes = 1024;
// A buffered entry's triangles are kept in runs of this many, each with its box, so that a frame
// can leave out those outside the view (a run's test costs far less than its triangles).
constexpr size_t kRunTriangles = 4096;
// Indices are 16 bits in a mesh of at most this many vertices: a third less for the driver to
// hold, and read, than 32-bit ones.
constexpr size_t kShortIndexVertices = 65536;

// What an entry's upload sends beside its vertices: its indices in 16 bits (when they fit; the
// arrays' 32-bit indices are then let go) and its runs of triangles.
struct DriverArrays {
  std::vector<uint16_t> shortIndices;
  std::vector<TriangleRun> runs;
};

// Makes the runs of the arrays' triangles with their boxes, and the 16-bit indices of arrays of
// few enough vertices (freeing the 32-bit ones). Throws std::bad_alloc.
void prepareDriverArrays(MeshArrays& arrays, DriverArrays* out) {
  const std::vector<uint32_t>& indices = arrays.indices;
  const std::vector<float>& vertices = arrays.vertices;
  const size_t stride = arrays.stride();
  out->runs.reserve((indices.size() / 3 + kRunTriangles - 1) / kRunTriangles);
  for (size_t first = 0; first < indices.size(); first += 3 * kRunTriangles) {
    const size_t end = std::min(indices.size(), first + 3 * kRunTriangles);
    TriangleRun run{uint32_t(end), {1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (size_t i = first; i < end; ++i) {
      const float* p = &vertices[stride * indices[i]];
      for (int k = 0; k < 3; ++k) {
        run.lo[k] = std::min(run.lo[k], p[k]);
        run.hi[k] = std::max(run.hi[k], p[k]);
      }
    }
    out->runs.push_back(run);
  }
  if (arrays.vertexCount() > kShortIndexVertices || indices.empty()) return;
  out->shortIndices.assign(indices.begin(), indices.end());
  arrays.indices = std::vector<uint32_t>();
}

// The indices an entry's arrays draw.
size_t indexCountOf(const MeshArrays& arrays, const DriverArrays& driver) {
  return driver.shortIndices.empty() ? arrays.indices.size() : driver.shortIndices.size();
}

// The normals of one part, ready to be sent: every distinct normal normalised once.
struct PartNormals {
  MeshPart* part = nullptr;
  MeshNormals normals{};
  bool ok = false;
};

// What the worker makes of one mesh.
struct PreparedMesh {
  MESH3* mesh = nullptr;
  bool buffered = false;
  bool textured = false;
  bool batched = false;            // drawn in a batch: its arrays are made with or without buffers
  std::vector<PartNormals> parts;  // vertex by vertex
  MeshArrays arrays;               // buffered (textured: with texture coordinates)
  DriverArrays driver;             // buffered and not batched: what the upload sends beside them
};

void prepareNormals(PartNormals& p, const SurfaceRecord* surface) {
  p.ok = GenerateNormals(p.part, surface, &p.normals, nullptr, nullptr, nullptr, 0, 0) == 0;
  if (p.ok) normaliseNormals(&p.normals);
}

void prepareMesh(PreparedMesh& m, bool buffers) {
  try {
    uint64_t corners = 0;
    for (MeshPart* part = m.mesh->parts; part != nullptr; part = part->next) {
      m.parts.push_back(PartNormals{part});
      corners += 3 * uint64_t(part->faceCount);
    }
    m.buffered = buffers && corners < kMaxBufferedCorners;
    for (PartNormals& p : m.parts) {
      prepareNormals(p, m.mesh->surface);
      if (!m.buffered && !m.batched) continue;
      if (p.ok) appendPartTriangles(*p.part, p.normals, &m.arrays);
      FreeNormals(&p.normals);
    }
    // A batch's members are joined first: the batch makes its own.
    if (m.buffered && !m.batched) prepareDriverArrays(m.arrays, &m.driver);
  } catch (const std::bad_alloc&) {
    // Out of memory for the mesh's arrays (on a worker, where nothing could catch it later):
    // the mesh is left out, as a part whose normals cannot be had is.
    for (PartNormals& p : m.parts) FreeNormals(&p.normals);
    m.parts = {};
    m.arrays = MeshArrays{};
    m.arrays.textured = m.textured;
    m.driver = DriverArrays{};
  }
}

// Hands the meshes, in order, from the workers that prepare them to the thread that compiles
// them. Each worker claims the next mesh not yet claimed, never more than kAhead meshes beyond
// the last one compiled (the normals of a large mesh are large).
constexpr unsigned kMostWorkers = 5;
constexpr size_t kAhead = 6;  // at most, and two for each worker

class MeshPipeline {
 public:
  MeshPipeline(std::vector<PreparedMesh>& meshes, bool buffers)
      : meshes_(meshes), buffers_(buffers), ready_(meshes.size(), 0) {
    if (meshes_.size() < 2) return;  // nothing to overlap
    // A few workers: the calling thread uploads while they prepare the next meshes. Five keep
    // up with the uploads of a scene of many large meshes (the 4M terrain attached in 42 ms
    // instead of 62 with three); the meshes in hand stay as many as three workers had.
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = std::min<unsigned>(cores > 2 ? cores - 1 : 1, kMostWorkers);
    ahead_ = std::min(kAhead, 2 * size_t(workers));
    workers_.reserve(workers);  // before any thread runs: the constructor must not throw after
    for (unsigned k = 0; k < workers; ++k) {
      // A thread that cannot be started (no thread, or no memory for its state) leaves fewer
      // workers, or none: take() prepares what nobody claimed.
      try {
        workers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }
  ~MeshPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // Mesh i (in order), prepared.
  PreparedMesh& take(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (i >= claimed_) {
      // No worker has it (none could be started, or they are all busy further on).
      claimed_ = i + 1;
      lock.unlock();
      prepareMesh(meshes_[i], buffers_);
      lock.lock();
      ready_[i] = 1;
    }
    changed_.wait(lock, [&] { return ready_[i] != 0; });
    return meshes_[i];
  }
  // Mesh i is compiled: its working memory goes, and the workers may move on.
  void done(size_t i) {
    PreparedMesh& m = meshes_[i];
    for (PartNormals& p : m.parts) FreeNormals(&p.normals);
    m.parts = {};
    m.arrays = MeshArrays{};
    m.arrays.textured = m.textured;
    m.driver = DriverArrays{};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken_ = i + 1;
    }
    changed_.notify_all();
  }

 private:
  void run() {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || claimed_ < taken_ + ahead_; });
        if (stop_ || claimed_ >= meshes_.size()) return;
        i = claimed_++;
      }
      prepareMesh(meshes_[i], buffers_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_[i] = 1;
      }
      changed_.notify_all();
    }
  }

  std::vector<PreparedMesh>& meshes_;
  const bool buffers_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> ready_;  // per mesh: prepared
  size_t claimed_ = 0;       // meshes handed to a worker (or prepared by take)
  size_t taken_ = 0;         // meshes compiled
  size_t ahead_ = 0;
  bool stop_ = false;
};

void sendVertexByVertex(CGLFunctionTable* gl, const PartNormals& p, bool textured) {
  const MeshPart* part = p.part;
  for (uint32_t f = 0; f < part->faceCount; ++f) {
    uint32_t corners[3];
    FaceCorners(*part, part->faces[f], corners);
    for (int k = 0; k < 3; ++k) {
      if (textured) {
        const MeshTexCoord uv = part->texCoords ? part->texCoords[corners[k]] : MeshTexCoord{0, 0};
        gl->glTexCoord2f(uv.u, uv.v);
      }
      gl->glNormal3fv(&p.normals.normals[p.normals.corners[3 * f + k]].x);
      gl->glVertex3fv(&part->vertices[corners[k]].position.x);
    }
  }
}

void clearErrors(CGLFunctionTable* gl) {
  for (int i = 0; i < 16 && gl->glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Uploads the arrays into the entry's two buffers and gives it their runs; a refused upload
// draws nothing.
void upload(DisplayListEntry& e, const MeshArrays& arrays, DriverArrays& driver,
            CGLFunctionTable* gl, const CGLArrayTable* b) {
  const std::vector<float>& vertices = arrays.vertices;
  const bool shortIndices = !driver.shortIndices.empty();
  const size_t count = indexCountOf(arrays, driver);
  if (count == 0) return;
  clearErrors(gl);
  GLuint names[2] = {0, 0};
  b->glGenBuffers(2, names);
  b->glBindBuffer(GL_ARRAY_BUFFER, names[0]);
  b->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                  GL_STATIC_DRAW);
  b->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
  if (shortIndices) {
    b->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * sizeof(uint16_t)),
                    driver.shortIndices.data(), GL_STATIC_DRAW);
  } else {
    b->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * sizeof(uint32_t)),
                    arrays.indices.data(), GL_STATIC_DRAW);
  }
  b->glBindBuffer(GL_ARRAY_BUFFER, 0);
  b->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  e.vertexBuffer = names[0];
  e.indexBuffer = names[1];
  if (gl->glGetError() != GL_NO_ERROR) {
    DeleteMeshGeometry(e, b);
    return;
  }
  e.indexCount = GLsizei(count);
  e.indexType = shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  e.runs = std::move(driver.runs);
}

}  // namespace

namespace {

// The state a mesh of the scene look changes, set at the start of its list.
struct SceneLookState {
  bool push = false;       // some state below changes, and is pushed first
  bool blend = false;      // transparent texels or material
  bool depthOff = false;   // material transparency: no depth writes
  bool alphaTest = false;  // texels wholly transparent are not drawn
  bool twoPasses = false;  // transparent two-sided: back faces, then front faces
  bool noCulling = false;  // two-sided: never culled
};

SceneLookState sceneLookState(const MeshMaterial& material, const MeshTexturing& texturing) {
  SceneLookState s;
  s.alphaTest = texturing.textured && texturing.alpha;
  s.blend = material.transparent || s.alphaTest;
  s.depthOff = material.transparent;
  s.twoPasses = s.blend && material.twoSided;
  s.noCulling = material.twoSided && !s.twoPasses;
  s.push = s.blend || material.twoSided;
  return s;
}

void beginSceneLook(CGLFunctionTable* gl, const SceneLookState& s) {
  if (!s.push) return;
  gl->glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
  if (s.blend) {
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (s.depthOff) gl->glDepthMask(GL_FALSE);
  if (s.alphaTest) {
    gl->glEnable(GL_ALPHA_TEST);
    gl->glAlphaFunc(GL_GREATER, 0.0f);
  }
  if (s.noCulling) gl->glDisable(GL_CULL_FACE);
}

// Draws the triangles once, or for two passes back faces first, then front faces.
template <class Draw>
void drawFaces(CGLFunctionTable* gl, bool twoPasses, Draw&& draw) {
  if (!twoPasses) {
    draw();
    return;
  }
  gl->glEnable(GL_CULL_FACE);
  gl->glCullFace(GL_FRONT);
  draw();
  gl->glCullFace(GL_BACK);
  draw();
}

// How one list looks: its material and the state it is drawn with.
struct EntryLook {
  MeshMaterial material{};
  SceneLookState look;
  bool sceneLook = false;
  bool transparent = false;  // filed at the tail, drawn after the opaque lists
};

EntryLook entryLook(const SurfaceRecord& surface, const MeshTexturing& texturing, bool textured,
                    bool sceneLook, const ReadTransparencies* read) {
  EntryLook e;
  e.sceneLook = sceneLook;
  if (sceneLook) {
    SurfaceRecord asRead = surface;  // its values only
    if (read != nullptr) {
      const auto found = read->find(&surface);
      if (found != read->end()) asRead.transparency = found->second;
    }
    e.material = sceneLookMaterialOf(asRead);
  } else {
    e.material = materialOf(surface);
  }
  if (sceneLook && textured) {
    // The texture carries the colour, mixed as the map says; the lit surface is white.
    for (int k = 0; k < 3; ++k) e.material.diffuse[k] = e.material.ambient[k] = 1.0f;
  }
  e.look = sceneLook ? sceneLookState(e.material, texturing) : SceneLookState{};
  e.transparent = sceneLook ? e.look.blend : e.material.transparent;
  return e;
}

bool sameLook(const EntryLook& a, const EntryLook& b) {
  const MeshMaterial &x = a.material, &y = b.material;
  const SceneLookState &s = a.look, &t = b.look;
  return std::memcmp(x.diffuse, y.diffuse, sizeof x.diffuse) == 0 &&
         std::memcmp(x.ambient, y.ambient, sizeof x.ambient) == 0 &&
         std::memcmp(x.specular, y.specular, sizeof x.specular) == 0 &&
         std::memcmp(x.emission, y.emission, sizeof x.emission) == 0 &&
         std::memcmp(&x.shininess, &y.shininess, sizeof x.shininess) == 0 &&
         x.transparent == y.transparent && x.twoSided == y.twoSided && s.push == t.push &&
         s.blend == t.blend && s.depthOff == t.depthOff && s.alphaTest == t.alphaTest &&
         s.twoPasses == t.twoPasses && s.noCulling == t.noCulling && a.sceneLook == b.sceneLook;
}

// The start of a list: the state it changes, then its material.
void beginEntry(CGLFunctionTable* gl, const EntryLook& e) {
  if (e.sceneLook) {
    beginSceneLook(gl, e.look);
  } else if (e.material.transparent) {
    gl->glEnable(GL_BLEND);
    gl->glDepthMask(GL_FALSE);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  gl->glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, e.material.diffuse);
  if (e.sceneLook) gl->glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, e.material.ambient);
  gl->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, e.material.specular);
  gl->glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e.material.emission);
  gl->glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &e.material.shininess);
}

// The end of a list drawn vertex by vertex: the state it changed is put back.
void endEntry(CGLFunctionTable* gl, const EntryLook& e) {
  if (e.look.push) {
    gl->glPopAttrib();
  } else if (!e.sceneLook && e.material.transparent) {
    gl->glDepthMask(GL_TRUE);
    gl->glDisable(GL_BLEND);
  }
}

DisplayListEntry newEntry(CGLFunctionTable* gl, const EntryLook& e) {
  DisplayListEntry entry;
  entry.name = gl->glGenLists(1);
  entry.transparent = e.transparent;
  entry.pushedState = e.look.push;
  entry.twoPasses = e.look.twoPasses;
  return entry;
}

// The driver's share of an entry's memory, at a guess: its arrays once more, and its lists.
size_t driverBytes(const MeshArrays& arrays, const DriverArrays& driver) {
  return kEntryBytes + arrays.vertices.size() * sizeof(float) +
         arrays.indices.size() * sizeof(uint32_t) + driver.shortIndices.size() * sizeof(uint16_t);
}

// Files an entry as CompileMesh files it: transparent ones at the tail, others at the head; and
// counts the driver's share of it against the memory budget.
void fileEntry(DisplayLists* lists, DisplayListEntry& entry, const MeshArrays& arrays,
               const DriverArrays& driver) {
  const size_t bytes = driverBytes(arrays, driver);
  if (rtReserveMemory(bytes)) entry.reservedBytes = bytes;
  if (entry.transparent) {
    lists->push_back(std::move(entry));
  } else {
    lists->push_front(std::move(entry));
  }
}

// Frees what the driver now holds a copy of: the mesh's vertices, edges and faces. Its parts
// stay, empty, with its box and surface.
void releaseGeometry(MESH3* mesh) {
  for (MeshPart* part = mesh->parts; part != nullptr; part = part->next) {
    rtFree(part->vertices);
    rtFree(part->texCoords);
    rtFree(part->edges);
    rtFree(part->faces);
    rtFree(part->normals);
    part->vertices = nullptr;
    part->texCoords = nullptr;
    part->edges = nullptr;
    part->faces = nullptr;
    part->normals = nullptr;
    part->vertexCount = part->edgeCount = part->faceCount = 0;
    part->columns = part->rows = 0;
  }
}

// The meshes of one batch, in walk order, with the look they share.
struct Batch {
  EntryLook look;
  std::vector<MeshArrays> members;
  MESH3* first = nullptr;  // the first member
  size_t triangles = 0;
};

// Compiles a batch into one entry. Its triangles keep the order in which the meshes' own lists
// would have drawn them: opaque meshes draw in the reverse of the walk order, so the last
// member's triangles come first; transparent ones in walk order.
void closeBatch(Batch& batch, DisplayLists* lists, CGLFunctionTable* gl,
                const CGLArrayTable* buffers) {
  if (batch.members.empty()) return;
  const bool reversed = !batch.look.transparent;
  MeshArrays all;
  size_t vertexFloats = 0, indexCount = 0;
  for (const MeshArrays& a : batch.members) {
    vertexFloats += a.vertices.size();
    indexCount += a.indices.size();
  }
  try {
    all.vertices.reserve(vertexFloats);
    all.indices.reserve(indexCount);
    for (size_t k = 0; k < batch.members.size(); ++k) {
      const MeshArrays& a = batch.members[reversed ? batch.members.size() - 1 - k : k];
      const uint32_t base = uint32_t(all.vertexCount());
      all.vertices.insert(all.vertices.end(), a.vertices.begin(), a.vertices.end());
      for (uint32_t index : a.indices) all.indices.push_back(base + index);
    }
  } catch (const std::bad_alloc&) {
    all = MeshArrays{};  // the batch's meshes are left out, as a mesh without arrays is
  }
  DriverArrays driver;
  if (buffers != nullptr) {
    try {
      prepareDriverArrays(all, &driver);
    } catch (const std::bad_alloc&) {
      all = MeshArrays{};
      driver = DriverArrays{};
    }
  }
  DisplayListEntry entry = newEntry(gl, batch.look);
  if (batch.members.size() == 1) entry.mesh = batch.first;  // a batch of one is that mesh's
  batch.members.clear();
  batch.triangles = 0;
  entry.buffered = buffers != nullptr;
  gl->glNewList(entry.name, GL_COMPILE);
  beginEntry(gl, batch.look);
  if (buffers == nullptr) {
    // The same values the meshes' own lists send, corner by corner.
    gl->glBegin(GL_TRIANGLES);
    for (uint32_t index : all.indices) {
      gl->glNormal3fv(&all.vertices[6 * size_t(index) + 3]);
      gl->glVertex3fv(&all.vertices[6 * size_t(index)]);
    }
    gl->glEnd();
    endEntry(gl, batch.look);
  }
  gl->glEndList();
  if (buffers != nullptr) upload(entry, all, driver, gl, buffers);
  fileEntry(lists, entry, all, driver);
}

}  // namespace

bool CompileMeshes(const std::vector<MESH3*>& meshes, DisplayLists* displayLists,
                   CGLFunctionTable* table, const CGLArrayTable* buffers,
                   const MeshTexturingList* textures, bool sceneLook,
                   const MeshCompileChoices& choices, ReadTransparencies* read) {
  const MeshTexturing untextured;
  auto texturingOf = [&](size_t i) -> const MeshTexturing& {
    return textures != nullptr && i < textures->meshes.size() ? textures->meshes[i] : untextured;
  };
  // The meshes that get lists of their own go through the pipeline; batched ones are small and
  // are prepared here, where handing each to a worker would cost more than preparing it.
  std::vector<PreparedMesh> pipelined;
  std::vector<char> batched(meshes.size(), 0);
  // The memory the scene will take in the driver (and in this renderer's arrays, at most as
  // much again while a mesh is compiled), at a guess from its corners, must fit the model's
  // budget: a scene that does not is refused before anything is compiled.
  size_t estimate = 0;
  for (size_t i = 0; i < meshes.size(); ++i) {
    // The scene look reads the surface as it is; the fixed light's look clamps it in place.
    if (!sceneLook) {
      if (read != nullptr) read->emplace(meshes[i]->surface, meshes[i]->surface->transparency);
      clampSurface(meshes[i]->surface);
    }
    const bool textured = texturingOf(i).textured;
    uint64_t triangles = 0;
    for (MeshPart* part = meshes[i]->parts; part != nullptr; part = part->next) {
      triangles += part->faceCount;
    }
    // Meshes drawn in two passes (back faces, then front faces) stay alone: a batch would draw
    // all its back faces before any front face.
    batched[i] =
        choices.batch && triangles <= kBatchMeshTriangles && !textured && !entityMoves(meshes[i]) &&
        !entryLook(*meshes[i]->surface, texturingOf(i), textured, sceneLook, read).look.twoPasses;
    const uint64_t corners = 3 * triangles;
    estimate += size_t(corners * ((textured ? 8 : 6) * sizeof(float) + sizeof(uint32_t))) +
                (batched[i] ? 0 : kEntryBytes);
    if (batched[i]) continue;
    PreparedMesh& m = pipelined.emplace_back();
    m.mesh = meshes[i];
    m.textured = textured;
    m.arrays.textured = textured;
  }
  estimate += kEntryBytes * (estimate / (kBatchTriangles * 3 * 28) + 1);
  if (!rtReserveMemory(estimate)) return false;
  rtReleaseMemory(estimate);

  MeshPipeline pipeline(pipelined, buffers != nullptr);
  Batch opaque, transparent;
  size_t next = 0;  // of the pipelined meshes
  for (size_t i = 0; i < meshes.size(); ++i) {
    const bool textured = !batched[i] && pipelined[next].textured;
    const EntryLook look =
        entryLook(*meshes[i]->surface, texturingOf(i), textured, sceneLook, read);
    Batch& open = look.transparent ? transparent : opaque;
    if (!open.members.empty() &&
        (!batched[i] || !sameLook(open.look, look) || open.triangles >= kBatchTriangles)) {
      closeBatch(open, displayLists, table, buffers);
    }
    if (batched[i]) {
      PreparedMesh m;
      m.mesh = meshes[i];
      m.batched = true;
      prepareMesh(m, buffers != nullptr);
      if (open.members.empty()) open.first = m.mesh;
      open.look = look;
      open.triangles += m.arrays.indices.size() / 3;
      try {
        open.members.push_back(std::move(m.arrays));
      } catch (const std::bad_alloc&) {
        // Out of memory for the batch's list: this mesh is left out.
      }
      for (PartNormals& p : m.parts) FreeNormals(&p.normals);
      if (!choices.keepGeometry) releaseGeometry(m.mesh);
      continue;
    }
    PreparedMesh& m = pipeline.take(next);
    DisplayListEntry entry = newEntry(table, look);
    entry.mesh = m.mesh;
    entry.moves = entityMoves(m.mesh);
    entry.buffered = m.buffered;
    entry.textured = m.textured;
    entry.separateSpecular = m.textured && texturingOf(i).separateSpecular;
    table->glNewList(entry.name, GL_COMPILE);
    beginEntry(table, look);
    if (m.textured) BeginMeshTexture(table, textures->objects, texturingOf(i));
    if (!m.buffered) {
      drawFaces(table, look.look.twoPasses, [&] {
        table->glBegin(GL_TRIANGLES);
        for (const PartNormals& p : m.parts) {
          if (p.ok) sendVertexByVertex(table, p, m.textured);
        }
        table->glEnd();
      });
      if (m.textured) EndMeshTexture(table, entry.separateSpecular);
      endEntry(table, look);
    }
    table->glEndList();
    if (m.buffered) upload(entry, m.arrays, m.driver, table, buffers);
    fileEntry(displayLists, entry, m.arrays, m.driver);
    pipeline.done(next++);
    if (!choices.keepGeometry) releaseGeometry(entry.mesh);
  }
  closeBatch(opaque, displayLists, table, buffers);
  closeBatch(transparent, displayLists, table, buffers);
  return true;
}

size_t DrawMeshGeometry(const DisplayListEntry& e, CGLFunctionTable* table, const CGLArrayTable* b,
                        const double* clip) {
  if (!e.buffered) return 0;
  size_t drawn = 0;
  if (e.indexCount > 0 && b != nullptr) {
    const GLsizei stride = (e.textured ? 8 : 6) * sizeof(float);
    b->glEnableClientState(GL_VERTEX_ARRAY);
    b->glEnableClientState(GL_NORMAL_ARRAY);
    b->glBindBuffer(GL_ARRAY_BUFFER, e.vertexBuffer);
    b->glVertexPointer(3, GL_FLOAT, stride, nullptr);
    b->glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    if (e.textured) {
      b->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      b->glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
    }
    b->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.indexBuffer);
    const size_t indexBytes = e.indexType == GL_UNSIGNED_SHORT ? 2 : 4;
    auto drawIndices = [&](uint32_t first, uint32_t end) {
      b->glDrawElements(GL_TRIANGLES, GLsizei(end - first), e.indexType,
                        reinterpret_cast<const void*>(first * indexBytes));
      drawn += (end - first) / 3;
    };
    drawFaces(table, e.twoPasses, [&] {
      drawn = 0;
      if (clip == nullptr || e.runs.empty()) {
        drawIndices(0, uint32_t(e.indexCount));
        return;
      }
      // One call for each stretch of runs in view; runs outside it are left out.
      constexpr uint32_t kNone = UINT32_MAX;
      uint32_t start = 0, stretch = kNone;
      for (const TriangleRun& run : e.runs) {
        if (BoxOutsideView(clip, run.lo, run.hi)) {
          if (stretch != kNone) drawIndices(stretch, start);
          stretch = kNone;
        } else if (stretch == kNone) {
          stretch = start;
        }
        start = run.end;
      }
      if (stretch != kNone) drawIndices(stretch, start);
    });
    b->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    b->glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (e.textured) b->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    b->glDisableClientState(GL_NORMAL_ARRAY);
    b->glDisableClientState(GL_VERTEX_ARRAY);
  }
  if (e.textured) EndMeshTexture(table, e.separateSpecular);
  if (e.pushedState) {
    table->glPopAttrib();
  } else if (e.transparent) {
    table->glDepthMask(GL_TRUE);
    table->glDisable(GL_BLEND);
  }
  return drawn;
}

void DeleteMeshGeometry(DisplayListEntry& e, const CGLArrayTable* b) {
  rtReleaseMemory(e.reservedBytes);
  e.reservedBytes = 0;
  if (b != nullptr && (e.vertexBuffer != 0 || e.indexBuffer != 0)) {
    const GLuint names[2] = {e.vertexBuffer, e.indexBuffer};
    b->glDeleteBuffers(2, names);
  }
  e.vertexBuffer = e.indexBuffer = 0;
  e.indexCount = 0;
  e.runs = std::vector<TriangleRun>();
}
