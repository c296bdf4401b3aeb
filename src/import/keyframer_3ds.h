// The keyframer section of a 3D Studio file (chunk 0xB000): its segment, its nodes (objects,
// "$$$DUMMY" groups, cameras and their targets, omni and spot lights and their targets, the
// ambient light) with their names, instance names, ids, parents and pivots, and their tracks
// of keys.
//
// ParseKeyframer reads the chunk's bytes into a Keyframer, checking everything first: a chunk
// or key that runs past its chunk, a key count the chunk cannot hold, frames out of order, a
// segment that ends before it starts, a parent that no node has or a loop of parents. Such a
// keyframer is damaged: the result names the damage and the scene keeps its editor pose. Memory
// grows with what the chunk holds, never with the counts it states.
//
// The values are as the file stores them: its axes (z up), angles in radians (rotation keys,
// in the file's sense of turning), field of view, roll, hotspot and falloff in degrees.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Node chunks, by kind.
enum KfNodeKind : uint16_t {
  kKfAmbientNode = 0xB001,
  kKfObjectNode = 0xB002,
  kKfCameraNode = 0xB003,
  kKfCameraTargetNode = 0xB004,
  kKfOmniNode = 0xB005,
  kKfSpotTargetNode = 0xB006,
  kKfSpotNode = 0xB007,
};

// The tracks a node may hold.
enum KfTrackKind : int {
  kKfPosition,  // 0xB020: x, y, z
  kKfRotation,  // 0xB021: angle, axis x, y, z (each key relative to the one before)
  kKfScale,     // 0xB022: x, y, z
  kKfFov,       // 0xB023: degrees
  kKfRoll,      // 0xB024: degrees
  kKfColour,    // 0xB025: red, green, blue
  kKfMorph,     // 0xB026: the name of an object of the editor section
  kKfHotspot,   // 0xB027: degrees
  kKfFalloff,   // 0xB028: degrees
  kKfHide,      // 0xB029: no value; each key shows or hides
  kKfTrackKinds
};

// Bits of a track's flags: frames beyond the last key repeat the track (2), or loop it (3).
constexpr uint16_t kKfTrackRepeats = 2;

struct KfKey {
  uint32_t frame;
  uint16_t flags;  // which of the spline values follow the frame (1 tension ... 16 ease from)
  float tension, continuity, bias, easeTo, easeFrom;
  float value[4];
  int32_t morph;  // kKfMorph: index into Keyframer::morphNames
};

struct KfTrack {
  bool present = false;
  uint16_t flags = 0;
  std::vector<KfKey> keys;
};

struct KfNode {
  uint16_t kind = 0;
  int32_t id = -1;      // 0xB030, or the node's place among the nodes when it has none
  std::string name;     // 0xB010: the editor object, camera or light it animates
  uint16_t flags1 = 0;  // 0xB010
  uint16_t flags2 = 0;
  uint16_t parentId = 0xFFFF;  // 0xFFFF: none
  int32_t parent = -1;         // index of the parent node in Keyframer::nodes, -1 for none
  std::string instance;        // 0xB011
  float pivot[3] = {0, 0, 0};  // 0xB013
  bool hasBox = false;         // 0xB014
  float box[6] = {0, 0, 0, 0, 0, 0};
  float morphSmooth = 0;  // 0xB015, degrees
  KfTrack tracks[kKfTrackKinds];
};

struct Keyframer {
  uint16_t revision = 0;  // 0xB00A
  std::string sceneName;
  uint32_t length = 0;  // 0xB00A: the animation length the header gives
  bool hasHeader = false;
  bool hasSegment = false;  // 0xB008
  uint32_t segmentStart = 0;
  uint32_t segmentEnd = 0;
  bool hasCurrentFrame = false;  // 0xB009
  uint32_t currentFrame = 0;
  std::vector<KfNode> nodes;
  std::vector<std::string> morphNames;
};

// The name 3D Studio gives nodes that only group others.
constexpr const char* kKfDummyName = "$$$DUMMY";

// Reads the contents of a keyframer chunk (the bytes after its 6-byte header). Returns an empty
// string when the keyframer is sound, else the damage in a few words ("a key count beyond its
// chunk"); `out` then holds what was read so far and must not be applied. std::bad_alloc passes.
std::string ParseKeyframer(const uint8_t* data, size_t size, Keyframer* out);

// The segment's last frame: the segment's end, else the header's length, else 100.
uint32_t KeyframerLastFrame(const Keyframer& keyframer);
