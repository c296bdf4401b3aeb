/*
 * Turns the image maps of meshes into OpenGL textures and sends the texture state around a mesh's
 * triangles. For picks the map a mesh is drawn with and asks textureOf for the cached entry, which
 * on first request is made and passed through decode: resampled, flipped and, with texture
 * objects, uploaded. BeginMeshTexture sends the MeshTexturing that For returns, and EndMeshTexture
 * undoes it. Without texture objects it points at pixels held in the cache, so it must not be used
 * after Release.
 */
#include "gl/mesh_textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/gl_function_table.h"
#include "math/matrix.h"
#include "model/mesh3.h"
#include "model/mesh_look.h"
#include "model/patterns.h"
#include "model/surface.h"

// With powerOfTwo, a side of 90 lies 26 above 64 and 38 below 128 and gives 64; 96 is 32 from both
// and gives 128. Sides below 1 count as 1.
int TextureSide(int side, bool powerOfTwo, int largest) {
  if (largest < 1) largest = 1;
  int drawn = std::max(side, 1);
  if (powerOfTwo) {
    int below = 1;
    while (below * 2 <= drawn) below *= 2;
    const int above = below == drawn ? below : below * 2;
    drawn = drawn - below < above - drawn ? below : above;
  }
  if (drawn <= largest) return drawn;
  if (!powerOfTwo) return largest;
  // The limit itself need not be a power of two: with largest 3000 this gives 2048.
  int p = 1;
  while (p * 2 <= largest) p *= 2;
  return p;
}

