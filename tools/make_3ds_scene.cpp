// Writes synthetic 3D Studio scenes with the test suite's chunk writer:
//   make_3ds_scene OUT.3ds TRIANGLES   a scene of about TRIANGLES triangles: wavy grids of at
//                                      most 62,500 triangles each (16 objects at least), two
//                                      materials, smoothing groups, a camera and a light
//   make_3ds_scene --seeds DIR         the seed inputs of the 3D Studio import fuzz target
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/chunk_writer_3ds.h"

namespace {

// The file is closed before the result is judged, so the handle is freed even after a short write.
// A failed fclose counts as failure too, since buffered bytes may reach the disk only then.
bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// One object: a grid of columns x rows quads (two triangles each) at (x0, y0), its height a
// wave; the left half of the faces take the first material, the right half the second; each
// band of rows is a smoothing group.
void gridObject(Chunks3ds& w, const std::string& name, int columns, int rows, float x0, float y0,
                float size) {
  w.chunk(0x4000, [&] {
    w.str(name);
    w.chunk(0x4100, [&] {
      const int vx = columns + 1, vy = rows + 1;
      w.chunk(0x4110, [&] {
        // Counts and indices are 16-bit, so a grid must stay within 65,535 vertices and faces. The
        // largest that generatedScene asks for, 250 x 125 quads, has 251 * 126 = 31,626 vertices
        // and 62,500 faces.
        w.u16(uint16_t(vx * vy));
        for (int j = 0; j < vy; ++j) {
          for (int i = 0; i < vx; ++i) {
            const float x = x0 + size * float(i) / float(columns);
            const float y = y0 + size * float(j) / float(rows);
            // The wave uses scene coordinates, not grid indices, so each object has its own
            // relief. Its height stays within 5% of size.
            w.floats({x, y, 0.05f * size * std::sin(x * 0.7f) * std::cos(y * 0.5f)});
          }
        }
      });
      w.chunk(0x4120, [&] {
        const int faces = 2 * columns * rows;
        w.u16(uint16_t(faces));
        for (int j = 0; j < rows; ++j) {
          for (int i = 0; i < columns; ++i) {
            // Corners run a, b, c, d round the quad, counter-clockwise from above. With 2 columns
            // (vx = 3), the quad at j = 1, i = 0 has a = 3, b = 4, c = 7, d = 6.
            const uint16_t a = uint16_t(j * vx + i), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + vx + 1), d = uint16_t(a + vx);
            // The last word holds one visibility bit for each edge, 7 being all three. 6 and 3
            // each clear the bit of the diagonal a-c, which both triangles share, so only the
            // quad's outline shows.
            w.u16(a).u16(b).u16(c).u16(6);
            w.u16(a).u16(c).u16(d).u16(3);
          }
        }
        for (int m = 0; m < 2; ++m) {
          w.chunk(0x4130, [&] {
            w.str(m == 0 ? "Stone" : "Glass");
            // The count is written before the faces and must match what the loop emits. Half the
            // quads at two triangles each gives columns * rows, which holds only for an even
            // number of columns: 4 x 2 quads make 16 faces, 8 for each material.
            w.u16(uint16_t(columns * rows));
            for (int j = 0; j < rows; ++j) {
              for (int i = 0; i < columns; ++i) {
                if ((i < columns / 2) == (m == 0)) {
                  // Face numbers follow the order in which the face loop above wrote them, two for
                  // each quad.
                  w.u16(uint16_t(2 * (j * columns + i))).u16(uint16_t(2 * (j * columns + i) + 1));
                }
              }
            }
          });
        }
        w.chunk(0x4150, [&] {
          for (int j = 0; j < rows; ++j) {
            // One mask for each face, in face order. j * 8 / rows runs from 0 to at most 7, so 16
            // rows give bands of two rows, while 4 rows use only bits 0, 2, 4 and 6.
            for (int k = 0; k < 2 * columns; ++k) w.u32(1u << (j * 8 / rows));
          }
        });
      });
    });
  });
}

