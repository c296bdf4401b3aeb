/*
 * Reads and writes cameras, lights, spot lights and viewports as nested tagged records. Each read
 * or write method lets the parent class go first and stops at a nonzero result; a writer then puts
 * the common record and the class's own record, and a reader walks the sub-records by tag. Values
 * that may arrive before the object they belong to are held in locals until the walk ends. The
 * install function puts these methods into the class records and the shared hooks, through which
 * the container reader reaches the light child reader.
 */
#include "drawfile/camera_records.h"

#include <cmath>

#include "drawfile/mesh_records.h"
#include "drawfile/object_records.h"
#include "drawfile/record_formats.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/vport.h"
#include "runtime/memory.h"

namespace {

// The floats travel as raw 32-bit words, so their bits survive unchanged; this relies on Vec3f
// being three packed 32-bit values.
void readPoint(IOstream* s, Vec3f& p) { getU32Array(s, &p, 3); }
void writePoint(IOstream* s, const Vec3f& p) { putU32Array(s, &p, 3); }

float narrow(double v) { return static_cast<float>(v); }

// A double truncated to an int, as the file's integer stored in a double; values outside the
// int range (and not-a-number) would be undefined to convert and become 0.
int32_t truncatedInt(double v) {
  // The lower bound is one below the smallest int because truncation goes toward zero:
  // -2147483648.9 still gives -2147483648. The test is negated so that not-a-number, which fails
  // both comparisons, also ends in 0.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<int32_t>(v);
}

void replaceName(IOstream* s, DBOBJ* record) {
  // The new text is read before the old one is freed, so a read that fails leaves the record with
  // its old name. When a name is repeated, the last one stays.
  char* name = getString(s);
  rtFree(record->name);
  record->name = name;
}

// ---- CAMERA ----

CameraPath* pathOf(IOstream* s, CAMERA* c) {
  // The path is made by whichever key list comes first and shared by the other. failStream throws,
  // so callers can use the result without a null test.
  if (c->path == nullptr && (c->path = newCameraPath()) == nullptr) {
    failStream(s, kStreamOutOfMemory);
  }
  return c->path;
}

void readCameraRecord(IOstream* s, CAMERA* c) {
  // Set before the walk, so that they hold when the values sub-record is absent and are
  // overwritten when it is there.
  c->z2 = kDefaultCameraZ2;
  c->z3 = kDefaultCameraZ3;
  // Kept aside because the count comes in rec 3, which the writer puts before the key lists that
  // create the path. Rec 3 alone creates no path, and its count is then dropped.
  uint32_t pathKeyCount = 0;
  forEachSubrecord(
      s,
      [&](uint32_t tag) {
        switch (tag) {
          case kTagCameraName:
            replaceName(s, c);
            break;
          case kTagCameraPoints:
            readPoint(s, c->eye);
            readPoint(s, c->target);
            readPoint(s, c->up);
            readPoint(s, c->right);
            c->lensRatio = getF64(s);
            break;
          case kTagCameraValues:
            c->z2 = narrow(getF64(s));
            c->z3 = narrow(getF64(s));
            c->z4 = narrow(getF64(s));
            c->frameHeight = truncatedInt(getF64(s));
            break;
          case kTagCameraPath:
            c->roll = getF64(s);
            c->lens = getF64(s);
            pathKeyCount = getVarUInt(s);
            break;
          case kTagPathRollKeys:
            readValueKeys(s, pathOf(s, c)->rollKeys);
            break;
          case kTagPathLensKeys:
            readValueKeys(s, pathOf(s, c)->lensKeys);
            break;
          default:
            break;
        }
      },
      Subrecords::kAtLeastOne);
  // A count beyond the int range would turn negative; such a path is treated as empty.
  if (c->path != nullptr) c->path->keyCount = pathKeyCount <= INT32_MAX ? int32_t(pathKeyCount) : 0;
}

// ---- LIGHT and SPOTLITE ----

LIGHT* makeLight(IOstream* s, ClassRecord* cls) {
  LIGHT* light = newObjectAs<LIGHT>(cls);
  if (light == nullptr) failStream(s, kStreamOutOfMemory);
  return light;
}

void readColour(IOstream* s, LIGHT* l) {
  // Each component is a double in the file and a float in memory.
  for (float& c : l->rgba) c = narrow(getF64(s));
}

// The walk of a light record; *light is made here by the first position sub-record when it is
// null. The name is held in *name until the walk is over.
void readLightSubrecords(IOstream* s, LIGHT** light, char** name) {
  // Set only by a rec 1025 of this record. An animation that a given light already had does not
  // count, so key lists without their own rec 1025 fail.
  bool animationMade = false;
  auto requireAnimation = [&] {
    if (*light == nullptr || !animationMade) failStream(s, kLoadBadData);
    return (*light)->animation;
  };
  forEachSubrecord(
      s,
      [&](uint32_t tag) {
        switch (tag) {
          case kTagLightPosition:
            // The first position sub-record fixes the class; a later one only overwrites values.
            // With tag 0 and then tag 1, the light stays a LIGHT and the target and s1 to s3 of
            // the second are left unread.
            if (*light == nullptr) *light = makeLight(s, &LIGHT_class);
            readPoint(s, (*light)->position);
            readColour(s, *light);
            break;
          case kTagSpotPosition:
            if (*light == nullptr) *light = makeLight(s, &SPOTLITE_class);
            readPoint(s, (*light)->position);
            readColour(s, *light);
            // A light that is not a spot light takes the position and colour only.
            if (isA(*light, &SPOTLITE_class)) {
              SPOTLITE* spot = static_cast<SPOTLITE*>(*light);
              readPoint(s, spot->target);
              spot->s1 = narrow(getF64(s));
              spot->s2 = narrow(getF64(s));
              spot->s3 = narrow(getF64(s));
            }
            break;
          case kTagLightName: {
            // The name can come before the position, as it does in written files, when there is no
            // light yet to give it to.
            char* text = getString(s);
            rtFree(*name);
            *name = text;
            break;
          }
          case kTagLightAnimation: {
            if (*light == nullptr) failStream(s, kLoadBadData);
            // A repeated rec 1025 starts afresh and drops the keys read so far. The field is
            // assigned before the null test, so a failed allocation leaves null there and not the
            // freed animation.
            freeLightAnimation(&(*light)->animation);
            if (((*light)->animation = newLightAnimation()) == nullptr)
              failStream(s, kStreamOutOfMemory);
            (*light)->animation->header = static_cast<int32_t>(getVarUInt(s));
            animationMade = true;
            break;
          }
          case kTagLightListD:
            readValueKeys(s, requireAnimation()->listD);
            break;
          case kTagLightListC:
            readValueKeys(s, requireAnimation()->listC);
            break;
          case kTagLightColours:
            readColourKeys(s, requireAnimation()->colours);
            break;
          default:
            break;
        }
      },
      Subrecords::kAtLeastOne);
}

// ---- Writing ----

void writeLightRecord(IOstream* s, const LIGHT* l) {
  RecordFrame rec, sub;
  beginRecord(s, &rec, kTagLightRecord);
  putStringRecord(s, kTagLightName, l->name);
  // The tag chosen here is what tells readLightRecord which class to make when it is given no
  // light.
  const bool spot = isA(l, &SPOTLITE_class);
  beginRecord(s, &sub, spot ? kTagSpotPosition : kTagLightPosition);
  writePoint(s, l->position);
  for (float c : l->rgba) putF64(s, c);
  if (spot) {
    const SPOTLITE* sp = static_cast<const SPOTLITE*>(l);
    writePoint(s, sp->target);
    putF64(s, sp->s1);
    putF64(s, sp->s2);
    putF64(s, sp->s3);
  }
  endRecord(s);
  if (const LightAnimation* a = l->animation) {
    // The header record must precede the three lists, since the reader refuses a list before it.
    // It passes through unsigned and back: -1 is written as 4294967295 and read as -1 again.
    beginRecord(s, &sub, kTagLightAnimation);
    putVarUInt(s, static_cast<uint32_t>(a->header));
    endRecord(s);
    writeValueKeys(s, kTagLightListC, a->listC);
    writeValueKeys(s, kTagLightListD, a->listD);
    writeColourKeys(s, kTagLightColours, a->colours);
  }
  endRecord(s);
}

}  // namespace

int cameraRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &CAMERA_class);
  if (r != 0) return r;
  CAMERA* c = static_cast<CAMERA*>(instance);
  forEachSubrecord(
      s, c,
      [&](uint32_t tag) {
        // False marks a tag that is not this class's own, such as the common record, and leaves it
        // to the walk that was given the object.
        if (tag != kTagCameraRecord) return false;
        readCameraRecord(s, c);
        return true;
      },
      Subrecords::kAtLeastOne);
  return 0;
}

int cameraWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &CAMERA_class);
  if (r != 0) return r;
  const CAMERA* c = static_cast<const CAMERA*>(instance);
  writeCommonRecord(s, static_cast<DBOBJ*>(instance));
  if (c->background != nullptr) writeSurfaceRecord(s, c->background);
  RecordFrame rec, sub;
  beginRecord(s, &rec, kTagCameraRecord);
  putStringRecord(s, kTagCameraName, c->name);
  beginRecord(s, &sub, kTagCameraPoints);
  writePoint(s, c->eye);
  writePoint(s, c->target);
  writePoint(s, c->up);
  writePoint(s, c->right);
  putF64(s, c->lensRatio);
  endRecord(s);
  beginRecord(s, &sub, kTagCameraValues);
  putF64(s, c->z2);
  putF64(s, c->z3);
  putF64(s, c->z4);
  // A double holds every 32-bit int exactly, so truncatedInt gives back the same number on
  // reading.
  putF64(s, c->frameHeight);
  endRecord(s);
  // Roll and lens travel in rec 3, which also carries the path's key count; it is written for
  // every camera so that a camera without a path keeps its roll and lens too.
  beginRecord(s, &sub, kTagCameraPath);
  putF64(s, c->roll);
  putF64(s, c->lens);
  // Zero for a camera without a path; on reading, no path is made from this record alone.
  putVarUInt(s, c->path != nullptr ? static_cast<uint32_t>(c->path->keyCount) : 0);
  endRecord(s);
  if (c->path != nullptr) {
    writeValueKeys(s, kTagPathRollKeys, c->path->rollKeys);
    writeValueKeys(s, kTagPathLensKeys, c->path->lensKeys);
  }
  endRecord(s);
  return 0;
}

