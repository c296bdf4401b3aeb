// The text tokenizer on untrusted bytes. The first byte chooses whether "//" starts a comment and
// how many bytes the source hands out a read, so that the data end falls at every place of the
// buffer; the rest is tokenized to its end, with the readers' checks applied to every token.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "import/tokenizer.h"

namespace {

struct ChunkedSource {
  TokenMemory memory;
  int32_t chunk;
};

int32_t readChunked(void* s, char* destination, int32_t count) {
  auto* c = static_cast<ChunkedSource*>(s);
  return ReadTokenMemory(&c->memory, destination, c->chunk < count ? c->chunk : count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int32_t chunks[] = {4096, 1, 7, 1000, 4095, 5120};
  ChunkedSource source{{reinterpret_cast<const char*>(data) + 1, size - 1, 0}, chunks[data[0] % 6]};
  Tokenizer* t = NewTokenizer(readChunked, &source);
  if (t == nullptr) return 0;
  t->lineComments = data[0] >= 128;
  try {
    NextToken(t);
    for (int i = 0;; ++i) {
      // Every check leaves the tokenizer consistent whether it matches or not.
      switch (i % 4) {
        case 0:
          if (!ExpectKeyword(t, "Vertex", true)) NextToken(t);
          break;
        case 1:
          if (t->type == kTokenInteger)
            ReadInteger(t);
          else
            NextToken(t);
          break;
        case 2:
          if (t->type <= kTokenInteger)
            ReadNumber(t);
          else
            NextToken(t);
          break;
        default:
          NextToken(t);
      }
    }
  } catch (const TokenFailure&) {
  }
  FreeTokenizer(t);
  return 0;
}
