/*
 * Carries drawing bytes into a fresh model, directly or after writing a model out, and keeps the
 * result codes.
 */
#include "support/records.h"

#include <cstdlib>

#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"

RoundTrip loadBytes(const ByteVector& file) {
  RoundTrip trip;
  trip.file = file;
  trip.model = newModel();
  trip.loadCode = loadDrawingFromMemory(trip.file.data(), trip.file.size(), trip.model.get());
  return trip;
}

RoundTrip roundTrip(MODEL* model, bool compressed) {
  int32_t writeCode = 0;
  ByteVector file = writeDrawingBytes(model, compressed, &writeCode);
  RoundTrip trip = loadBytes(file);
  // loadBytes leaves writeCode at 0, so the writer's result must be stored after it.
  trip.writeCode = writeCode;
  return trip;
}
