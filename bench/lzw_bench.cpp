// LZW decoding of a 64 MB mixed stream (see mixedStream) in MB/s of decoded output, next to
// memcpy of the same 64 MB in the same run (the physical limit), with the ratio; and, for
// reference, decoding incompressible bytes (one code per byte, the slowest case) and encoding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "doc/scenora_doc.h"
#include "drawfile/drawing_writer.h"
#include "drawfile/lzw_coder.h"
#include "drawfile/memory_stream.h"
#include "model/tree.h"
#include "model/wire.h"

namespace {

// Decoded size of the mixed stream: 67,108,864 bytes, exactly 1024 of the 64 KB blocks built
// below, so the last block ends on this size.
constexpr std::size_t kBytes = std::size_t{64} << 20;

// 64 KB blocks of what compressed drawings hold, in random order: slices of a drawing body of
// many small records (40%), single-precision vertex coordinates of meshes (25%), names and text
// (20%), and incompressible bytes such as image data (15%).
ByteVector drawingBody() {
  // The core has to be up before the first record is made; main leaves that to this function,
  // which runs once, when mixedStream is first built.
  if (InitialiseCore() != 0) std::abort();
  MODEL* m = newObjectAs<MODEL>(&MODEL_class);
  // Relies on a new MODEL already holding a LAYER as its first child; the records below are hung
  // on it.
  LAYER* layer = static_cast<LAYER*>(static_cast<DBOBJ*>(m->children));
  char name[32];
  for (int i = 0; i < 60000; ++i) {
    // Names repeat every 1500 records, as string-heavy drawings do: i = 3 gives "wall part 3", i =
    // 4 gives "Object04", and i = 504 gives "Object04" again.
    std::snprintf(name, sizeof name, i % 3 ? "Object%02d" : "wall part %d", i % 500);
    DBOBJ* r = newNamedRecord(name, i % 2 ? &object_class : &WIRE_class);
    r->identifier = static_cast<uint32_t>(i);
    // The cast is applied to both classes made above, so WIRE must keep deriving from object.
    static_cast<object*>(r)->colour = static_cast<uint32_t>(i % 16);
    addChild(layer, r);
  }
  ByteVector body = writeRecordBytes([&](IOstream* s) { writeModelRecord(s, m); });
  deleteRecord(m);
  return body;
}

const ByteVector& mixedStream() {
  // Built on first use and then shared. The benchmarks fetch it before or after their timed loops,
  // so building it is never timed, and the fixed seed gives the same bytes on every run.
  static ByteVector data = [] {
    constexpr std::size_t kBlock = 64 << 10;
    ByteVector body = drawingBody();
    ByteVector out;
    out.reserve(kBytes);
    std::mt19937 rng(12345);
    const char* words[] = {"MESH3", "LAYER",  "default",     "CONTAINER", "Camera01",
                           "walls", "object", "texture.bmp", "Light01",   "SPOTLITE"};
    while (out.size() < kBytes) {
      // Twenty equal chances pick the block: 0-7 drawing body, 8-12 vertices, 13-16 words, 17-19
      // noise, which gives the 40, 25, 20 and 15 percent.
      unsigned kind = rng() % 20;
      std::size_t end = out.size() + kBlock;
      if (kind < 8) {
        // The body must be longer than one block: an equal length would divide by zero, and a
        // shorter one would wrap the unsigned difference.
        std::size_t from = rng() % (body.size() - kBlock);
        out.insert(out.end(), body.begin() + static_cast<long>(from),
                   body.begin() + static_cast<long>(from + kBlock));
      } else if (kind < 13) {
        int row = static_cast<int>(rng() % 1000);
        for (int k = 0; out.size() < end; ++k) {
          // A grid 200 vertices wide at 0.5 spacing, with a height that repeats in 13 steps. With
          // row = 10, k = 201 gives (0.5, 5.5, 0).
          float v[3] = {0.5f * static_cast<float>(k % 200),
                        0.5f * static_cast<float>(row + k / 200),
                        static_cast<float>((k * 7 + row) % 13) * 0.125f};
          const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
          out.insert(out.end(), p, p + sizeof v);
        }
      } else if (kind < 17) {
        while (out.size() < end) {
          const char* w = words[rng() % 10];
          out.insert(out.end(), w, w + std::strlen(w));
          out.push_back(' ');
        }
      } else {
        while (out.size() < end) out.push_back(static_cast<uint8_t>(rng()));
      }
      // Vertices and words can run past the block: 5462 vertices of 12 bytes make 65,544 bytes,
      // and the last 8 are cut here.
      out.resize(std::min(end, kBytes));
    }
    return out;
  }();
  return data;
}

const ByteVector& packedStream() {
  static ByteVector packed = lzwPack(mixedStream());
  return packed;
}

struct Source {
  const ByteVector* bytes;
  std::size_t at;
};

// Read callback for the decoder, with fread's parameters but returning the bytes copied. Since
// `at` never passes the end, the subtraction cannot wrap, and a used-up source returns 0.
std::size_t readSource(void* buffer, std::size_t size, std::size_t count, void* context) {
  Source* s = static_cast<Source*>(context);
  std::size_t n = std::min(size * count, s->bytes->size() - s->at);
  std::memcpy(buffer, s->bytes->data() + s->at, n);
  s->at += n;
  return n;
}

void lzwDecode(benchmark::State& state) {
  const ByteVector& packed = packedStream();
  ByteVector out(kBytes);
  for (auto _ : state) {
    // Reading advances the source, so each iteration needs a new one, and a new coder with it;
    // creating and freeing the coder are part of the time.
    Source source{&packed, 0};
    LzwCoder* coder = lzwCreate(readSource, &source, 9, 12, kLzwDecode, false, false);
    std::size_t n = lzwRead(coder, out.data(), out.size());
    lzwFree(coder);
    if (n != kBytes) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(out.data());
  }
  // Compares the last iteration's output in full, outside the timing.
  if (out != mixedStream()) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  // Packed size over decoded size: 0.25 means the stream shrank to a quarter.
  state.counters["ratio_packed"] = double(packed.size()) / double(kBytes);
}

const ByteVector& packedRandom() {
  static ByteVector packed = [] {
    std::mt19937 rng(7);
    // A quarter of the mixed stream, 16 MB; rates per byte stay comparable.
    ByteVector noise(kBytes / 4);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    return lzwPack(noise);
  }();
  return packed;
}

void lzwDecodeRandom(benchmark::State& state) {
  const ByteVector& packed = packedRandom();
  ByteVector out(kBytes / 4);
  for (auto _ : state) {
    Source source{&packed, 0};
    LzwCoder* coder = lzwCreate(readSource, &source, 9, 12, kLzwDecode, false, false);
    benchmark::DoNotOptimize(lzwRead(coder, out.data(), out.size()));
    lzwFree(coder);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void memcpySame(benchmark::State& state) {
  const ByteVector& in = mixedStream();
  ByteVector out(kBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), kBytes);
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied bytes as read, so the copy cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void lzwEncode(benchmark::State& state) {
  const ByteVector& in = mixedStream();
  for (auto _ : state) benchmark::DoNotOptimize(lzwPack(in).size());
  // Counts the bytes going in, not the packed bytes coming out.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// MinTime becomes part of the reported name, "lzwDecode/min_time:2.000", which main looks up;
// change both together, here and for memcpySame.
BENCHMARK(lzwDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(memcpySame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(lzwDecodeRandom)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(lzwEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual table, then decoding next to memcpy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
  }
  // Bytes per second by full benchmark name; a later run of the same name replaces the earlier
  // one.
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a command-line filter has no entry, so the lookup yields 0 and the
  // summary below is skipped.
  double decode = reporter.rates["lzwDecode/min_time:2.000"];
  double copy = reporter.rates["memcpySame/min_time:2.000"];
  if (decode > 0 && copy > 0) {
    std::printf(
        "\nLZW decoding: %.1f MB/s of decoded output; memcpy of the same bytes: %.1f MB/s; "
        "ratio %.3f (compressed to %.1f%%)\n",
        decode / 1e6, copy / 1e6, decode / copy,
        100.0 * double(packedStream().size()) / double(kBytes));
  }
  return 0;
}
