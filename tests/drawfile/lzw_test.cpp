#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "drawfile/lzw_coder.h"
#include "drawfile/memory_stream.h"

namespace {

using Bytes = ByteVector;

// Packs codes least significant bit first, each in its own width.
class CodePacker {
 public:
  void put(int code, int width) {
    for (int i = 0; i < width; ++i, ++bits_) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((code >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1 << (bits_ % 8));
    }
  }
  const Bytes& bytes() const { return bytes_; }
  long bits() const { return bits_; }

 private:
  Bytes bytes_;
  long bits_ = 0;
};

// Bytes in which no pair of neighbours occurs twice (an order-2 de Bruijn sequence over 256
// symbols, built by always taking the largest unused successor): the encoder finds no string
// longer than one byte, so it writes one literal code per byte.
Bytes pairFree(std::size_t n) {
  std::vector<bool> used(65536);
  Bytes out{0};
  while (out.size() < n) {
    int last = out.back();
    int pick = -1;
    for (int b = 255; b >= 0; --b) {
      if (!used[last * 256 + b]) {
        pick = b;
        break;
      }
    }
    if (pick < 0) break;
    used[last * 256 + pick] = true;
    out.push_back(static_cast<uint8_t>(pick));
  }
  return out;
}

Bytes mixed(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    switch (rng() % 3) {
      case 0:  // a run
        out.insert(out.end(), rng() % 40 + 1, static_cast<uint8_t>(rng()));
        break;
      case 1:  // noise
        for (int i = rng() % 30; i > 0; --i) out.push_back(static_cast<uint8_t>(rng()));
        break;
      default:  // a repeat of earlier text
        if (out.size() > 64) {
          std::size_t from = rng() % (out.size() - 32);
          for (int i = 0; i < 32; ++i) out.push_back(out[from + i]);
        }
    }
  }
  out.resize(n);
  return out;
}

TEST(Lzw, EmptyStreamIsTheEndCodeAlone) {
  EXPECT_EQ(lzwPack(Bytes{}), (Bytes{0x01, 0x01}));
  Bytes empty = {0x01, 0x01};
  EXPECT_TRUE(lzwUnpack(empty.data(), empty.size()).empty());
}

TEST(Lzw, RoundTripsThroughManyTableResets) {
  const Bytes inputs[] = {Bytes{42}, Bytes(10000, 'a'), pairFree(20000), mixed(300000, 1),
                          mixed(100000, 2)};
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(in.size());
    Bytes packed = lzwPack(in);
    EXPECT_EQ(lzwUnpack(packed.data(), packed.size()), in);
  }
}

// The exact stream of n literal codes: a clear, then the codes in the width the decoder will
// be using (it grows when the next free code reaches 512, 1024 and 2048; a clear goes out after
// the code at which the next free code is 4095), then the end code. Built from those positions
// rather than by running a coder.
Bytes literalStream(const Bytes& in) {
  CodePacker p;
  p.put(256, 9);
  int next = 258;  // next free code as the decoder sees it before each code
  bool first = true;
  auto widthOf = [](int nextFree) {
    return nextFree >= 2048 ? 12 : nextFree >= 1024 ? 11 : nextFree >= 512 ? 10 : 9;
  };
  for (uint8_t b : in) {
    p.put(b, widthOf(next));
    if (!first) next = next < 4095 ? next + 1 : next;
    first = false;
    // The encoder would define entry `next` now; at 4095 it writes a clear instead.
    if (next == 4095) {
      p.put(256, 12);
      next = 258;
      first = true;
    }
  }
  p.put(257, widthOf(next));
  return p.bytes();
}

TEST(Lzw, WidthsSwitchAndTheTableClearsAtTheFixedCodes) {
  Bytes all = pairFree(12000);
  // Around each width switch, and across one and two clears.
  for (std::size_t n : {1u, 2u, 253u, 254u, 255u, 256u, 766u, 767u, 768u, 1790u, 1791u, 1792u,
                        3836u, 3837u, 3838u, 3839u, 4000u, 7677u, 11000u}) {
    SCOPED_TRACE(n);
    Bytes in(all.begin(), all.begin() + static_cast<long>(n));
    Bytes expected = literalStream(in);
    EXPECT_EQ(lzwPack(in), expected);
    EXPECT_EQ(lzwUnpack(expected.data(), expected.size()), in);
  }
}

