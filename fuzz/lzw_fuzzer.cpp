// The LZW decoder on untrusted bytes (output bounded: a code stream may expand a thousandfold),
// and the encoder and decoder as a pair on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "drawfile/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  lzwUnpack(data, size, std::size_t{1} << 22);
  ByteVector plain(data, data + size);
  ByteVector packed = lzwPack(plain);
  if (lzwUnpack(packed.data(), packed.size()) != plain) std::abort();
  return 0;
}
