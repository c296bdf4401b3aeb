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
// Ownership: the texture names belong to this object until Release; the images it keeps are
// its own; the material records stay the model's. Images come from untrusted files: their
// size is the readers' (at most 32767 each way), and what is kept is bounded as above.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct CGLArrayTable;
struct CGLFunctionTable;
struct MATRPATT;
struct MESH3;

constexpr int kMaxTextureSide = 4096;

// An image as it is given to glTexImage2D: RGB bytes, rows bottom first, no padding.
struct TextureImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Resamples `width` x `height` RGB pixels (rows top first) to `toWidth` x `toHeight`, rows
// bottom first, each pixel the bilinear mix of its four nearest sources.
TextureImage ResampleImage(const uint8_t* pixels, int width, int height, int toWidth, int toHeight);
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
};

class MeshTextures {
 public:
  // `objects` is the optional table when the driver has texture objects, else null. The
  // context must be current for every call.
  MeshTextures(CGLFunctionTable* gl, const CGLArrayTable* objects);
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
    bool usable = false;
    bool animated = false;
    GLuint name = 0;
    TextureImage image;
  };
  Texture* textureOf(MATRPATT* material);
  void decode(Texture* t);

  CGLFunctionTable* gl_;
  const CGLArrayTable* objects_;
  bool powerOfTwo_ = true;
  int largest_ = 64;
  std::unordered_map<MATRPATT*, std::unique_ptr<Texture>> textures_;
};

// Sends the texture state of a mesh's list (enables texturing, binds or specifies the image,
// the wrap mode, modulation and the texture matrix), and undoes it after the triangles.
void BeginMeshTexture(CGLFunctionTable* gl, const CGLArrayTable* objects,
                      const MeshTexturing& texturing);
void EndMeshTexture(CGLFunctionTable* gl);