TEST(Lzw, HandMadeCodeStreams) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> codes;  // code, width
    Bytes expected;
  } cases[] = {
      // 258 is the code being defined: "a" + "a"; then 259 = "aa" + "a".
      {"code equal to next", {{256, 9}, {'a', 9}, {258, 9}, {259, 9}, {257, 9}}, Bytes(6, 'a')},
      {"code equal to previous",
       {{256, 9}, {'a', 9}, {'b', 9}, {258, 9}, {258, 9}, {257, 9}},
       Bytes{'a', 'b', 'a', 'b', 'a', 'b'}},
      {"code above next ends the data",
       {{256, 9}, {'x', 9}, {300, 9}, {'y', 9}, {257, 9}},
       Bytes{'x'}},
      {"stream without end code ends at the input's end",
       {{256, 9}, {'p', 9}, {'q', 9}},
       Bytes{'p', 'q'}},
      {"clear inside the data",
       {{256, 9}, {'a', 9}, {'a', 9}, {256, 9}, {258, 9}, {'c', 9}, {257, 9}},
       Bytes{'a', 'a', 2, 'c'}},
      {"no leading clear", {{'m', 9}, {'n', 9}, {258, 9}, {257, 9}}, Bytes{'m', 'n', 'm', 'n'}},
      {"first code after a clear above 255 gives its low byte",
       {{256, 9}, {0x141, 9}, {257, 9}},
       Bytes{0x41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CodePacker p;
    for (auto [code, width] : c.codes) p.put(code, width);
    EXPECT_EQ(lzwUnpack(p.bytes().data(), p.bytes().size()), c.expected);
  }
}

TEST(Lzw, FullTableRedefinesTheLastEntry) {
  // A stream that never clears: 3837 literals define entries 258..4094; after that the decoder
  // keeps rewriting entry 4095 with (previous code, first byte of the current string).
  Bytes in = pairFree(3839);
  CodePacker p;
  p.put(256, 9);
  int next = 258;
  bool first = true;
  for (uint8_t b : in) {
    int width = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    p.put(b, width);
    if (!first && next < 4095) ++next;
    first = false;
  }
  // Now next is 4095: code 4095 is the code being defined, previous literal + its first byte.
  p.put(4095, 12);
  p.put(4095, 12);  // again: entry 4095 now is (4095, byte), its string one longer
  p.put(257, 12);
  Bytes expected = in;
  uint8_t last = in.back();
  expected.insert(expected.end(), {last, last});
  expected.insert(expected.end(), {last, last, last});
  EXPECT_EQ(lzwUnpack(p.bytes().data(), p.bytes().size()), expected);
}

TEST(Lzw, TruncatedStreamsEndEarlyWithoutFailing) {
  Bytes in = mixed(20000, 3);
  Bytes packed = lzwPack(in);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, packed.size() / 3,
                          packed.size() / 2, packed.size() - 2, packed.size() - 1}) {
    SCOPED_TRACE(cut);
    Bytes out = lzwUnpack(packed.data(), cut);
    ASSERT_LE(out.size(), in.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    if (cut < packed.size() - 2) {
      EXPECT_LT(out.size(), in.size());
    }
  }
}

// Decodes in pieces of `piece` bytes until the data ends.
Bytes decodeInPieces(const Bytes& packed, std::size_t piece, std::size_t limit) {
  struct Source {
    const Bytes* bytes;
    std::size_t at;
  } src{&packed, 0};
  auto read = [](void* buffer, std::size_t size, std::size_t count, void* context) -> std::size_t {
    Source* s = static_cast<Source*>(context);
    std::size_t n = std::min(size * count, s->bytes->size() - s->at);
    std::memcpy(buffer, s->bytes->data() + s->at, n);
    s->at += n;
    return n;
  };
  LzwCoder* c = lzwCreate(read, &src, 9, 12, kLzwDecode, false, false);
  Bytes out;
  EXPECT_NE(c, nullptr);
  if (c == nullptr) return out;
  std::vector<uint8_t> buf(piece);
  while (out.size() < limit) {
    std::size_t n = lzwRead(c, buf.data(), piece);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    if (n < piece) break;
  }
  lzwFree(c);
  return out;
}