// Divisions round down, so the result usually falls a little short of the request. For 400
// triangles: 16 objects, 400 / 16 / 2 = 12 quads, 4 columns by 3 rows, 384 triangles in all. Tiny
// requests overshoot: 1 gives 16 grids of 2 x 1 quads, 64 triangles.
std::vector<uint8_t> generatedScene(long triangles) {
  const long perObjectMost = 62500;
  // Rounded up, so that no object gets more than perObjectMost triangles.
  const long objects = std::max(16L, (triangles + perObjectMost - 1) / perObjectMost);
  const long quads = std::max(1L, triangles / objects / 2);
  // A grid about twice as wide as deep, with an even number of columns.
  int columns = std::max(2, int(std::lround(std::sqrt(double(quads) * 2))) & ~1);
  int rows = std::max(1, int(quads / columns));
  // Objects fill a square of side x side places row by row, the last rows possibly incomplete. The
  // step of 1.1 * size leaves a gap between neighbours.
  const int side = int(std::ceil(std::sqrt(double(objects))));
  const float size = 10;
  Chunks3ds w;
  w.chunk(0x4D4D, [&] {
    w.chunk(0x0002, [&] { w.u32(3); });
    w.chunk(0x3D3D, [&] {
      w.chunk(0x3D3E, [&] { w.u32(3); });
      // These two names must stay the same as those gridObject writes in its face lists, which
      // refer to materials by name.
      w.material("Stone", 0.6f, 0.55f, 0.5f, [&] {
        w.chunk(0xA030, [&] { w.colourF(0.9f, 0.9f, 0.9f); });
        w.chunk(0xA040, [&] { w.percent(30); });
      });
      w.material("Glass", 0.3f, 0.5f, 0.8f, [&] { w.chunk(0xA050, [&] { w.percent(40); }); });
      for (long k = 0; k < objects; ++k) {
        gridObject(w, "Grid" + std::to_string(k), columns, rows, float(k % side) * size * 1.1f,
                   float(k / side) * size * 1.1f, size);
      }
      const float extent = float(side) * size * 1.1f;
      w.light("Sun", extent * 0.5f, -extent * 0.3f, extent, 1, 0.95f, 0.9f);
      w.camera("Overview", {extent * 0.5f, -extent * 0.6f, extent * 0.6f},
               {extent * 0.5f, extent * 0.5f, 0}, 0, 35);
    });
    w.chunk(0xB000, [&] { w.chunk(0xB00A, [&] { w.u16(5).str("").u16(0).u32(100); }); });
  });
  return w.bytes;
}

