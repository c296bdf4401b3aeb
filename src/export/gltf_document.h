// The glTF 2.0 document an export builds before anything is written: the JSON objects (nodes,
// meshes, accessors, materials, textures, cameras, lights, animations) as plain structures, and
// the binary payload as a list of byte ranges that the document owns (the meshes' arrays, the
// animation keys, the PNG images), laid out in one buffer only when the file is written. The
// arrays are never copied into one buffer: the writer hands each range to the file in turn.
//
// Indices between the objects are positions in their arrays (-1: none), as glTF counts them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JsonWriter;

namespace gltf {

// glTF's numbers for component types, targets, primitive modes and sampler settings.
enum : int {
  kUnsignedShort = 5123,
  kUnsignedInt = 5125,
  kFloat = 5126,
  kArrayBuffer = 34962,
  kElementArrayBuffer = 34963,
  kModeLines = 1,
  kModeTriangles = 4,
  kLinear = 9729,
  kLinearMipmapLinear = 9987,
  kRepeat = 10497,
  kClampToEdge = 33071,
};

// A range of bytes in the binary buffer; the document owns what it points to.
struct Blob {
  const void* data = nullptr;
  std::size_t size = 0;
  uint64_t offset = 0;  // in the buffer, set by Document::layOut
};

struct BufferView {
  int blob = -1;
  int target = 0;  // 0: none (images, animation keys)
  int stride = 0;  // 0: tightly packed
};

struct Accessor {
  int view = -1;
  uint64_t byteOffset = 0;
  int componentType = kFloat;
  uint64_t count = 0;
  const char* type = "SCALAR";   // "VEC2", "VEC3", "VEC4"
  std::vector<double> min, max;  // empty: not written
};

struct Primitive {
  int position = -1, normal = -1, texcoord = -1, indices = -1;
  int material = -1;
  int mode = kModeTriangles;
};

struct Mesh {
  std::string name;
  std::vector<Primitive> primitives;
};

struct TextureTransform {
  double offset[2] = {0, 0};
  double rotation = 0;
  double scale[2] = {1, 1};
};

struct Material {
  std::string name;
  double baseColour[4] = {1, 1, 1, 1};
  double metallic = 0;
  double roughness = 1;
  double emissive[3] = {0, 0, 0};
  int baseTexture = -1;      // texture index
  int emissiveTexture = -1;  // texture index
  bool hasTransform = false;
  TextureTransform transform;
  const char* alphaMode = "OPAQUE";  // "BLEND", "MASK"
  double alphaCutoff = 0.5;          // with "MASK"
  bool doubleSided = true;
  bool unlit = false;    // KHR_materials_unlit: lines in their colours
  double specular = -1;  // KHR_materials_specular factor; below 0: not written
};

struct Sampler {
  int wrap = kRepeat;
};

struct Texture {
  int sampler = -1;
  int image = -1;
};

struct Image {
  std::string name;
  int view = -1;    // embedded (.glb): the buffer view of the PNG bytes
  std::string uri;  // beside the file (.gltf): its file name
  int blob = -1;    // the PNG bytes either way
};

struct Camera {
  std::string name;
  double yfov = 0.8;  // radians
  double aspect = 4.0 / 3.0;
  double znear = 0.1;
  // The field of view at every frame of the animation, in radians, when it changes; glTF cannot
  // animate it, so it is noted in the camera's extras.
  std::vector<double> yfovPerFrame;
};

struct Light {
  std::string name;
  const char* type = "point";  // "directional", "spot"
  double colour[3] = {1, 1, 1};
  double intensity = 1;
  double innerCone = 0, outerCone = 0.7853981633974483;  // "spot"
};

struct Node {
  std::string name;
  std::vector<int> children;
  int mesh = -1, camera = -1, light = -1;
  bool hasTranslation = false, hasRotation = false, hasScale = false;
  double translation[3] = {0, 0, 0};
  double rotation[4] = {0, 0, 0, 1};  // x, y, z, w
  double scale[3] = {1, 1, 1};
};

struct AnimationSampler {
  int input = -1, output = -1;  // accessors: times, values
};

struct Channel {
  int sampler = -1;
  int node = -1;
  const char* path = "translation";  // "rotation", "scale"
};

struct Animation {
  std::string name;
  std::vector<AnimationSampler> samplers;
  std::vector<Channel> channels;
};

// What the document owns of the payload, whatever the element type.
struct Storage {
  virtual ~Storage() = default;
};
template <class T>
struct VectorStorage : Storage {
  explicit VectorStorage(std::vector<T>&& v) : values(std::move(v)) {}
  std::vector<T> values;
};

class Document {
 public:
  std::vector<int> sceneNodes;
  std::vector<Node> nodes;
  std::vector<Mesh> meshes;
  std::vector<Material> materials;
  std::vector<Texture> textures;
  std::vector<Sampler> samplers;
  std::vector<Image> images;
  std::vector<Camera> cameras;
  std::vector<Light> lights;
  std::vector<Animation> animations;
  std::vector<Accessor> accessors;
  std::vector<BufferView> views;
  std::vector<Blob> blobs;
  std::string bufferUri;  // .gltf: the .bin file's name; empty for .glb

  // Takes the array and adds its bytes as a blob; returns the blob's index.
  template <class T>
  int addBlob(std::vector<T>&& values) {
    auto storage = std::make_unique<VectorStorage<T>>(std::move(values));
    Blob b;
    b.data = storage->values.data();
    b.size = storage->values.size() * sizeof(T);
    storage_.push_back(std::move(storage));
    blobs.push_back(b);
    return int(blobs.size()) - 1;
  }
  // Adds a buffer view over a blob; returns its index.
  int addView(int blob, int target, int stride = 0);
  // Adds an accessor; returns its index.
  int addAccessor(Accessor accessor);
  // Adds a float accessor of one element per value (`components` floats each) over a new blob,
  // with its min and max when `bounds` is set; returns its index.
  int addFloats(std::vector<float>&& values, int components, bool bounds, int target = 0);

  // Gives every blob that is in the binary buffer its offset (each starts on a multiple of 4)
  // and returns the buffer's length. Images written beside a .gltf are not in the buffer.
  uint64_t layOut();
  // Whether blob `index` is in the binary buffer.
  bool inBuffer(int index) const;
  uint64_t bufferLength() const { return bufferLength_; }

  // The whole JSON text of the document, after layOut.
  std::string json(const std::string& generator) const;

 private:
  std::vector<std::unique_ptr<Storage>> storage_;
  uint64_t bufferLength_ = 0;
};

}  // namespace gltf