TEST(Lzw, RequestsOfAnySizeSeeTheSameBytes) {
  Bytes in = mixed(50000, 4);
  Bytes packed = lzwPack(in);
  for (std::size_t piece : {1u, 3u, 1000u, 5000u, 70000u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(decodeInPieces(packed, piece, in.size() + 1), in);
  }
}

TEST(Lzw, OptionsAndParameters) {
  auto none = [](void*, std::size_t, std::size_t, void*) -> std::size_t { return 0; };
  EXPECT_EQ(lzwCreate(none, nullptr, 9, 13, kLzwDecode, false, false), nullptr);
  EXPECT_EQ(lzwCreate(none, nullptr, 9, 12, 2, false, false), nullptr);
  EXPECT_EQ(lzwCreate(none, nullptr, 10, 12, kLzwDecode, false, false), nullptr);
  LzwCoder* decoder = lzwCreate(none, nullptr, 9, 12, kLzwDecode, false, false);
  EXPECT_EQ(lzwWrite(decoder, 1, "x"), nullptr);
  lzwFree(decoder);
  // Other initial widths, early change and bit reversal round-trip through their own pairs.
  struct Sink {
    Bytes bytes;
    std::size_t at = 0;
  };
  Bytes in = mixed(30000, 5);
  for (int initial : {9, 5}) {
    for (bool early : {false, true}) {
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(testing::Message() << initial << early << reversed);
        Bytes symbols = in;
        if (initial < 9) {
          for (uint8_t& b : symbols) b = static_cast<uint8_t>(b % (1 << (initial - 1)));
        }
        Sink sink;
        auto put = [](void* buffer, std::size_t size, std::size_t count,
                      void* context) -> std::size_t {
          Sink* s = static_cast<Sink*>(context);
          const uint8_t* p = static_cast<const uint8_t*>(buffer);
          s->bytes.insert(s->bytes.end(), p, p + size * count);
          return size * count;
        };
        auto get = [](void* buffer, std::size_t size, std::size_t count,
                      void* context) -> std::size_t {
          Sink* s = static_cast<Sink*>(context);
          std::size_t n = std::min(size * count, s->bytes.size() - s->at);
          std::memcpy(buffer, s->bytes.data() + s->at, n);
          s->at += n;
          return n;
        };
        LzwCoder* e = lzwCreate(put, &sink, initial, 12, kLzwEncode, early, reversed);
        ASSERT_NE(e, nullptr);
        lzwWrite(e, symbols.size(), symbols.data());
        lzwFree(e);
        LzwCoder* d = lzwCreate(get, &sink, initial, 12, kLzwDecode, early, reversed);
        Bytes out(symbols.size() + 10);
        out.resize(lzwRead(d, out.data(), out.size()));
        lzwFree(d);
        EXPECT_EQ(out, symbols);
      }
    }
  }
}

TEST(Lzw, DamagedStreamsDecodeAlikeWhateverTheRequestSize) {
  // Small requests go through the string buffer, large ones straight to the caller; both must
  // agree on where damaged data ends, including streams that never clear a full table.
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Bytes garbage(2000 + rng() % 6000);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(rng() % (round % 2 ? 256 : 3));
    if (round % 4 == 0) garbage = lzwPack(mixed(20000, static_cast<unsigned>(round)));
    if (round % 8 == 0)
      garbage[garbage.size() / 2] ^= 0x5A;  // a flipped byte inside a valid stream
    Bytes big = decodeInPieces(garbage, 1 << 20, 1 << 22);
    EXPECT_EQ(decodeInPieces(garbage, 1, 1 << 22), big);
    EXPECT_EQ(decodeInPieces(garbage, 7, 1 << 22), big);
  }
}

}  // namespace