void readLightRecord(IOstream* s, LIGHT** light) {
  // Decides who cleans up: a light made here is destroyed and the pointer cleared on failure,
  // while one passed in stays with its owner, even if partly read.
  const bool given = *light != nullptr;
  char* name = nullptr;
  try {
    readLightSubrecords(s, light, &name);
  } catch (const StreamFailure&) {
    rtFree(name);
    if (!given && *light != nullptr) {
      deleteRecord(*light);
      *light = nullptr;
    }
    throw;
  }
  // Reached only when no light was given, so the held name is all there is to release.
  if (*light == nullptr) {
    rtFree(name);
    failStream(s, kLoadBadData);  // no position sub-record
  }
  const int failed = callSetString(*light, 0, name != nullptr ? name : "");
  // Freed whether or not the call succeeded, so the light must hold its own copy of the text.
  rtFree(name);
  if (failed != 0) {
    if (!given) {
      deleteRecord(*light);
      *light = nullptr;
    }
    failStream(s, kStreamOutOfMemory);
  }
}

DBOBJ* readLightChild(IOstream* s) {
  LIGHT* light = nullptr;
  // The common values may come before the light record, so they wait in locals. Without a common
  // record the light keeps the values it was made with.
  bool haveCommon = false;
  uint32_t identifier = 0, colour = 0;
  float width = 0;
  try {
    forEachSubrecord(
        s,
        [&](uint32_t tag) {
          switch (tag) {
            case kTagLightRecord:
              // A second light record fills the same light, which then counts as given; if it
              // fails, the handler below destroys it.
              readLightRecord(s, &light);
              break;
            case kTagModel:  // a vector, then as 1029
              // The vector is read and dropped only to reach the fields behind it.
              for (int i = 0; i < 3; ++i) getF64(s);
              [[fallthrough]];
            case kTagWireCommon:
            case kTagCommon:
              identifier = getVarUInt(s);
              width = static_cast<float>(decodeLineWidth(getVarUInt(s)));
              colour = getVarUInt(s);
              // The fields are in sequence, so each must be read even if unused: kTagCommon ends
              // with the colour, and the other two tags carry one more double, which is dropped.
              if (tag != kTagCommon) getF64(s);
              haveCommon = true;
              break;
            default:
              break;  // class name, strings and tracks of this form are not read
          }
        },
        Subrecords::kAtLeastOne);
  } catch (const StreamFailure&) {
    deleteRecord(light);
    throw;
  }
  // Outside the try block because there is no light to destroy at this point.
  if (light == nullptr) failStream(s, kLoadBadData);
  if (haveCommon) {
    light->identifier = identifier;
    light->lineWidth = width;
    light->colour = colour;
  }
  return light;
}

int lightRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &LIGHT_class);
  if (r != 0) return r;
  LIGHT* light = static_cast<LIGHT*>(instance);
  forEachSubrecord(s, light, [&](uint32_t tag) {
    if (tag != kTagLightRecord) return false;
    // The light is never null here, so its class stays as it is and a failure does not destroy it;
    // the caller still owns it.
    readLightRecord(s, &light);
    return true;
  });
  return 0;
}

int lightWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &LIGHT_class);
  if (r != 0) return r;
  writeCommonRecord(s, static_cast<DBOBJ*>(instance));
  writeLightRecord(s, static_cast<const LIGHT*>(instance));
  return 0;
}

int viewportRead(IOstream* s, RTC* instance) {
  int r = callParentRead(s, instance, &VPORT_class);
  if (r != 0) return r;
  VPORT* v = static_cast<VPORT*>(instance);
  forEachSubrecord(
      s, v,
      [&](uint32_t tag) {
        if (tag != kTagViewportRecord) return false;
        // The outer walk finds the viewport record and this inner one takes its parts; parts with
        // other tags are ignored.
        forEachSubrecord(
            s,
            [&](uint32_t part) {
              if (part == kTagViewportName) replaceName(s, v);
              if (part == kTagViewportValues) getF64Array(s, v->v, 6);
            },
            Subrecords::kAtLeastOne);
        return true;
      },
      Subrecords::kAtLeastOne);
  return 0;
}

int viewportWrite(IOstream* s, RTC* instance) {
  int r = callParentWrite(s, instance, &VPORT_class);
  if (r != 0) return r;
  const VPORT* v = static_cast<const VPORT*>(instance);
  // Not an entity, but its identifier still travels in a common record, which its reader
  // takes through the common dispatcher.
  writeCommonRecord(s, static_cast<DBOBJ*>(instance));
  RecordFrame rec, sub;
  beginRecord(s, &rec, kTagViewportRecord);
  putStringRecord(s, kTagViewportName, v->name);
  beginRecord(s, &sub, kTagViewportValues);
  // The count must match the six doubles that viewportRead takes.
  putF64Array(s, v->v, 6);
  endRecord(s);
  endRecord(s);
  return 0;
}

void installCameraRecordFormats() {
  CAMERA_class.write = cameraWrite;
  CAMERA_class.read = cameraRead;
  LIGHT_class.write = lightWrite;
  LIGHT_class.read = lightRead;
  // A spot light's own part is inside the light record: it uses the LIGHT methods.
  SPOTLITE_class.write = nullptr;
  SPOTLITE_class.read = nullptr;
  VPORT_class.write = viewportWrite;
  VPORT_class.read = viewportRead;
  // The container reader calls this hook for light children in streams below version 113, and
  // passes over such a child while the hook is null.
  recordFormatHooks.readLightRecord = readLightChild;
  recordFormatHooks.readMotionTrack = readMotionTrack;
  recordFormatHooks.writeMotionTracks = writeMotionTracks;
  recordFormatHooks.resolveTracks = resolveMotionReferences;
}
