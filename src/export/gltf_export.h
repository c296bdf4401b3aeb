// Exporting a scene as glTF 2.0 (`scenora --export`, File > Export Scene...): the model as it is
// drawn, written as one binary .glb file with everything in it, or as a .gltf JSON file with a
// .bin buffer and PNG images beside it.
//
// What is written: one node per layer and container, in the model's tree order (a mesh placed
// by a 3D Studio keyframer node below the node of its parent, a dummy); one glTF mesh per MESH3
// (its triangles with the normals the view shades them with, texture coordinates where a
// texture is drawn, 16-bit indices when they fit, else 32-bit); its material as the window's
// scene look draws it (model/mesh_look.h: the diffuse colour and transparency as the base colour,
// BLEND for a transparent one, self-illumination as emission, the shininess as roughness, two
// sides where the material has them; a texture map as the base colour texture, its image the
// texels the view draws (the colour mixed with the image by the map's amount, a decal's key
// colour, a negative image, an opacity map) as PNG at the exported frame, MASK when they only
// cut out, BLEND when partly transparent, with the map's tiling, offset, angle and mirroring as
// KHR_texture_transform); cameras with the field of view and aspect the view uses; lights as
// KHR_lights_punctual point and spot lights; everything that moves (cameras, lights, meshes on
// tracks) sampled at every frame the view plays, LINEAR; and, on request, the curves, hatches
// and texts as line primitives in their colours. Coordinates are the model's own, y up.
//
// The shininess n (0 to 100) becomes the roughness (2 / (n + 2))^(1/4): a Blinn-Phong exponent n
// has the highlight of a microfacet surface of roughness alpha = sqrt(2 / (n + 2)), and glTF's
// roughness is the square root of alpha.
//
// Failures are one sentence in `error`, starting with the file it concerns; the output (and, for
// .gltf, every file beside it) is then left as it was: everything is written to temporary files
// first, which replace the old files only once they are all complete.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct MODEL;

enum class SceneFileFormat { kNone, kGlb, kGltf };

// By the extension after the file name's last '.', in any case: ".glb" or ".gltf".
SceneFileFormat SceneFormatOfPath(const std::string& path);

// Whether `path` can take the exported scene: a known extension, a name that is not a folder,
// and a folder that exists and takes new files. False with `error` set.
bool CheckSceneOutput(const std::string& path, std::string* error);

struct SceneExportOptions {
  // 0: the scene as the file places it; N >= 1: the pose of animation frame N (counted from 1,
  // as the window's status line counts frames).
  int frame = 0;
  bool animation = true;  // the camera animation as glTF animations
  bool lines = false;     // curves, hatches and texts as line primitives
  // The view's aspect (width / height), which the cameras' field of view depends on.
  double aspect = 4.0 / 3.0;
  int framesPerSecond = 15;  // the view's animation rate: frame f is at f / rate seconds
  // Called now and then with the share done (0 to 1); returning false stops the export, which
  // then fails with "the export was cancelled" and writes nothing.
  std::function<bool(double)> progress;
  // When not null, receives the seconds spent gathering the scene (normals and arrays made),
  // writing the files, and completing them on the disk and renaming them into place.
  struct Phases {
    double collect = 0, write = 0, commit = 0;
  }* phases = nullptr;
};

// Writes `model` to `path` in the format of its extension. The model's images are decoded at the
// exported frame and its tracks' cached evaluations brought to the frames sampled; its current
// frame is restored; nothing else of it changes. False with `error` set (an unusable output, an
// empty scene, a frame outside the animation, out of memory, a failed write).
bool ExportScene(MODEL* model, const std::string& path, const SceneExportOptions& options,
                 std::string* error);
