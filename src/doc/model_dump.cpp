/*
 * Writes a model as JSON or as a short indented outline, to a string or to an open file. writeDump
 * puts the load result and the texture lists first, then the patterns and the optional evaluated
 * frame, and last the tree, which WriteDumpNode descends record by record, calling the field
 * function of each record's class. writeOutline does the same walk in plain text with only class,
 * name, identifier and child count. Both forms accept a null model, and with a file both hand
 * their text over in pieces, so a big model is not held in memory as one string.
 */
#include "doc/model_dump.h"

#include <zlib.h>

#include <cstdio>

#include "doc/dump_classes.h"
#include "model/camera.h"
#include "model/light.h"
#include "model/mesh3.h"
#include "model/patterns.h"
#include "model/saved_view.h"
#include "model/tree.h"
#include "model/vport.h"
#include "model/wire.h"
#include "runtime/json_writer.h"

namespace {
void writeDashes(JsonWriter& json, const double* dashes, int32_t count) {
  json.key("dashes");
  json.beginArray(true);
  // A null array gives [] whatever the count says.
  for (int32_t i = 0; dashes != nullptr && i < count; ++i) json.value(dashes[i]);
  json.endArray();
}

// loadImage at the model's current frame; the pixels' CRC-32 as zlib computes it.
void writeDecoded(JsonWriter& json, const MATRPATT* material) {
  MATRPATT* m = const_cast<MATRPATT*>(material);  // decoding fills the pixels, nothing else
  // Zero means success. Otherwise only "result" is written, since the size and the pixels are then
  // not to be relied on.
  int r = loadImage(m);
  json.key("decoded");
  json.beginObject();
  json.field("result", r);
  if (r == 0) {
    json.field("width", m->width);
    json.field("height", m->height);
    // Widened before multiplying, so that the product of width, height and 3 bytes a pixel is not
    // computed in int: 40000 x 40000 pixels are 4,800,000,000 bytes.
    const std::size_t bytes = static_cast<std::size_t>(m->width) * m->height * 3;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < bytes;) {
      // zlib takes the length as a uInt, so large images go in steps of at most 2^30 bytes, each
      // continuing the checksum of the last. 4,800,000,000 bytes take four full steps and one of
      // 505,032,704.
      const uInt n = static_cast<uInt>(bytes - at < (1u << 30) ? bytes - at : (1u << 30));
      crc = crc32(crc, m->pixels + at, n);
      at += n;
    }
    // Eight hexadecimal digits and the terminating zero; a CRC-32 never needs more.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", crc);
    json.field("crc32", hex);
  }
  json.endObject();
}

// Class and name are common to all patterns; the rest depends on the class. A pattern of none of
// the tested classes has just these two.
void writePattern(JsonWriter& json, const PATT* p, const DumpOptions& options) {
  json.beginObject();
  json.field("class", p->cls->name);
  json.field("name", p->name);
  if (isA(p, &LINEPATT_class)) {
    const LINEPATT* l = static_cast<const LINEPATT*>(p);
    writeDashes(json, l->dashes, l->dashCount);
  } else if (isA(p, &HATCHPATT_class)) {
    const HATCHPATT* h = static_cast<const HATCHPATT*>(p);
    json.key("lines");
    json.beginArray();
    for (int32_t i = 0; h->lines != nullptr && i < h->lineCount; ++i) {
      const HatchLine& line = h->lines[i];
      json.beginObject();
      json.field("angle", line.angle);
      json.field("x", line.originX);
      json.field("y", line.originY);
      json.field("dx", line.offsetAlong);
      json.field("dy", line.offsetAcross);
      writeDashes(json, line.dashes, line.dashCount);
      json.endObject();
    }
    json.endArray();
  } else if (isA(p, &FONTPATT_class)) {
    json.field("has_font", static_cast<const FONTPATT*>(p)->font != nullptr);
  } else if (isA(p, &MATRPATT_class)) {
    const MATRPATT* m = static_cast<const MATRPATT*>(p);
    json.field("width", m->width);
    json.field("height", m->height);
    // Tested inside the MATRPATT branch because these fields come in addition to width and height,
    // not instead of them.
    if (isA(p, &MATRPMMF_class)) {
      const MATRPMMF* f = static_cast<const MATRPMMF*>(p);
      json.field("image_kind", f->imageKind);
      json.field("file_name", f->fileName != nullptr ? f->fileName : "");
      json.field("byte_count", f->byteCount);
    }
    // Decoding is done only on request. The width and height above were written before it; the
    // ones inside "decoded" are read after loading.
    if (options.decode) writeDecoded(json, m);
  }
  json.endObject();
}

