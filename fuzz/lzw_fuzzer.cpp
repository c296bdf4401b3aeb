// The LZW decoder on untrusted bytes, and the encoder and decoder as a pair on the same bytes.
// A code stream may expand a thousandfold; each input's output is capped at 1 MB, which a 4 KB
// input (lzw_fuzzer.options) reaches only with a long run of growing strings, so most inputs
// decode whole and the target runs at thousands of inputs a second.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "drawfile/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  lzwUnpack(data, size, std::size_t{1} << 20);
  ByteVector plain(data, data + size);
  ByteVector packed = lzwPack(plain);
  if (lzwUnpack(packed.data(), packed.size()) != plain) std::abort();
  return 0;
}
