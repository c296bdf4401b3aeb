// Records of motion tracks and key lists, and the post-load resolution of the numbers by which
// tracks refer to each other and object keys to their targets.
//
// Input is untrusted: every key count is checked against the bytes left in its record before
// anything is allocated (222 when the keys cannot fit); failures unwind as StreamFailure
// (record_stream.h) with 8 for memory. What a reader has built so far is owned by the entity it
// reads into, so the entity's destroy chain releases it.
#pragma once
#include <cstdint>

#include "drawfile/record_stream.h"
#include "math/keys.h"

struct object;
struct MODEL;
struct MotionTrack;

// Record tags inside a motion-track record (1031).
enum MotionTag : uint32_t {
  kTagTrack = 1031,
  kTagTrackName = 1024,
  kTagTrackNumbers = 1025,
  kTagTrackMatrices = 1026,
  kTagPositionKeys = 1027,
  kTagRotationKeys = 1028,
  kTagScaleKeys = 1029,
  kTagObjectKeys = 1030,
};

// The fewest bytes a stored key of each list takes (vu frame, five f64, then the element's own
// fields), used to check counts before allocating.
constexpr uint32_t kStoredKeyBytes = 1 + 5 * 8;
constexpr uint32_t kStoredPositionKeyBytes = kStoredKeyBytes + 12;
constexpr uint32_t kStoredRotationKeyBytes = kStoredKeyBytes + 8 + 12 + 24 * 8;
constexpr uint32_t kStoredScaleKeyBytes = kStoredKeyBytes + 12;
constexpr uint32_t kStoredObjectKeyBytes = kStoredKeyBytes + 1;
constexpr uint32_t kStoredValueKeyBytes = kStoredKeyBytes + 8;
constexpr uint32_t kStoredColourKeyBytes = kStoredKeyBytes + 4 * 8;

// ---- Reading (the key-list record is open; its content is { vu count, vu second, keys }) ----
void readValueKeys(IOstream* stream, KeyList<ValueKey>& list);
void readColourKeys(IOstream* stream, KeyList<ColourKey>& list);
// A motion track (record 1031, open): a new track is put at the head of the entity's chain
// and its sub-records read into it (at least one). Links and object keys keep their numbers
// until resolveMotionReferences.
void readMotionTrack(IOstream* stream, object* entity);

// ---- Writing ----
// A key-list record with the tag; nothing for an empty list.
void writeValueKeys(IOstream* stream, uint32_t tag, const KeyList<ValueKey>& list);
void writeColourKeys(IOstream* stream, uint32_t tag, const KeyList<ColourKey>& list);
// Every track of the entity's chain as a record 1031, the last of the chain first, so that a
// reader (which puts each track at the head) rebuilds the same chain. Links are written as the
// linked tracks' numbers and object keys as their targets' identifiers (-1 for none).
void writeMotionTracks(IOstream* stream, object* entity);

// ---- After loading ----
// Over every entity of the model: each track's parent number becomes that track (the first
// with the number, depth first) or null; numbers that do not exist, the track itself and
// parents that would close a loop give null. Children lists are rebuilt from the parents, in
// the order the files' first-child and next-sibling numbers give where they agree. Each object
// key's number becomes the entity with that identifier (null when negative, missing, or not an
// entity). Returns the largest track length (0 without tracks), the model's animation length.
[[nodiscard]] int32_t resolveMotionReferences(MODEL* model);

// Gives every track of the model without a number (or with one already used) a fresh unique
// number, so that writeMotionTracks can express its links. Tools call it before writing.
void numberMotionTracks(MODEL* model);
