// Record formats of cameras (rec 13 with the camera path's lists A and B), lights and spot
// lights (rec 12, read as a typed child at version 112 or through the LIGHT read method),
// viewports (rec 11), and the install function that plugs them and the motion-track records
// (motion_records.h) into the shared readers and writers.
//
// Input is untrusted: key counts are checked against the bytes left before allocating (222),
// a light record without a position sub-record and a light's animation lists without an object
// or a preceding rec 1025 fail with 13; memory failures give 8. Failures unwind as
// StreamFailure; whatever was built belongs to the object being read, except a light made by
// readLightChild, which is destroyed before the failure passes on.
#pragma once
#include <cstdint>

#include "drawfile/motion_records.h"

struct LIGHT;
struct DBOBJ;

// Tags of the records of this family.
enum CameraTag : uint32_t {
  kTagCameraRecord = 13,
  kTagCameraName = 0,
  kTagCameraPoints = 1,
  kTagCameraValues = 2,
  kTagCameraPath = 3,
  kTagPathRollKeys = 1031,  // list A
  kTagPathLensKeys = 1032,  // list B
  kTagLightRecord = 12,
  kTagLightPosition = 0,
  kTagSpotPosition = 1,
  kTagLightName = 1024,
  kTagLightAnimation = 1025,
  kTagLightListD = 1033,
  kTagLightListC = 1034,
  kTagLightColours = 1035,
  kTagViewportRecord = 11,
  kTagViewportName = 0,
  kTagViewportValues = 1,
};

// The Z2 and Z3 a camera has when its record does not give them.
constexpr float kDefaultCameraZ2 = 500.0f;
constexpr float kDefaultCameraZ3 = 0.25f;

// Slot 7 and 8 methods.
[[nodiscard]] int cameraWrite(IOstream* stream, RTC* instance);
[[nodiscard]] int cameraRead(IOstream* stream, RTC* instance);
[[nodiscard]] int lightWrite(IOstream* stream, RTC* instance);  // LIGHT and SPOTLITE
[[nodiscard]] int lightRead(IOstream* stream, RTC* instance);
[[nodiscard]] int viewportWrite(IOstream* stream, RTC* instance);
[[nodiscard]] int viewportRead(IOstream* stream, RTC* instance);

// Reads an open light record (rec 12) into *light; when *light is null the record's position
// sub-record decides the class and the light is made here (the caller owns it).
void readLightRecord(IOstream* stream, LIGHT** light);
// A version-112 child with type code 12 (its record open, class-name record not consumed):
// returns the new LIGHT or SPOTLITE, owned by the caller.
DBOBJ* readLightChild(IOstream* stream);

// Stores the methods above in CAMERA, LIGHT, SPOTLITE and VPORT and fills the light-child,
// motion-track and track-resolution hooks. Called by installRecordFormats.
void installCameraRecordFormats();
