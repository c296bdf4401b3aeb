/*
 * Decides under which tags an object and its name are stored, and gives the drawing classes their
 * write and read methods. The tag functions look only at an object's class, plus the kind for an
 * XPLINE, while recordFormatHooks is shared state through which one record family reaches the
 * formats of another. installRecordFormats has to run before drawings are read or written, because
 * it sets the class records and calls the family installers. The stream functions reach the
 * version and target model kept in an IOrec.
 */
#include "drawfile/record_formats.h"

#include <initializer_list>

#include "drawfile/camera_records.h"
#include "drawfile/container_records.h"
#include "drawfile/curve_records.h"
#include "drawfile/legacy_reader.h"
#include "drawfile/mesh_records.h"
#include "drawfile/object_records.h"
#include "drawfile/pattern_records.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/tree.h"
#include "model/vport.h"
#include "model/wire.h"

RecordFormatHooks recordFormatHooks = {};

int32_t recordTypeCode(const RTC* r) {
  const ClassRecord* c = r->cls;
  // XPLINE's code is its kind (0, 1, 2); an XPLINE of another kind has none.
  if (c == &XPLINE_class) {
    int32_t kind = static_cast<const XPLINE*>(static_cast<const DBOBJ*>(r))->kind;
    return kind >= kXplinePolyline && kind <= kXplineFilled ? kind : kNoTypeCode;
  }
  if (c == &TEXT2_class) return kCodeText;
  if (c == &MESH3_class) return kCodeMesh;
  if (c == &HATCH_class) return kCodeHatch;
  if (c == &ELARC_class) return kCodeArc;
  if (c == &LINEPATT_class || c == &HATCHPATT_class || c == &FONTPATT_class ||
      c == &MATRPATT_class) {
    return kCodePattern;
  }
  if (c == &VPORT_class) return kCodeViewport;
  if (c == &LIGHT_class || c == &SPOTLITE_class) return kCodeLight;
  if (c == &CAMERA_class) return kCodeCamera;
  if (c == &CONTAINER_class) return kCodeContainer;
  if (c == &LAYER_class) return kCodeLayer;
  if (c == &MODEL_class) return kCodeModel;
  return kNoTypeCode;
}

// isA also accepts derived classes, unlike the exact comparisons in recordTypeCode, so a pattern
// class without a type code still has its name under 1024.
uint32_t nameTagOf(const RTC* r) {
  return isA(r, &LAYER_class) || isA(r, &PATT_class) ? kTagModel : kTagName;
}

namespace {
void setMethods(ClassRecord& cls, WriteFn write, ReadFn read) {
  cls.write = write;
  cls.read = read;
}

// Typed classes whose own format belongs to another record family keep the generic reader
// until that family installs its methods.
void setGenericWhereEmpty(ClassRecord& cls) {
  // Only empty slots are filled, so running the installation again leaves methods that a family
  // has already stored in place.
  if (cls.write == nullptr) cls.write = typedRecordWrite;
  if (cls.read == nullptr) cls.read = typedRecordRead;
}
}  // namespace

// The base methods are stored unconditionally and the generic ones come next as a fallback; the
// family installers run last so that their own methods can replace the fallback.
void installRecordFormats() {
  setMethods(DBOBJ_class, dbobjWrite, dbobjRead);
  setMethods(object_class, objectWrite, objectRead);
  setMethods(CONTAINER_class, containerWrite, containerRead);
  setMethods(LAYER_class, containerWrite, containerRead);
  setMethods(MODEL_class, containerWrite, containerRead);
  for (ClassRecord* cls : {&VPORT_class, &MESH3_class, &CAMERA_class, &LIGHT_class, &SPOTLITE_class,
                           &XPLINE_class, &TEXT2_class, &HATCH_class, &ELARC_class, &LINEPATT_class,
                           &HATCHPATT_class, &FONTPATT_class, &MATRPATT_class}) {
    setGenericWhereEmpty(*cls);
  }
  // Record families add their install calls here, after the base formats.
  installMeshRecordFormats();
  installCameraRecordFormats();
  installCurveRecordFormats();
  installPatternRecordFormats();
  installLegacyFormat();
}

int32_t streamVersion(IOstream* s) {
  return isA(s, &IOrec_class) ? static_cast<IOrec*>(s)->version : -1;
}

// A stream that is not an IOrec has no version field: the call does nothing, and streamVersion
// answers -1 for it.
void setStreamVersion(IOstream* s, int32_t version) {
  if (isA(s, &IOrec_class)) static_cast<IOrec*>(s)->version = version;
}

MODEL* streamTarget(IOstream* s) {
  return isA(s, &IOrec_class) ? static_cast<IOrec*>(s)->target : nullptr;
}