// Samples at pixel centres: shrinking 4 columns to 2 puts column 0 at source position 0.5, an
// equal mix of source columns 0 and 1. Both source sides must be at least 1, or the clamps have no
// valid range.
TextureImage ResampleImage(const uint8_t* pixels, int width, int height, int toWidth,
                           int toHeight) {
  TextureImage out;
  out.width = toWidth;
  out.height = toHeight;
  out.pixels.resize(static_cast<size_t>(toWidth) * toHeight * 3);
  const size_t row = static_cast<size_t>(width) * 3;
  for (int y = 0; y < toHeight; ++y) {
    // Output row y (bottom first) samples the source row counted from the top.
    const double sy = std::clamp((toHeight - 1 - y + 0.5) * height / toHeight - 0.5, 0.0,
                                 static_cast<double>(height - 1));
    // sy is never negative, so the cast rounds down; on the last row y1 repeats y0 instead of
    // reading past the image.
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, height - 1);
    const double fy = sy - y0;
    uint8_t* target = out.pixels.data() + static_cast<size_t>(y) * toWidth * 3;
    for (int x = 0; x < toWidth; ++x) {
      const double sx =
          std::clamp((x + 0.5) * width / toWidth - 0.5, 0.0, static_cast<double>(width - 1));
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top =
            pixels[y0 * row + x0 * 3 + c] * (1 - fx) + pixels[y0 * row + x1 * 3 + c] * fx;
        const double bottom =
            pixels[y1 * row + x0 * 3 + c] * (1 - fx) + pixels[y1 * row + x1 * 3 + c] * fx;
        target[x * 3 + c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
}

MeshTextures::MeshTextures(CGLFunctionTable* gl, const CGLArrayTable* objects, bool sceneLook,
                           MipmapBuilder mipmaps)
    : gl_(gl), objects_(objects), sceneLook_(sceneLook), mipmaps_(sceneLook ? mipmaps : nullptr) {
  const auto* version = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
  const auto* extensions = reinterpret_cast<const char*>(gl->glGetString(GL_EXTENSIONS));
  powerOfTwo_ = !DrawsAnyTextureSize(version, extensions);
  separateSpecular_ = sceneLook && VersionHasSeparateSpecular(version);
  GLint largest = 64;  // the least every driver draws
  gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  largest_ = std::clamp<int>(largest, 64, kMaxTextureSide);
}

// Makes no OpenGL call, so Release has to come first, with the context current, for the texture
// names to be deleted.
MeshTextures::~MeshTextures() = default;

namespace {

// Specifies the bound texture's image: with a builder, every mipmap level, filtered
// trilinearly; otherwise the image alone, filtered linearly.
void specifyImage(CGLFunctionTable* gl, const TextureImage& image, MipmapBuilder mipmaps) {
  const GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
  // Rows carry no padding: an RGB row of 5 pixels takes 15 bytes, where the default alignment of 4
  // would step 16.
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (mipmaps != nullptr && mipmaps(GL_TEXTURE_2D, GLint(format), image.width, image.height, format,
                                    GL_UNSIGNED_BYTE, image.pixels.data()) == 0) {
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), image.width, image.height, 0, format,
                     GL_UNSIGNED_BYTE, image.pixels.data());
    // OpenGL's default minifying filter expects mipmaps, and with it a texture that has level 0
    // alone is incomplete and is not applied.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace

// Runs once for a still image and again at each UpdateAnimated for an animated one. usable is
// cleared first, so after a failure For reports the mesh as untextured.
void MeshTextures::decode(Texture* t) {
  MATRPATT* m = t->material;
  t->usable = false;
  if (!decodeTextureImage(m)) return;
  const int width = TextureSide(m->width, powerOfTwo_, largest_);
  const int height = TextureSide(m->height, powerOfTwo_, largest_);
  if (sceneLook_) {
    if (t->mix.decal) std::memcpy(t->mix.key, m->pixels, 3);  // the key follows the image
    // An opacity map that does not decode leaves the texels opaque.
    TexelMix mix = t->mix;
    // Only the local copy loses the map; t->mix keeps it, so the next decode of an animated image
    // tries it again.
    if (mix.opacity != nullptr && !decodeTextureImage(const_cast<MATRPATT*>(mix.opacity)))
      mix.opacity = nullptr;
    t->image =
        ResampleTexels(m->width, m->height, width, height,
                       [&](int x, int y, uint8_t out[4]) { sceneLookTexel(mix, *m, x, y, out); });
    t->alpha = false;
    for (size_t i = 3; i < t->image.pixels.size() && !t->alpha; i += 4)
      t->alpha = t->image.pixels[i] != 255;
  } else {
    t->image = ResampleImage(m->pixels, m->width, m->height, width, height);
  }
  t->usable = true;
  if (objects_ == nullptr) return;
  objects_->glBindTexture(GL_TEXTURE_2D, t->name);
  if (sceneLook_) {
    specifyImage(gl_, t->image, mipmaps_);
  } else {
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                      t->image.pixels.data());
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  objects_->glBindTexture(GL_TEXTURE_2D, 0);
  // Uploaded: the texture keeps the pixels, so the copy goes.
  t->image.pixels = {};
}

// An entry is returned as it is once made, even when unusable, so a still image that failed is not
// tried again. Images are told apart by the address of their record.
MeshTextures::Texture* MeshTextures::textureOf(MATRPATT* material, const TexelMix& mix) {
  // One texture per image, and for the scene look per image and mix (the key colour aside).
  std::string key(reinterpret_cast<const char*>(&material), sizeof material);
  if (sceneLook_) {
    TexelMix k = mix;
    std::memset(k.key, 0, sizeof k.key);
    // The fields go in one by one, each with a fixed size, so padding in the struct cannot make
    // equal mixes differ and neighbouring values cannot run together.
    key.append(reinterpret_cast<const char*>(k.colour), sizeof k.colour);
    key.append(reinterpret_cast<const char*>(&k.amount), sizeof k.amount);
    key.push_back(char(k.decal));
    key.push_back(char(k.negative));
    key.append(reinterpret_cast<const char*>(&k.opacity), sizeof k.opacity);
    key.append(reinterpret_cast<const char*>(&k.opacityAmount), sizeof k.opacityAmount);
  }
  // The map holds pointers, so a Texture keeps its address when the table grows; image pointers
  // given out by For depend on that.
  std::unique_ptr<Texture>& slot = textures_[key];
  if (slot) return slot.get();
  slot = std::make_unique<Texture>();
  slot->material = material;
  slot->mix = mix;
  slot->animated = isA(material, &MATRPMMF_class) &&
                   static_cast<MATRPMMF*>(material)->imageKind == kImageAnimator;
  // The name must exist before decode, which binds it for the upload.
  if (objects_ != nullptr) objects_->glGenTextures(1, &slot->name);
  decode(slot.get());
  return slot.get();
}

MeshTexturing MeshTextures::For(MESH3* mesh) {
  MeshTexturing t;
  // The scene look: the texture's texels mixed with the colour, or an opacity map alone drawn
  // as the material's colour with the map's opacity (model/mesh_look.h).
  const MapSlot* drawn = nullptr;
  TexelMix mix{};
  if (sceneLook_) {
    if (!sceneLookMapOf(mesh, &drawn, &mix)) return t;
  } else {
    drawn = drawnTextureSlot(mesh);
    if (drawn == nullptr) return t;
  }
  const MapSlot& slot = *drawn;
  Texture* texture = textureOf(slot.image.texture, mix);
  if (!texture->usable) return t;
  t.textured = true;
  t.texture = texture->name;
  t.image = objects_ == nullptr ? &texture->image : nullptr;
  t.clamp = imageClampsAtEdges(slot);
  t.alpha = texture->alpha;
  t.mipmaps = mipmaps_;
  t.separateSpecular = separateSpecular_;
  MatrixToGL(t.matrix, slot.image.textureMatrix);
  for (double& v : t.matrix)
    if (!std::isfinite(v)) v = 0;  // a damaged file's tiling draws flat, never NaN
  return t;
}

// With texture objects the new image goes in under the same name, so lists that bind it show it
// without being compiled again.
bool MeshTextures::UpdateAnimated() {
  bool any = false;
  for (auto& entry : textures_) {
    Texture* t = entry.second.get();
    if (!t->animated) continue;
    any = true;
    decode(t);  // an Animator image is decoded at the model's frame every time
  }
  return any;
}

void MeshTextures::Release() {
  for (auto& entry : textures_) {
    if (objects_ != nullptr && entry.second->name != 0)
      objects_->glDeleteTextures(1, &entry.second->name);
  }
  textures_.clear();
}

void BeginMeshTexture(CGLFunctionTable* gl, const CGLArrayTable* objects, const MeshTexturing& t) {
  gl->glEnable(GL_TEXTURE_2D);
  if (t.texture != 0 && objects != nullptr) {
    objects->glBindTexture(GL_TEXTURE_2D, t.texture);
  } else if (t.image != nullptr && t.image->channels == 4) {
    specifyImage(gl, *t.image, t.mipmaps);
  } else if (t.image != nullptr) {
    // glPixelStorei takes effect at once even while a display list is being compiled, which is
    // also when glTexImage2D reads the pixels, so the list keeps a correctly unpacked copy.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, t.image->width, t.image->height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, t.image->pixels.data());
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  // Set for every mesh because the wrap mode belongs to the texture object, and meshes that share
  // one through the cache may differ in clamp.
  const GLint wrap = t.clamp ? GL_CLAMP : GL_REPEAT;
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  gl->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl->glMatrixMode(GL_TEXTURE);
  gl->glLoadMatrixd(t.matrix);
  gl->glMatrixMode(GL_MODELVIEW);
  // Only for textured meshes: a second colour per vertex costs the lighting of every light.
  if (t.separateSpecular)
    gl->glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
}

// Needs the same separateSpecular as the matching BeginMeshTexture, or the light model would carry
// over to what is drawn next.
void EndMeshTexture(CGLFunctionTable* gl, bool separateSpecular) {
  if (separateSpecular) gl->glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  gl->glMatrixMode(GL_TEXTURE);
  gl->glLoadIdentity();
  gl->glMatrixMode(GL_MODELVIEW);
  gl->glDisable(GL_TEXTURE_2D);
}
