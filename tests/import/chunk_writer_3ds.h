// A writer of 3D Studio chunk files for tests, fuzz seeds and the benchmark's scene generator:
// nested chunks whose lengths are filled in when they close, and the few records the tests
// build again and again (mesh objects, lights, cameras, materials).
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

class Chunks3ds {
 public:
  std::vector<uint8_t> bytes;

  // A chunk whose body the function writes; its length covers everything written inside.
  template <class Body>
  Chunks3ds& chunk(uint16_t id, Body&& body) {
    const size_t at = bytes.size();
    u16(id);
    u32(0);
    body();
    const uint32_t length = uint32_t(bytes.size() - at);
    std::memcpy(&bytes[at + 2], &length, 4);
    return *this;
  }
  Chunks3ds& chunk(uint16_t id) {
    return chunk(id, [] {});
  }
  // A chunk with a length of one's choosing (to break files).
  Chunks3ds& rawHeader(uint16_t id, uint32_t length) {
    u16(id);
    return u32(length);
  }

  Chunks3ds& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Chunks3ds& u16(uint16_t v) { return put(&v, 2); }
  Chunks3ds& u32(uint32_t v) { return put(&v, 4); }
  Chunks3ds& f32(float v) { return put(&v, 4); }
  Chunks3ds& floats(std::initializer_list<float> values) {
    for (float v : values) f32(v);
    return *this;
  }
  Chunks3ds& str(const std::string& s) { return put(s.c_str(), s.size() + 1); }

  // Colour and percentage sub-chunks.
  Chunks3ds& colourF(float r, float g, float b) {
    return chunk(0x0010, [&] { floats({r, g, b}); });
  }
  Chunks3ds& colour24(uint8_t r, uint8_t g, uint8_t b) {
    return chunk(0x0011, [&] { u8(r).u8(g).u8(b); });
  }
  Chunks3ds& percent(int16_t p) {
    return chunk(0x0030, [&] { u16(uint16_t(p)); });
  }

  // A named object with one triangle mesh: vertices (x, y, z), faces (a, b, c, flags).
  struct Face {
    uint16_t a, b, c, flags;
  };
  struct FaceMaterial {
    std::string name;
    std::vector<uint16_t> faces;
  };
  Chunks3ds& meshObject(const std::string& name, const std::vector<float>& xyz,
                        const std::vector<Face>& faces,
                        const std::vector<FaceMaterial>& materials = {},
                        const std::vector<uint32_t>& smoothing = {}) {
    return chunk(0x4000, [&] {
      str(name);
      chunk(0x4100, [&] { meshBody(xyz, faces, materials, smoothing); });
    });
  }
  void meshBody(const std::vector<float>& xyz, const std::vector<Face>& faces,
                const std::vector<FaceMaterial>& materials = {},
                const std::vector<uint32_t>& smoothing = {}) {
    chunk(0x4110, [&] {
      u16(uint16_t(xyz.size() / 3));
      for (float v : xyz) f32(v);
    });
    chunk(0x4120, [&] {
      u16(uint16_t(faces.size()));
      for (const Face& f : faces) u16(f.a).u16(f.b).u16(f.c).u16(f.flags);
      for (const FaceMaterial& m : materials) {
        chunk(0x4130, [&] {
          str(m.name);
          u16(uint16_t(m.faces.size()));
          for (uint16_t f : m.faces) u16(f);
        });
      }
      if (!smoothing.empty()) {
        chunk(0x4150, [&] {
          for (uint32_t s : smoothing) u32(s);
        });
      }
    });
  }
  Chunks3ds& light(const std::string& name, float x, float y, float z, float r, float g, float b) {
    return chunk(0x4000, [&] {
      str(name);
      chunk(0x4600, [&] {
        floats({x, y, z});
        colourF(r, g, b);
      });
    });
  }
  Chunks3ds& spotLight(const std::string& name, std::initializer_list<float> position,
                       std::initializer_list<float> target, float hotspot, float falloff) {
    return chunk(0x4000, [&] {
      str(name);
      chunk(0x4600, [&] {
        floats(position);
        colourF(1, 1, 1);
        chunk(0x4610, [&] {
          floats(target);
          floats({hotspot, falloff});
        });
      });
    });
  }
  Chunks3ds& camera(const std::string& name, std::initializer_list<float> eye,
                    std::initializer_list<float> target, float bank, float lens) {
    return chunk(0x4000, [&] {
      str(name);
      chunk(0x4700, [&] {
        floats(eye);
        floats(target);
        floats({bank, lens});
      });
    });
  }
  // A named object with one triangle mesh and its local axes (0x4160: rows x, y, z, origin).
  Chunks3ds& meshObject(const std::string& name, const std::vector<float>& xyz,
                        const std::vector<Face>& faces, const std::vector<float>& axes) {
    return chunk(0x4000, [&] {
      str(name);
      chunk(0x4100, [&] {
        meshBody(xyz, faces);
        chunk(0x4160, [&] {
          for (float v : axes) f32(v);
        });
      });
    });
  }

  // The keyframer section: its header, the segment, the current frame 0, then what `nodes`
  // writes.
  template <class Nodes>
  Chunks3ds& keyframer(uint32_t start, uint32_t end, Nodes&& nodes) {
    return chunk(0xB000, [&] {
      chunk(0xB00A, [&] { u16(5).str("SCENE").u32(end); });
      chunk(0xB008, [&] { u32(start).u32(end); });
      chunk(0xB009, [&] { u32(0); });
      nodes();
    });
  }
  // A node chunk of `kind` (0xB001 to 0xB007) with its id (none when negative), its header
  // (name, flags 0, parent; 0xFFFF for none) and what `body` writes (pivot, instance, tracks).
  template <class Body>
  Chunks3ds& node(uint16_t kind, int id, const std::string& name, uint16_t parent, Body&& body) {
    return chunk(kind, [&] {
      if (id >= 0) chunk(0xB030, [&] { u16(uint16_t(id)); });
      chunk(0xB010, [&] { str(name).u16(0).u16(0).u16(parent); });
      body();
    });
  }
  struct Key {
    uint32_t frame;
    std::vector<float> values;    // 3 for positions and scales, angle and axis for rotations
    std::vector<float> spline{};  // tension, continuity, bias, ease to, ease from: the first n
  };
  // A track chunk (0xB020 to 0xB029) with its flags (2 repeat, 3 loop) and keys.
  Chunks3ds& track(uint16_t id, const std::vector<Key>& keys, uint16_t flags = 0) {
    return chunk(id, [&] {
      u16(flags).u32(0).u32(0).u32(uint32_t(keys.size()));
      for (const Key& k : keys) {
        u32(k.frame).u16(uint16_t((1u << k.spline.size()) - 1));
        for (float v : k.spline) f32(v);
        for (float v : k.values) f32(v);
      }
    });
  }

  // A material with a name and a diffuse colour; `more` writes further chunks inside it.
  template <class More>
  Chunks3ds& material(const std::string& name, float r, float g, float b, More&& more) {
    return chunk(0xAFFF, [&] {
      chunk(0xA000, [&] { str(name); });
      chunk(0xA020, [&] { colourF(r, g, b); });
      more();
    });
  }
  Chunks3ds& material(const std::string& name, float r, float g, float b) {
    return material(name, r, g, b, [] {});
  }

 private:
  Chunks3ds& put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};
