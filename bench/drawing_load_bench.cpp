// Loading a version-112 drawing of about 100 MB of many small records, plain and compressed, in
// MB/s of file read (and, for the compressed file, of the decoded body). The drawing is written
// by the record writers: one layer of groups (plain containers) of small named objects and
// curves, about 60 bytes a record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_loader.h"
#include "drawfile/drawing_writer.h"
#include "model/tree.h"
#include "model/wire.h"

namespace {

constexpr std::size_t kTargetBytes = 100u << 20;

ByteVector manySmallRecords() {
  if (InitialiseCore() != 0) std::abort();
  // One group (a plain container of 100 small named objects and curves), written once by the
  // writers and repeated in one layer up to the size.
  CONTAINER* group = static_cast<CONTAINER*>(newNamedRecord("group", &CONTAINER_class));
  char name[32];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "part %d", i);
    object* o = static_cast<object*>(newNamedRecord(name, i % 2 ? &object_class : &WIRE_class));
    o->identifier = static_cast<uint32_t>(i);
    o->colour = static_cast<uint32_t>(i % 16);
    o->lineWidth = 0.25f;
    addChild(group, o);
  }
  ByteVector groupBytes = writeRecordBytes([&](IOstream* s) { writeObject(s, group, 16); });
  deleteRecord(group);
  ByteVector body = writeRecordBytes([&](IOstream* s) {
    putRecord(s, 1024, [&] {
      putClassNameRecord(s, "MODEL");
      putStringRecord(s, 119, "many small records");
      putRecord(s, 17, [&] {
        putClassNameRecord(s, "LAYER");
        putStringRecord(s, 1024, "walls");
        for (std::size_t written = 0; written < kTargetBytes; written += groupBytes.size()) {
          putBytes(s, groupBytes.data(), static_cast<uint32_t>(groupBytes.size()));
        }
      });
    });
  });
  return body;
}

const ByteVector& body() {
  static ByteVector b = manySmallRecords();
  return b;
}

void loadDrawingBench(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  ByteVector file = drawingFileBytes(body(), compressed);
  std::string path =
      std::string(SCENORA_BENCH_DIR "/load_bench") + (compressed ? "_lzw" : "") + ".kdf";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
    state.SkipWithError("writing the drawing failed");
    return;
  }
  std::fclose(f);
  for (auto _ : state) {
    MODEL* model = newObjectAs<MODEL>(&MODEL_class);
    if (loadDrawing(path.c_str(), model) != 0) state.SkipWithError("loading failed");
    state.PauseTiming();
    deleteRecord(model);
    state.ResumeTiming();
  }
  state.counters["file_MB"] = double(file.size()) / 1e6;
  state.counters["file_MB/s"] =
      benchmark::Counter(double(file.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["body_MB/s"] = benchmark::Counter(double(body().size()) / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
  std::remove(path.c_str());
}

BENCHMARK(loadDrawingBench)
    ->ArgName("compressed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
