/*
 * Builds a drawing file in memory, body first and header around it, and touches the disk only when
 * the body was written without a failure.
 */
#include "drawfile/drawing_writer.h"

#include "drawfile/drawing_loader.h"
#include "drawfile/record_formats.h"
#include "model/tree.h"
#include "runtime/output_file.h"

void writeModelRecord(IOstream* s, MODEL* model) {
  installRecordFormats();
  writeObject(s, model, kTagModel);
}

ByteVector drawingFileBytes(const ByteVector& plainBody, bool compressed, uint32_t version) {
  ByteVector out;
  auto word = [&](uint32_t v) {
    // Lowest byte first: 112 becomes the bytes 112, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  word(kDrawingIdentifier);
  word(version);
  if (version == static_cast<uint32_t>(kDrawingVersion)) word(compressed ? 1 : 0);
  // The compressed argument counts only for version 112; for others the version decides, matching
  // the loader's rule.
  bool pack = version == static_cast<uint32_t>(kDrawingVersion) ? compressed : version >= 107;
  ByteVector body = pack ? lzwPack(plainBody) : plainBody;
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

ByteVector writeDrawingBytes(MODEL* model, bool compressed, int32_t* code) {
  ByteVector body = writeRecordBytes([&](IOstream* s) { writeModelRecord(s, model); }, code);
  // The header is added even after a failure, so callers must check the code before using the
  // bytes.
  return drawingFileBytes(body, compressed);
}

int32_t writeDrawingFile(const char* path, MODEL* model, bool compressed) {
  int32_t code = 0;
  ByteVector bytes = writeDrawingBytes(model, compressed, &code);
  return code != 0 ? code : writeFileBytes(path, bytes);
}

int32_t writeFileBytes(const char* path, const ByteVector& bytes) {
  return replaceFileContents(path, bytes.data(), bytes.size());
}
