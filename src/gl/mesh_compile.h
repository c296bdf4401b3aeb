// Compiling meshes for drawing: the material, then every triangle with its corner normals. Two
// ways with one picture:
// - vertex by vertex: the display list holds the material and the triangles, sent through the
//   OpenGL 1.0 entries (glBegin, glNormal3fv, glVertex3fv, glEnd);
// - with buffer objects, where the driver offers them (CGLArrayTable): the display list holds
//   the material, and the triangles go into a vertex and an index buffer (16-bit indices for a
//   mesh of at most 65,536 vertices) that DrawMeshGeometry draws right after the list, one
//   glDrawElements call for each stretch of runs of triangles in view. The driver takes such an
//   upload many times faster than it compiles the same triangles into a list, and draws it as
//   fast.
// The same corners go in, in the same order, with the same values (each distinct pair of
// vertex and normal once in the vertex buffer).
//
// CompileMeshes works in a pipeline: the normals (and, for buffers, the arrays) of the next
// meshes are made on worker threads (up to three, one mesh each at a time) while the current
// one is compiled. A worker only reads its mesh and its surface (GenerateNormals keeps its
// scratch in arrays of its own); the calling thread makes every OpenGL call. Surfaces are
// clamped (clampSurface) before the workers start. Out of memory while generating a part's normals
// leaves that part's triangles out; out of memory for a mesh's arrays leaves the mesh out.
//
// Ownership: display-list names and buffer names go into `displayLists` (the caller's, see
// scene_renderer.h, which deletes them); working memory is released as each mesh is compiled.
#pragma once
#include <unordered_map>
#include <vector>

#include "gl/gl_function_table.h"
#include "gl/mesh_textures.h"
#include "gl/scene_renderer.h"

struct MESH3;

// The textures of the meshes to compile (gl/mesh_textures.h): one entry per mesh, and the
// optional table when the textures are texture objects.
struct MeshTexturingList {
  const CGLArrayTable* objects = nullptr;
  std::vector<MeshTexturing> meshes;
};

// Compiles the meshes in order, one display list each, filed as CompileMesh files them.
// `buffers` null: vertex by vertex. `textures` null (or an entry not textured): no texture;
// a textured mesh also sends each corner's texture coordinates (0, 0 in a part without any).
// `sceneLook` (every lighting mode but the fixed light, gl/scene_lights.h): the surfaces are
// read as they are, not clamped in place (sceneLookMaterialOf); a mesh's ambient colour is its
// colour; a textured mesh is white under its texture, which carries its colour
// (gl/mesh_textures.h); a mesh with transparent texels or any transparency is blended after
// the opaque ones (texels that are wholly transparent are not drawn and leave the depth alone;
// a mesh of transparent material writes no depth); a two-sided material is never culled, and
// when it is transparent its back faces are drawn before its front faces. The state a mesh
// changes is pushed and popped around it.
// Small meshes that do not move, have no texture and are not drawn in two passes share a list
// (and buffers) with their neighbours in drawing order of the same material and state, their
// triangles in the order their own lists would draw them (the same pixels); `batch` false: one
// list for every mesh (MeshCompileChoices, which may also free the meshes' geometry once
// compiled). Each entry counts what the driver keeps for it against the model's memory
// budget (runtime/memory.h) until it is deleted; false, with nothing compiled, when the scene's
// estimate does not fit the budget.
// `read` (may be null): the transparency of each surface as read, noted before the fixed light's
// look clamps it in place (a value below 0.2 becomes 0 there), and used by the scene look, so
// that a scene drawn with the fixed light and then another mode keeps its transparencies.
bool CompileMeshes(const std::vector<MESH3*>& meshes, DisplayLists* displayLists,
                   CGLFunctionTable* table, const CGLArrayTable* buffers,
                   const MeshTexturingList* textures = nullptr, bool sceneLook = false,
                   const MeshCompileChoices& choices = MeshCompileChoices{},
                   ReadTransparencies* read = nullptr);
// After the entry's list was called: draws its buffers, then ends the transparent state the
// list began. Nothing for an entry compiled vertex by vertex. With `clip` (the projection times
// the model view the entry is drawn with, gl/view_volume.h), the runs of triangles wholly
// outside the view are left out. Returns the number of triangles drawn (once for two passes).
size_t DrawMeshGeometry(const DisplayListEntry& entry, CGLFunctionTable* table,
                        const CGLArrayTable* buffers, const double* clip = nullptr);
// Deletes the entry's buffers (if any) and gives back its share of the memory budget.
void DeleteMeshGeometry(DisplayListEntry& entry, const CGLArrayTable* buffers);
