/*
 * Loads a drawing into the caller's model from a path or from memory, both through one routine. It
 * opens the stream and reads header and body under a trap that turns failures into a result code.
 * The version decides whether the body is decompressed and whether the hooked legacy reader or the
 * record reader takes it.
 */
#include "drawfile/drawing_loader.h"

#include "drawfile/lzw_stream.h"
#include "drawfile/record_formats.h"
#include "model/tree.h"

namespace {
// Header and body; runs inside the loader's trap. The stream may be replaced by its
// compressed form.
void readDrawing(IOrec** slot, MODEL* model) {
  IOrec* s = *slot;
  if (getU32(s) != kDrawingIdentifier) failStream(s, kLoadBadData);
  uint32_t version = getU32(s);
  if (version > static_cast<uint32_t>(kDrawingVersion)) failStream(s, kLoadBadData);
  // Versions 107 to 111 carry no flag word; 112 does, and its flag overrides this, so 112 with
  // flag 0 is read plain.
  bool compressed = version >= 107;
  if (version == static_cast<uint32_t>(kDrawingVersion)) {
    uint32_t flag = getU32(s);
    if (flag > 1) failStream(s, kLoadBadData);
    compressed = flag == 1;
  }
  s->version = static_cast<int32_t>(version);
  if (compressed) {
    switchToLzw(slot);
    // Reloaded because the slot may now hold another stream, and version and target must be set on
    // that one.
    s = *slot;
  }
  s->target = model;
  if (s->version < kDrawingVersion) {
    if (recordFormatHooks.readLegacyBody == nullptr) failStream(s, kLoadBadData);
    recordFormatHooks.readLegacyBody(s, model);
    return;
  }
  RecordFrame frame;
  openRecord(s, &frame);
  if (frame.tag != kTagModel) failStream(s, kLoadNotModelRecord);
  requireEnd(s);  // a drawing cut short ends early, whatever it holds
  int r = readObjectBody(s, model);
  if (r != 0) failStream(s, r);
  closeRecord(s);
  if (recordFormatHooks.resolveTracks != nullptr)
    model->animationLength = recordFormatHooks.resolveTracks(model);
}

template <class Open>
int32_t load(MODEL* model, Open&& open) {
  installRecordFormats();
  IOrecStd* std = newStdStream();
  if (std == nullptr) return kLoadOutOfMemory;
  IOrec* s = std;
  int32_t code = runTrapped([&] {
    open(s);
    readDrawing(&s, model);
  });
  // Since readDrawing got the address of s, this deletes whichever stream the slot ended with,
  // also after a failure.
  deleteObject(s);
  return code;
}
}  // namespace

int32_t loadDrawing(const char* path, MODEL* model) {
  if (model == nullptr || path == nullptr || path[0] == '\0') return kLoadOk;
  return load(model, [&](IOrec* s) { openRecFile(s, path, kStreamReading); });
}

int32_t loadDrawingFromMemory(const void* data, std::size_t size, MODEL* model) {
  if (model == nullptr) return kLoadOk;
  return load(model, [&](IOrec* s) { openRecMemory(s, data, size); });
}
