/*
 * Collects the parts of a glTF 2.0 document in flat arrays and writes them as one JSON text. Parts
 * refer to each other by their position in these arrays, so the add methods append and return the
 * new index, and a reference below zero means there is none. addFloats takes the path from raw
 * numbers to blob, buffer view and accessor. Once the blobs, the images and bufferUri are final,
 * layOut must run before json, which reads the blob offsets and the buffer length that layOut
 * stores.
 */
#include "export/gltf_document.h"

#include <algorithm>
#include <limits>

#include "runtime/json_writer.h"

namespace gltf {

namespace {

// Rounds up to the next multiple of 4 and leaves a multiple as it is: 5 gives 8 & ~3 = 8, and 8
// gives 11 & ~3 = 8.
uint64_t padded(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The caller vouches for count: values must hold at least that many elements.
void numbers(JsonWriter& json, const char* name, const double* values, int count) {
  json.key(name);
  json.beginArray(true);
  for (int i = 0; i < count; ++i) json.value(values[i]);
  json.endArray();
}

void indexList(JsonWriter& json, const char* name, const std::vector<int>& values) {
  json.key(name);
  json.beginArray(true);
  for (int v : values) json.value(int64_t{v});
  json.endArray();
}

// An empty name leaves the property out, since names are optional in glTF.
void nameField(JsonWriter& json, const std::string& name) {
  if (!name.empty()) json.field("name", name.c_str());
}

// A texture reference with its transform (KHR_texture_transform) when the material has one.
void textureInfo(JsonWriter& json, const char* name, int texture, const Material& m) {
  // The transform belongs to the material, so its base colour and emissive textures both repeat
  // the same one here. The index refers to the document's textures array, not to its images.
  json.key(name);
  json.beginObject();
  json.field("index", int64_t{texture});
  if (m.hasTransform) {
    json.key("extensions");
    json.beginObject();
    json.key("KHR_texture_transform");
    json.beginObject();
    numbers(json, "offset", m.transform.offset, 2);
    json.field("rotation", m.transform.rotation);
    numbers(json, "scale", m.transform.scale, 2);
    json.endObject();
    json.endObject();
  }
  json.endObject();
}

void writeMaterial(JsonWriter& json, const Material& m) {
  json.beginObject();
  nameField(json, m.name);
  json.key("pbrMetallicRoughness");
  json.beginObject();
  numbers(json, "baseColorFactor", m.baseColour, 4);
  if (m.baseTexture >= 0) textureInfo(json, "baseColorTexture", m.baseTexture, m);
  json.field("metallicFactor", m.metallic);
  json.field("roughnessFactor", m.roughness);
  json.endObject();
  // glTF multiplies the emissive texture by this factor, whose default is black. With all three
  // components zero the texture would add nothing, so both are left out.
  if (m.emissive[0] != 0 || m.emissive[1] != 0 || m.emissive[2] != 0) {
    numbers(json, "emissiveFactor", m.emissive, 3);
    if (m.emissiveTexture >= 0) textureInfo(json, "emissiveTexture", m.emissiveTexture, m);
  }
  json.field("alphaMode", m.alphaMode);
  // The cutoff has a meaning only in MASK mode. The conversion to std::string makes this a
  // comparison of the text rather than of pointers.
  if (std::string(m.alphaMode) == "MASK") json.field("alphaCutoff", m.alphaCutoff);
  json.field("doubleSided", m.doubleSided);
  // A negative specular means that the material sets none; 0 is a real value and is written. The
  // outer test keeps an empty extensions object out of the file.
  if (m.unlit || m.specular >= 0) {
    json.key("extensions");
    json.beginObject();
    if (m.unlit) {
      json.key("KHR_materials_unlit");
      json.beginObject();
      json.endObject();
    }
    if (m.specular >= 0) {
      json.key("KHR_materials_specular");
      json.beginObject();
      json.field("specularFactor", m.specular);
      json.endObject();
    }
    json.endObject();
  }
  json.endObject();
}

// Index 0 is a valid mesh, camera or light, hence the tests against zero with >=. Translation,
// rotation and scale are left out separately, and a reader then takes the identity for the missing
// part. The rotation is a quaternion of four numbers.
void writeNode(JsonWriter& json, const Node& n) {
  json.beginObject();
  nameField(json, n.name);
  if (!n.children.empty()) indexList(json, "children", n.children);
  if (n.mesh >= 0) json.field("mesh", int64_t{n.mesh});
  if (n.camera >= 0) json.field("camera", int64_t{n.camera});
  if (n.hasTranslation) numbers(json, "translation", n.translation, 3);
  if (n.hasRotation) numbers(json, "rotation", n.rotation, 4);
  if (n.hasScale) numbers(json, "scale", n.scale, 3);
  // The light is an index into the list that json writes in the extensions object at the root of
  // the document.
  if (n.light >= 0) {
    json.key("extensions");
    json.beginObject();
    json.key("KHR_lights_punctual");
    json.beginObject();
    json.field("light", int64_t{n.light});
    json.endObject();
    json.endObject();
  }
  json.endObject();
}

// The byte offset counts from the start of the buffer view, not of the buffer, and 0 is the glTF
// default. Bounds are written as a pair decided by min alone, so whoever fills min must fill max
// too.
void writeAccessor(JsonWriter& json, const Accessor& a) {
  json.beginObject();
  json.field("bufferView", int64_t{a.view});
  if (a.byteOffset != 0) json.field("byteOffset", int64_t(a.byteOffset));
  json.field("componentType", int64_t{a.componentType});
  json.field("count", int64_t(a.count));
  json.field("type", a.type);
  if (!a.min.empty()) {
    numbers(json, "min", a.min.data(), int(a.min.size()));
    numbers(json, "max", a.max.data(), int(a.max.size()));
  }
  json.endObject();
}

}  // namespace

// The view covers the whole blob: json takes its offset and length from the blob when it writes,
// so a view may be added before the layout is known. A target or stride of 0 is left out of the
// file.
int Document::addView(int blob, int target, int stride) {
  views.push_back(BufferView{blob, target, stride});
  return int(views.size()) - 1;
}

int Document::addAccessor(Accessor accessor) {
  accessors.push_back(std::move(accessor));
  return int(accessors.size()) - 1;
}

// The values lie interleaved, element after element, so components must be 1 to 4 and divide their
// number. Six floats with 3 components make 2 elements of type VEC3.
int Document::addFloats(std::vector<float>&& values, int components, bool bounds, int target) {
  Accessor a;
  a.count = values.size() / components;
  a.type = components == 1   ? "SCALAR"
           : components == 2 ? "VEC2"
           : components == 3 ? "VEC3"
                             : "VEC4";
  // Starting from the opposite infinities lets the first element set both bounds. With 3
  // components, value 4 belongs to k = 1, the second component of the second element. Floats widen
  // to double exactly, so the bounds equal stored values. glTF requires bounds for vertex
  // positions.
  if (bounds) {
    a.min.assign(components, std::numeric_limits<double>::infinity());
    a.max.assign(components, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int k = int(i % components);
      a.min[k] = std::min<double>(a.min[k], values[i]);
      a.max[k] = std::max<double>(a.max[k], values[i]);
    }
  }
  // This comes last because it moves the values away; the count and the bounds above still need
  // them.
  a.view = addView(addBlob(std::move(values)), target);
  return addAccessor(std::move(a));
}

// Tells layOut which blobs get a place in the shared buffer. With a bufferUri, blobs that belong
// to an image stay out of it.
bool Document::inBuffer(int index) const {
  if (bufferUri.empty()) return true;  // .glb: images too
  for (const Image& image : images) {
    if (image.blob == index) return false;
  }
  return true;
}

// Places the blobs in index order, each at a multiple of 4, which satisfies the alignment glTF
// asks of component types up to 4 bytes. Blobs of 5 and 8 bytes get offsets 0 and 8 and a total of
// 16. The padding also follows the last blob and counts in the returned length, while each blob
// keeps its own size.
uint64_t Document::layOut() {
  uint64_t at = 0;
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    if (!inBuffer(int(i))) continue;
    blobs[i].offset = at;
    at = padded(at + blobs[i].size);
  }
  bufferLength_ = at;
  return at;
}

std::string Document::json(const std::string& generator) const {
  JsonWriter json;
  json.setCompact(true);
  json.beginObject();
  json.key("asset");
  json.beginObject();
  json.field("version", "2.0");
  json.field("generator", generator.c_str());
  json.endObject();

  // glTF wants every extension in use declared at the root, so the materials are scanned before
  // any of them is written. The list is omitted when empty because glTF allows no empty array
  // there; the guards on the optional sections below serve the same rule.
  std::vector<const char*> used;
  bool unlit = false, specular = false, transform = false;
  for (const Material& m : materials) {
    unlit |= m.unlit;
    specular |= m.specular >= 0;
    transform |= m.hasTransform;
  }
  if (!lights.empty()) used.push_back("KHR_lights_punctual");
  if (unlit) used.push_back("KHR_materials_unlit");
  if (specular) used.push_back("KHR_materials_specular");
  if (transform) used.push_back("KHR_texture_transform");
  if (!used.empty()) {
    json.key("extensionsUsed");
    json.beginArray(true);
    for (const char* name : used) json.value(name);
    json.endArray();
  }

  json.field("scene", int64_t{0});
  json.key("scenes");
  json.beginArray();
  json.beginObject();
  json.field("name", "Scene");
  indexList(json, "nodes", sceneNodes);
  json.endObject();
  json.endArray();

  json.key("nodes");
  json.beginArray();
  for (const Node& n : nodes) writeNode(json, n);
  json.endArray();

  if (!meshes.empty()) {
    json.key("meshes");
    json.beginArray();
    for (const Mesh& m : meshes) {
      json.beginObject();
      nameField(json, m.name);
      json.key("primitives");
      json.beginArray();
      // Position is the one attribute written without a test, so each primitive must have it. The
      // other references are optional.
      for (const Primitive& p : m.primitives) {
        json.beginObject();
        json.key("attributes");
        json.beginObject();
        json.field("POSITION", int64_t{p.position});
        if (p.normal >= 0) json.field("NORMAL", int64_t{p.normal});
        if (p.texcoord >= 0) json.field("TEXCOORD_0", int64_t{p.texcoord});
        json.endObject();
        if (p.indices >= 0) json.field("indices", int64_t{p.indices});
        if (p.material >= 0) json.field("material", int64_t{p.material});
        json.field("mode", int64_t{p.mode});
        json.endObject();
      }
      json.endArray();
      json.endObject();
    }
    json.endArray();
  }

  if (!materials.empty()) {
    json.key("materials");
    json.beginArray();
    for (const Material& m : materials) writeMaterial(json, m);
    json.endArray();
  }
  // Samplers and images are reached only through textures, so they are written only when there is
  // a texture.
  if (!textures.empty()) {
    json.key("textures");
    json.beginArray();
    for (const Texture& t : textures) {
      json.beginObject();
      json.field("sampler", int64_t{t.sampler});
      json.field("source", int64_t{t.image});
      json.endObject();
    }
    json.endArray();
    json.key("samplers");
    json.beginArray();
    for (const Sampler& s : samplers) {
      json.beginObject();
      json.field("magFilter", int64_t{kLinear});
      json.field("minFilter", int64_t{kLinearMipmapLinear});
      json.field("wrapS", int64_t{s.wrap});
      json.field("wrapT", int64_t{s.wrap});
      json.endObject();
    }
    json.endArray();
    json.key("images");
    json.beginArray();
    for (const Image& i : images) {
      json.beginObject();
      nameField(json, i.name);
      // An image inside the buffer has no file name to tell its format, so glTF requires the MIME
      // type with it. Otherwise the image is named by its URI.
      if (i.view >= 0) {
        json.field("bufferView", int64_t{i.view});
        json.field("mimeType", "image/png");
      } else {
        json.field("uri", i.uri.c_str());
      }
      json.endObject();
    }
    json.endArray();
  }

  if (!cameras.empty()) {
    json.key("cameras");
    json.beginArray();
    for (const Camera& c : cameras) {
      json.beginObject();
      nameField(json, c.name);
      json.field("type", "perspective");
      json.key("perspective");
      json.beginObject();
      json.field("yfov", c.yfov);
      json.field("aspectRatio", c.aspect);
      json.field("znear", c.znear);
      json.endObject();
      // Core glTF animation cannot target a camera's field of view, so the per-frame values go
      // into extras, which readers that do not know them may ignore.
      if (!c.yfovPerFrame.empty()) {
        json.key("extras");
        json.beginObject();
        json.key("yfov_at_frames");
        json.beginArray(true);
        for (double v : c.yfovPerFrame) json.value(v);
        json.endArray();
        json.endObject();
      }
      json.endObject();
    }
    json.endArray();
  }

  if (!animations.empty()) {
    json.key("animations");
    json.beginArray();
    for (const Animation& a : animations) {
      json.beginObject();
      nameField(json, a.name);
      json.key("samplers");
      json.beginArray();
      for (const AnimationSampler& s : a.samplers) {
        json.beginObject();
        json.field("input", int64_t{s.input});
        json.field("output", int64_t{s.output});
        json.field("interpolation", "LINEAR");
        json.endObject();
      }
      json.endArray();
      json.key("channels");
      json.beginArray();
      // A channel's sampler indexes the samplers of this same animation, not the texture samplers
      // at the root.
      for (const Channel& c : a.channels) {
        json.beginObject();
        json.field("sampler", int64_t{c.sampler});
        json.key("target");
        json.beginObject();
        json.field("node", int64_t{c.node});
        json.field("path", c.path);
        json.endObject();
        json.endObject();
      }
      json.endArray();
      json.endObject();
    }
    json.endArray();
  }

  if (!accessors.empty()) {
    json.key("accessors");
    json.beginArray();
    for (const Accessor& a : accessors) writeAccessor(json, a);
    json.endArray();
  }
  if (!views.empty()) {
    json.key("bufferViews");
    json.beginArray();
    for (const BufferView& v : views) {
      json.beginObject();
      json.field("buffer", int64_t{0});
      // The view's blob must be a valid index and one that layOut placed. The length is the blob's
      // own size, without the padding after it.
      const Blob& b = blobs[v.blob];
      if (b.offset != 0) json.field("byteOffset", int64_t(b.offset));
      json.field("byteLength", int64_t(b.size));
      if (v.stride != 0) json.field("byteStride", int64_t{v.stride});
      if (v.target != 0) json.field("target", int64_t{v.target});
      json.endObject();
    }
    json.endArray();
  }
  if (bufferLength_ > 0) {
    json.key("buffers");
    json.beginArray();
    json.beginObject();
    json.field("byteLength", int64_t(bufferLength_));
    // Without a URI the buffer stands for the binary chunk of a .glb file.
    if (!bufferUri.empty()) json.field("uri", bufferUri.c_str());
    json.endObject();
    json.endArray();
  }

  if (!lights.empty()) {
    json.key("extensions");
    json.beginObject();
    json.key("KHR_lights_punctual");
    json.beginObject();
    json.key("lights");
    json.beginArray();
    for (const Light& l : lights) {
      json.beginObject();
      nameField(json, l.name);
      json.field("type", l.type);
      numbers(json, "color", l.colour, 3);
      json.field("intensity", l.intensity);
      // glTF defines the cone angles for spot lights only, and requires the spot object for them.
      if (std::string(l.type) == "spot") {
        json.key("spot");
        json.beginObject();
        json.field("innerConeAngle", l.innerCone);
        json.field("outerConeAngle", l.outerCone);
        json.endObject();
      }
      json.endObject();
    }
    json.endArray();
    json.endObject();
    json.endObject();
  }
  json.endObject();
  return json.text();
}

}  // namespace gltf