// A scene with a keyframer that holds every kind of node and track: an object placed twice
// under a group, another turned about a pivot with a looping rotation and hidden for a while,
// a flying camera with its target, roll and field of view, an omni light and a spot light with
// their colours, cone and target, and the ambient light.
std::vector<uint8_t> keyframerScene() {
  Chunks3ds w;
  using Key = Chunks3ds::Key;
  // One key at frame 0 in each of the position, rotation and scale tracks. The rotation has a zero
  // axis as well as a zero angle, so a reader cannot normalise it.
  auto standStill = [&](float x, float y, float z) {
    w.track(0xB020, {{0, {x, y, z}}});
    w.track(0xB021, {{0, {0, 0, 0, 0}}});
    w.track(0xB022, {{0, {1, 1, 1}}});
  };
  w.chunk(0x4D4D, [&] {
    w.chunk(0x0002, [&] { w.u32(3); });
    w.chunk(0x3D3D, [&] {
      w.meshObject("Box", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1},
                   {{0, 1, 2, 7}, {0, 2, 3, 7}, {0, 1, 4, 7}, {1, 5, 4, 7}},
                   {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
      // The matrix mirrors x and puts the origin at (3, 0, 0), which gives a reader a negative
      // determinant to handle.
      w.meshObject("Arm", {0, 0, 0, 2, 0, 0, 0, 0.5f, 0}, {{0, 1, 2, 7}},
                   {-1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 0});
      w.camera("Cam", {0, -10, 2}, {0, 0, 0}, 0, 35);
      w.light("Omni", 1, 2, 3, 1, 1, 1);
      w.spotLight("Spot", {0, 0, 5}, {0, 0, 0}, 20, 40);
    });
    w.keyframer(0, 60, [&] {
      w.node(0xB001, 0, "$AMBIENT$", 0xFFFF, [&] { w.track(0xB025, {{0, {0.1f, 0.1f, 0.1f}}}); });
      // The second argument is the node's number and the fourth its parent's, 0xFFFF meaning none.
      // Nodes 2, 3 and 6 hang from this group, and node 4 from node 2, so renumbering one means
      // changing its children.
      w.node(0xB002, 1, "$$$DUMMY", 0xFFFF, [&] {
        w.chunk(0xB011, [&] { w.str("Group"); });
        w.chunk(0xB013, [&] { w.floats({0, 0, 0}); });
        w.track(0xB020, {{0, {0, 0, 0}, {0.5f, 0, 0, 0, 1}}, {30, {0, 0, 4}}, {60, {0, 0, 0}}}, 3);
        // A full turn ends in the orientation it began with, so a reader that keeps only
        // orientations and not angles would show no motion.
        w.track(0xB021, {{0, {0, 0, 0, 1}}, {60, {6.2831853f, 0, 0, 1}}});
        w.track(0xB022, {{0, {1, 1, 1}}, {30, {2, 2, 2}, {0, 0, 0.25f}}});
      });
      w.node(0xB002, 2, "Box", 1, [&] {
        w.chunk(0xB011, [&] { w.str("01"); });
        standStill(2, 0, 0);
        w.chunk(0xB014, [&] { w.floats({0, 0, 0, 1, 1, 1}); });
      });
      w.node(0xB002, 3, "Box", 1, [&] {
        w.chunk(0xB011, [&] { w.str("02"); });
        standStill(-2, 0, 0);
        // This track is written by hand because its key holds an object's name instead of numbers:
        // flags, two unused words, a count of 1, then the key at frame 10.
        w.chunk(0xB026, [&] {
          w.u16(0).u32(0).u32(0).u32(1);
          w.u32(10).u16(0).str("Arm");
        });
        w.chunk(0xB015, [&] { w.f32(30); });
      });
      w.node(0xB002, 4, "Arm", 2, [&] {
        // The pivot is the middle of Arm's points, which span 2 by 0.5.
        w.chunk(0xB013, [&] { w.floats({1, 0.25f, 0}); });
        w.track(0xB020, {{0, {3, 0, 0}}});
        // Rotation keys are relative to the key before, so the two turns of 1.5 radians about x
        // add up to 3 by frame 30.
        w.track(0xB021, {{0, {0, 0, 0, 1}}, {15, {1.5f, 1, 0, 0}}, {30, {1.5f, 1, 0, 0}}}, 3);
        w.track(0xB022, {{0, {1, 1, 1}}});
        // These keys carry no value; each one switches visibility, which hides the object from
        // frame 20 to 40.
        w.track(0xB029, {Key{20, {}}, Key{40, {}}});
      });
      w.node(0xB003, 5, "Cam", 0xFFFF, [&] {
        w.track(0xB020, {{0, {0, -10, 2}}, {60, {10, -10, 6}, {0.2f, -0.3f, 0.1f}}});
        w.track(0xB023, {{0, {50}}, {60, {70}}});
        w.track(0xB024, {{0, {0}}, {60, {25}}});
      });
      // The target shares the camera's name and is told apart by its chunk number. Unlike the
      // camera it lies under the group, so it also follows the group's motion.
      w.node(0xB004, 6, "Cam", 1, [&] { w.track(0xB020, {{0, {0, 0, 0}}, {60, {0, 0, 2}}}); });
      w.node(0xB005, 7, "Omni", 0xFFFF, [&] {
        w.track(0xB020, {{0, {1, 2, 3}}, {30, {-1, 2, 3}}});
        w.track(0xB025, {{0, {1, 1, 1}}, {60, {1, 0.5f, 0}}});
      });
      w.node(0xB007, 8, "Spot", 0xFFFF, [&] {
        w.track(0xB020, {{0, {0, 0, 5}}});
        w.track(0xB025, {{0, {1, 1, 1}}});
        w.track(0xB027, {{0, {20}}, {60, {30}}});
        w.track(0xB028, {{0, {40}}, {60, {45}}});
        w.track(0xB024, {{0, {0}}});
      });
      w.node(0xB006, 9, "Spot", 0xFFFF, [&] {
        w.track(0xB020, {{0, {0, 0, 0}}, {60, {1, 1, 0}}});
      });
    });
  });
  return w.bytes;
}

// Writing stops at the first file that fails, leaving the earlier ones in place. The directory
// must already exist, as save does not create it.
bool writeSeeds(const std::string& dir) {
  Chunks3ds full;
  full.chunk(0x4D4D, [&] {
    full.chunk(0x3D3D, [&] {
      full.chunk(0x1100, [&] { full.str("sky.gif"); });
      // A chunk with no body at all.
      full.chunk(0x1101);
      full.chunk(0x1200, [&] { full.colour24(10, 20, 200); });
      full.chunk(0x2100, [&] { full.colourF(0.1f, 0.1f, 0.1f); });
      full.material("Red", 1, 0, 0, [&] {
        full.chunk(0xA100, [&] { full.u16(4); });
        full.chunk(0xA200, [&] {
          full.percent(90);
          full.chunk(0xA300, [&] { full.str("red.gif"); });
          full.chunk(0xA351, [&] { full.u16(0x13); });
          full.chunk(0xA354, [&] { full.f32(2); });
          full.chunk(0xA35C, [&] { full.f32(30); });
          full.chunk(0xA360, [&] { full.u8(1).u8(2).u8(3); });
        });
        full.chunk(0xA220, [&] {
          // The strength is a float chunk here, while the maps before and after use percent(); the
          // mask map below has none.
          full.chunk(0x0031, [&] { full.f32(0.5f); });
          full.chunk(0xA300, [&] { full.str("env.tga"); });
        });
        full.chunk(0xA230, [&] {
          full.percent(20);
          full.chunk(0xA300, [&] { full.str("bump.bmp"); });
        });
        full.chunk(0xA33E, [&] { full.chunk(0xA300, [&] { full.str("mask.gif"); }); });
      });
      full.chunk(0x4000, [&] {
        full.str("Quad");
        full.chunk(0x4100, [&] {
          // Only face 0 is given a material, and the two faces lie in different smoothing groups.
          full.meshBody({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {{0, 1, 2, 7}, {0, 2, 3, 7}},
                        {{"Red", {0}}}, {1, 2});
          full.chunk(0x4140, [&] { full.u16(4).floats({0, 0, 1, 0, 1, 1, 0, 1}); });
          full.chunk(0x4160, [&] { full.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}); });
          full.chunk(0x4170, [&] {
            full.u16(1).floats({1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
          });
        });
      });
      full.spotLight("Spot", {0, 0, 5}, {0, 0, 0}, 0, 0);
      full.light("Omni", 1, 2, 3, 0.5f, 0.5f, 0.5f);
      full.camera("Cam", {0, -10, 0}, {0, 0, 0}, 5, 10);
      // A second camera of the same name, so that readers meet a duplicate.
      full.camera("Cam", {0, -10, 5}, {0, 0, 0}, 0, 50);
    });
    // Four bytes are too few for even one six-byte chunk header.
    full.chunk(0xB000, [&] { full.u32(0); });
  });
  Chunks3ds project;
  // The root differs from the other seeds, but the section inside it is the same kind.
  project.chunk(0xC23D, [&] {
    project.chunk(0x3D3D, [&] {
      project.meshObject("P", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2, 7}});
    });
  });
  // A smoothing chunk of one word and a part of another for two faces.
  Chunks3ds shortSmoothing;
  shortSmoothing.chunk(0x4D4D, [&] {
    shortSmoothing.chunk(0x3D3D, [&] {
      shortSmoothing.chunk(0x4000, [&] {
        shortSmoothing.str("Quad");
        shortSmoothing.chunk(0x4100, [&] {
          shortSmoothing.chunk(0x4110, [&] {
            shortSmoothing.u16(4).floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
          });
          shortSmoothing.chunk(0x4120, [&] {
            shortSmoothing.u16(2).u16(0).u16(1).u16(2).u16(7).u16(0).u16(2).u16(3).u16(7);
            // Six bytes where two faces need eight: face 0 has a whole mask, face 1 only half of
            // one.
            shortSmoothing.chunk(0x4150, [&] { shortSmoothing.u32(3).u8(1).u8(0); });
          });
        });
      });
    });
  });
  return save(dir + "/full_scene.3ds", full.bytes) && save(dir + "/project.prj", project.bytes) &&
         save(dir + "/grids.3ds", generatedScene(400)) &&
         save(dir + "/short_smoothing.3ds", shortSmoothing.bytes) &&
         save(dir + "/keyframer.3ds", keyframerScene());
}

}  // namespace

int main(int argc, char** argv) {
  // Tested first, because this form also has three arguments and would otherwise be taken for an
  // output file named --seeds.
  if (argc == 3 && std::string(argv[1]) == "--seeds") return writeSeeds(argv[2]) ? 0 : 1;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_3ds_scene OUT.3ds TRIANGLES | --seeds DIR\n");
    return 2;
  }
  const long triangles = std::atol(argv[2]);
  // atol gives 0 for text that is no number, so such input is refused here as well.
  if (triangles < 1) {
    std::fprintf(stderr, "make_3ds_scene: TRIANGLES must be a positive number\n");
    return 2;
  }
  if (!save(argv[1], generatedScene(triangles))) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
