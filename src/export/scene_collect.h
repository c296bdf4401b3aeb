// Turning the model into the glTF document (export/gltf_document.h): the walk over the tree,
// the meshes' arrays (made on a few worker threads), materials, textures, cameras, lights, lines
// and the animation. Used by ExportScene (export/gltf_export.h), which writes the document.
#pragma once
#include <string>

#include "export/gltf_document.h"
#include "export/gltf_export.h"

struct MODEL;

// Fills `document` from `model`. `embedded`: the images go into the binary buffer (.glb);
// otherwise `imageName(index)` gives the file name of image `index` beside the .gltf. False with
// `error` set (no meshes, a frame outside the animation, out of memory, cancelled).
bool CollectScene(MODEL* model, const SceneExportOptions& options, bool embedded,
                  const std::function<std::string(int)>& imageName, gltf::Document* document,
                  std::string* error);