void writeEntityFields(JsonWriter& json, const object* e) {
  json.field("line_width", e->lineWidth);
  json.field("colour", e->colour);
  json.key("bbox");
  json.beginArray(true);
  // The lower corner first, then the upper one: [minX, minY, minZ, maxX, maxY, maxZ].
  for (float v : {e->minX, e->minY, e->minZ, e->maxX, e->maxY, e->maxZ}) json.value(v);
  json.endArray();
  DumpTracks(json, e);
}

// Walks the whole list, so the time grows with its length; an empty list gives 0.
int countList(DLIST* head) {
  int n = 0;
  for (DLIST* r : ListRange(head)) {
    (void)r;
    ++n;
  }
  return n;
}

// Text on its way to an optional file: past about 64 KB it goes there.
void spill(std::string& out, std::FILE* sink, bool all = false) {
  // Without a sink the text stays whole in `out`, which ModelDumpText relies on. `all` sends even
  // a short rest and is meant for the end.
  if (sink == nullptr || (!all && out.size() < 64 * 1024)) return;
  std::fwrite(out.data(), 1, out.size(), sink);
  out.clear();
}

void outline(std::string& out, std::FILE* sink, const DBOBJ* r, int depth) {
  // Done once for each record, so the buffer stays near 64 KB however large the tree is.
  spill(out, sink);
  char line[96];
  out.append(2 * static_cast<std::size_t>(depth), ' ');
  // Names are appended directly rather than through `line`, whose 96 bytes hold only the number
  // texts, so a long name is not cut off.
  out += r->cls->name;
  out += " \"";
  out += r->name;
  out += '"';
  std::snprintf(line, sizeof line, " id %u", r->identifier);
  out += line;
  if (isContainer(r)) {
    std::snprintf(line, sizeof line, ", %d children",
                  countList(static_cast<const CONTAINER*>(r)->children));
    out += line;
  }
  out += '\n';
  if (!isContainer(r)) return;
  // Each record is written before its children, two spaces deeper for each level. The recursion
  // goes as deep as the tree.
  for (DLIST* ch : ListRange(static_cast<const CONTAINER*>(r)->children)) {
    outline(out, sink, static_cast<const DBOBJ*>(ch), depth + 1);
  }
}
}  // namespace

// Writes one record and, through itself, everything below it. The record must not be null. The
// caller has to have written a key, or opened an array, for the object to go into.
void WriteDumpNode(JsonWriter& json, const DBOBJ* r) {
  json.beginObject();
  json.field("class", r->cls->name);
  json.field("name", r->name);
  json.field("second", r->second);
  json.field("third", r->third);
  json.field("id", r->identifier);
  // Only records derived from object have these members, so the test guards the cast. It stands
  // outside the chain below because an entity also gets the fields of its own class.
  if (isA(r, &object_class)) writeEntityFields(json, static_cast<const object*>(r));
  // Exactly one branch runs. Containers come first, so a record that is one shows its children and
  // no class fields; a class that no branch matches keeps the common fields.
  if (isContainer(r)) {
    json.key("children");
    json.beginArray();
    for (DLIST* ch : ListRange(static_cast<const CONTAINER*>(r)->children)) {
      WriteDumpNode(json, static_cast<const DBOBJ*>(ch));
    }
    json.endArray();
  } else if (isA(r, &MESH3_class)) {
    DumpMeshFields(json, static_cast<const MESH3*>(r));
  } else if (isA(r, &CAMERA_class)) {
    DumpCameraFields(json, static_cast<const CAMERA*>(r));
  } else if (isA(r, &LIGHT_class)) {
    DumpLightFields(json, static_cast<const LIGHT*>(r));
  } else if (isA(r, &VPORT_class)) {
    DumpViewportFields(json, static_cast<const VPORT*>(r));
  } else if (isA(r, &WIRE_class)) {
    DumpWireFields(json, static_cast<const WIRE*>(r));
  }
  json.endObject();
}

