// The textures of a scene's meshes for View > Textures (and --render --textures): a mesh whose
// texture slot holds an image map with a decoded image, and whose parts carry texture
// coordinates, is drawn with that image modulating its lit material colour, through the slot's
// texture matrix (tiling, offset, angle, mirroring) and, for a decal that is not tiled,
// clamped at the image's edges.
//
// Each image is decoded once (loadImage, at the model's current frame), flipped so that its
// bottom row comes first as OpenGL counts rows, and resampled to powers of two where the
// driver draws no other sizes, and to at most kMaxTextureSide (and the driver's largest size)
// either way. With texture objects (the optional table's glBindTexture) every image is uploaded
// once into its own texture, which the meshes' display lists bind; without them each textured
// mesh's list holds a glTexImage2D of its image. Images of the Animator kind (FLI and FLC)
// advance with the model's frame: UpdateAnimated decodes them again.
//
// The scene look (every lighting mode but the fixed light, gl/scene_lights.h) draws a texture
// as 3D Studio applies it instead: its texels are the surface's colour mixed with the image by
// the map's amount (model/mesh_look.h, sceneLookTexel), with the image's alpha, replacing the
// white lit surface; one image thus gives a texture per mix. Its textures are mipmapped with
// trilinear filtering where GLU's mipmap builder is available.
//
// Ownership: the texture names belong to this object until Release; the images it keeps are
// its own; the material records stay the model's. Images come from untrusted files: their
// size is the readers' (at most 32767 each way), and what is kept is bounded as above.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl/gl_function_table.h"
#include "model/mesh_look.h"

struct CGLArrayTable;
struct CGLFunctionTable;
struct MATRPATT;
struct MESH3;

constexpr int kMaxTextureSide = 4096;

// An image as it is given to glTexImage2D: RGB (or for the scene look RGBA) bytes, rows
// bottom first, no padding.
struct TextureImage {
  int width = 0, height = 0;
  int channels = 3;
  std::vector<uint8_t> pixels;
};

// Resamples `width` x `height` RGB pixels (rows top first) to `toWidth` x `toHeight`, rows
// bottom first, each pixel the bilinear mix of its four nearest sources.
TextureImage ResampleImage(const uint8_t* pixels, int width, int height, int toWidth, int toHeight);
// The same resampling of RGBA texels that `texel(x, y, out)` gives for source pixel (x, y).
template <class Texel>
TextureImage ResampleTexels(int width, int height, int toWidth, int toHeight, Texel&& texel);
// The size an image of `side` pixels is drawn at: the side itself, or with `powerOfTwo` the
// nearest power of two (the larger on a tie), and never above `largest`.
int TextureSide(int side, bool powerOfTwo, int largest);

// What one mesh's display list does about its texture.
struct MeshTexturing {
  bool textured = false;
  GLuint texture = 0;                   // the texture object to bind, or 0:
  const TextureImage* image = nullptr;  // the image the list specifies itself
  bool clamp = false;                   // a decal that is not tiled
  double matrix[16] = {};               // the slot's texture matrix, as glLoadMatrixd takes it
  bool alpha = false;                   // the scene look: some texels are less than opaque
  MipmapBuilder mipmaps = nullptr;      // the list's own image: built with mipmaps by it
  // The scene look: highlights are added after the texture, not multiplied by it (OpenGL 1.2).
  bool separateSpecular = false;
};

class MeshTextures {
 public:
  // `objects` is the optional table when the driver has texture objects, else null; `mipmaps`
  // GLU's builder (or null: no mipmaps), used for the scene look. The context must be current
  // for every call.
  MeshTextures(CGLFunctionTable* gl, const CGLArrayTable* objects, bool sceneLook = false,
               MipmapBuilder mipmaps = nullptr);
  ~MeshTextures();
  MeshTextures(const MeshTextures&) = delete;
  MeshTextures& operator=(const MeshTextures&) = delete;

  // How `mesh` is drawn; its image is decoded and uploaded when first met.
  MeshTexturing For(MESH3* mesh);
  // Decodes the Animator images again at the model's current frame and uploads them. True when
  // there was any: without texture objects the lists that hold them must be compiled again.
  bool UpdateAnimated();
  // The optional table when the textures are texture objects, else null.
  const CGLArrayTable* objects() const { return objects_; }
  // Deletes the textures; the object then holds nothing.
  void Release();

 private:
  struct Texture {
    MATRPATT* material = nullptr;
    TexelMix mix{};  // the scene look's mix (its key colour follows the image)
    bool usable = false;
    bool animated = false;
    bool alpha = false;
    GLuint name = 0;
    TextureImage image;
  };
  Texture* textureOf(MATRPATT* material, const TexelMix& mix);
  void decode(Texture* t);

  CGLFunctionTable* gl_;
  const CGLArrayTable* objects_;
  bool sceneLook_;
  MipmapBuilder mipmaps_;
  bool separateSpecular_ = false;
  bool powerOfTwo_ = true;
  int largest_ = 64;
  // By image, and for the scene look by image and mix.
  std::unordered_map<std::string, std::unique_ptr<Texture>> textures_;
};

// Sends the texture state of a mesh's list (enables texturing, binds or specifies the image,
// the wrap mode, modulation and the texture matrix), and undoes it after the triangles.
void BeginMeshTexture(CGLFunctionTable* gl, const CGLArrayTable* objects,
                      const MeshTexturing& texturing);
// `separateSpecular`: the texturing's, put back to OpenGL's default.
void EndMeshTexture(CGLFunctionTable* gl, bool separateSpecular);

template <class Texel>
TextureImage ResampleTexels(int width, int height, int toWidth, int toHeight, Texel&& texel) {
  TextureImage out;
  out.width = toWidth;
  out.height = toHeight;
  out.channels = 4;
  out.pixels.resize(static_cast<size_t>(toWidth) * toHeight * 4);
  for (int y = 0; y < toHeight; ++y) {
    // Output row y (bottom first) samples the source row counted from the top.
    double sy = (toHeight - 1 - y + 0.5) * height / toHeight - 0.5;
    sy = sy < 0 ? 0 : sy > height - 1 ? height - 1 : sy;
    const int y0 = static_cast<int>(sy), y1 = y0 + 1 < height ? y0 + 1 : height - 1;
    const double fy = sy - y0;
    uint8_t* target = out.pixels.data() + static_cast<size_t>(y) * toWidth * 4;
    for (int x = 0; x < toWidth; ++x) {
      double sx = (x + 0.5) * width / toWidth - 0.5;
      sx = sx < 0 ? 0 : sx > width - 1 ? width - 1 : sx;
      const int x0 = static_cast<int>(sx), x1 = x0 + 1 < width ? x0 + 1 : width - 1;
      const double fx = sx - x0;
      uint8_t a[4], b[4], c[4], d[4];
      texel(x0, y0, a);
      texel(x1, y0, b);
      texel(x0, y1, c);
      texel(x1, y1, d);
      for (int k = 0; k < 4; ++k) {
        const double top = a[k] * (1 - fx) + b[k] * fx;
        const double bottom = c[k] * (1 - fx) + d[k] * fx;
        target[x * 4 + k] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
      }
    }
  }
  return out;
}