namespace {
void writeDump(JsonWriter& json, const MODEL* model, int32_t result, int32_t kind,
               const DumpOptions& options) {
  json.beginObject();
  json.field("result", result);
  json.field("kind", kind);
  // A null model gives 0 here, null for "ambient_light" and "tree", and an empty "patterns" array,
  // so these keys are present even after a failed load.
  json.field("animation_length", model != nullptr ? model->animationLength : 0);
  json.key("ambient_light");
  if (model != nullptr && model->hasAmbientLight != 0) {
    json.beginArray(true);
    for (float v : model->ambientLight) json.value(v);
    json.endArray();
  } else {
    json.null();
  }
  const std::vector<std::string>* missing = options.missingTextures;
  // For these three kinds the two texture lists below are written even when empty; for others only
  // when they hold something. A null list in the options leaves its key out in either case.
  // DumpEvaluated also takes the flag, to join meshes that came from one object.
  const bool imported = kind == 7 || kind == 8 || kind == 16;
  if (missing != nullptr && (imported || !missing->empty())) {
    json.key("missing_textures");
    json.beginArray(true);
    for (const std::string& name : *missing) json.value(name.c_str());
    json.endArray();
  }
  const std::vector<UnreadableTexture>* unreadable = options.unreadableTextures;
  if (unreadable != nullptr && (imported || !unreadable->empty())) {
    json.key("unreadable_textures");
    json.beginArray();
    for (const UnreadableTexture& u : *unreadable) {
      json.beginObject();
      json.field("name", u.name.c_str());
      json.field("reason", u.reason.c_str());
      json.endObject();
    }
    json.endArray();
  }
  json.key("patterns");
  json.beginArray();
  if (model != nullptr) {
    for (DLIST* p : ListRange(model->patterns)) {
      writePattern(json, static_cast<const PATT*>(p), options);
    }
  }
  json.endArray();
  // A negative frame leaves the section out. The cast is needed because DumpEvaluated takes a
  // model that is not const.
  if (options.frame >= 0) DumpEvaluated(json, const_cast<MODEL*>(model), options.frame, imported);
  // The saved views are only counted, not listed.
  json.field("saved_views", model != nullptr ? countList(model->savedViews) : 0);
  json.key("tree");
  if (model != nullptr) {
    WriteDumpNode(json, model);
  } else {
    json.null();
  }
  json.endObject();
}

// The outline, into `out` and on to `sink` when there is one.
void writeOutline(std::string& out, std::FILE* sink, const MODEL* model, int32_t result,
                  int32_t kind) {
  char line[160];
  std::snprintf(line, sizeof line, "result %d, kind %d, animation length %d\n", result, kind,
                model != nullptr ? model->animationLength : 0);
  out += line;
  if (model == nullptr) {
    out += "no model\n";
  } else {
    // All patterns share one line, so each is put behind a space and the line break comes with the
    // "saved views" text below.
    out += "patterns:";
    for (DLIST* p : ListRange(model->patterns)) {
      const PATT* pattern = static_cast<const PATT*>(p);
      out += ' ';
      out += pattern->cls->name;
      out += " \"";
      out += pattern->name;
      out += '"';
      spill(out, sink);
    }
    std::snprintf(line, sizeof line, "\nsaved views: %d\n", countList(model->savedViews));
    out += line;
    outline(out, sink, model, 0);
  }
  // Sends what is left below the 64 KB mark; without this the end of the outline would not reach
  // the file.
  spill(out, sink, true);
}
}  // namespace

std::string ModelDumpJson(const MODEL* model, int32_t result, int32_t kind,
                          const DumpOptions& options) {
  // A writer without a sink keeps all its text, so there is nothing to finish before it is
  // returned.
  JsonWriter json;
  writeDump(json, model, result, kind, options);
  return json.text();
}

std::string ModelDumpText(const MODEL* model, int32_t result, int32_t kind) {
  std::string out;
  writeOutline(out, nullptr, model, result, kind);
  return out;
}

bool WriteModelDump(std::FILE* out, bool asJson, const MODEL* model, int32_t result, int32_t kind,
                    const DumpOptions& options) {
  if (asJson) {
    JsonWriter json(out);
    writeDump(json, model, result, kind, options);
    // The writer's destructor is not relied on for the last piece: finish() writes it and reports
    // any failed write.
    return json.finish();
  }
  std::string text;
  writeOutline(text, out, model, result, kind);
  // spill() does not look at what fwrite returns. The stream's error flag stays set after a failed
  // write, so ferror finds an early failure here even when the last flush succeeds.
  return std::fflush(out) == 0 && !std::ferror(out);
}
