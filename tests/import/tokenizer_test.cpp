#include "import/tokenizer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/memory.h"

namespace {

struct Token {
  int32_t type;
  std::string text;
  double value;  // integer, hexadecimal or float value; 0 for identifiers and strings
  int32_t digits = -1;
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{" << t.type << " '" << t.text << "' " << t.value << " " << t.digits << "}";
}

Token id(const char* text) { return {kTokenIdentifier, text, 0}; }
Token str(const char* text) { return {kTokenString, text, 0}; }
Token integer(const char* text, int32_t v) { return {kTokenInteger, text, double(v)}; }
Token real(const char* text, float v) { return {kTokenFloat, text, double(v)}; }
Token hex(const char* text, int32_t v, int32_t digits) {
  return {kTokenHex, text, double(v), digits};
}

// A source that hands out its bytes in reads of at most `chunk` bytes (0: as many as asked).
struct ChunkedSource {
  TokenMemory memory;
  int32_t chunk;
};

int32_t readChunked(void* s, char* destination, int32_t count) {
  auto* c = static_cast<ChunkedSource*>(s);
  return ReadTokenMemory(&c->memory, destination,
                         c->chunk > 0 && c->chunk < count ? c->chunk : count);
}

struct Scan {
  std::vector<Token> tokens;
  int32_t code;  // the code that ended the scan (1 at the end of the input)
};

Scan scan(const std::string& input, int32_t chunk = 0) {
  ChunkedSource source{{input.data(), input.size(), 0}, chunk};
  Tokenizer* t = NewTokenizer(readChunked, &source);
  EXPECT_NE(t, nullptr);
  Scan result{{}, 0};
  try {
    for (;;) {
      Token token{NextToken(t), t->text, 0};
      if (t->type == kTokenInteger) token.value = t->intValue;
      if (t->type == kTokenHex) {
        token.value = t->intValue;
        token.digits = t->digitCount;
      }
      if (t->type == kTokenFloat) token.value = t->floatValue;
      result.tokens.push_back(token);
    }
  } catch (const TokenFailure& f) {
    result.code = f.code;
  }
  FreeTokenizer(t);
  return result;
}

TEST(TokenizerTest, SplitsTheInputIntoTypedTokens) {
  struct Case {
    const char* input;
    std::vector<Token> tokens;
    int32_t code;
  } cases[] = {
      {"X:1.5,Y:-2", {id("X"), real("1.5", 1.5f), id("Y"), integer("-2", -2)}, 1},
      {"a;b=c(d)[e]{f}", {id("a"), id("b"), id("c"), id("d"), id("e"), id("f")}, 1},
      {"a\r\nb\n\n\t c\x1a", {id("a"), id("b"), id("c")}, 1},
      // A minus before letters belongs to an identifier; before a blank it is an error.
      {"-x Tri-mesh _S_label.tga", {id("-x"), id("Tri-mesh"), id("_S_label.tga")}, 1},
      {"- 5", {}, 3},
      {"+x", {}, 3},
      {"+5 -.5", {integer("+5", 5), real("-.5", -0.5f)}, 1},
      {".5", {}, 3},
      {"0x1F 0xfff 0X0a 0x",
       {hex("0x1F", 31, 2), hex("0xfff", 4095, 3), hex("0X0a", 10, 2), hex("0x", 0, 0)},
       1},
      // Higher hexadecimal digits are lost, but every digit is counted.
      {"0x123456789", {hex("0x123456789", 0x23456789, 9)}, 1},
      {"12abc", {integer("12", 12), id("abc")}, 1},
      // Digits beyond the 32-bit mantissa rule are passed over in an integer...
      {"123456789012", {integer("123456789012", 1234567890)}, 1},
      // ...but a float keeps the value of the whole text.
      {"123456789012.0", {real("123456789012.0", 123456789012.0f)}, 1},
      {"1e39 -1e39 1e-39", {real("1e39", FLT_MAX), real("-1e39", -FLT_MAX), real("1e-39", 0)}, 1},
      {"4e38 -9.99e38 3.4028236e38",
       {real("4e38", FLT_MAX), real("-9.99e38", -FLT_MAX), real("3.4028236e38", FLT_MAX)},
       1},
      {"1e", {}, 3},
      {"1e+x", {}, 3},
      {"1e2147483648", {}, 3},
      {"1.2.3", {real("1.2", 1.2f)}, 3},
      {"\"Material one\" x", {str("Material one"), id("x")}, 1},
      {"\"\" \"a;b\"", {str(""), str("a;b")}, 1},
      // An unterminated string ends with its line.
      {"\"open string\r\nnext", {str("open string"), id("next")}, 1},
      {"\"to the end", {str("to the end")}, 1},
      {"a # b", {id("a")}, 3},
      {"#", {}, 3},
      {"a\001b", {id("a\001b")}, 1},
      {"\001", {}, 3},
      {"", {}, 1},
      {"  \r\n  ", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Scan s = scan(c.input);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.code, c.code);
  }
}

// Every decimal text gives the float nearest to its value (taken from the C library's
// correctly rounded conversion), saturated beyond the float range and flushed to zero where the
// leading digit lies below 10^-38.
TEST(TokenizerTest, DecimalNumbersReadToTheNearestFloat) {
  std::vector<std::string> texts = {"1.05",
                                    "10.0625",
                                    "0.1",
                                    "0.000123",
                                    "3.14159265358979",
                                    "100000000000000000000000.0",
                                    "16777217.0",
                                    "1e-38",
                                    "1.17549435e-38",
                                    "0.0000000000000000000000000000000000000123",
                                    "3.4028234e38",
                                    "-7.000000000000000000000001",
                                    "8388608.5",
                                    "2.5e-7"};
  std::mt19937 rng(12);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int intDigits = int(rng() % 12);
    const int fracDigits = int(rng() % 12);
    for (int d = 0; d < intDigits; ++d) text += char('0' + rng() % 10);
    if (text.empty()) text = "0";
    text += '.';
    for (int d = 0; d < fracDigits; ++d) text += char('0' + rng() % 10);
    if (rng() % 2) text += "e" + std::to_string(int(rng() % 70) - 35);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Scan s = scan(text);
    ASSERT_EQ(s.tokens.size(), 1u);
    ASSERT_EQ(s.tokens[0].type, kTokenFloat);
    float expected = std::strtof(text.c_str(), nullptr);
    if (expected > FLT_MAX) expected = FLT_MAX;
    if (expected != 0 && std::fabs(expected) < 1e-38f && std::strtod(text.c_str(), nullptr) < 1e-38)
      expected = 0;
    EXPECT_EQ(float(s.tokens[0].value), expected);
  }
}

// Random token streams with runs of blanks of any length, files that end in blanks without a
// final line end, and sources that deliver any number of bytes a read: the tokens are the same
// whatever the position of the data end.
TEST(TokenizerTest, BufferRefillKeepsTokensWholeForAnyDataEndAndRunOfBlanks) {
  const char* words[] = {"Vertex", "X", "-1.5", "0x0ff", "\"a name\"", "12", "Tri-mesh", "Page"};
  std::mt19937 rng(5120);
  for (int round = 0; round < 300; ++round) {
    std::string input;
    std::vector<std::string> expected;
    const int count = 1 + int(rng() % 400);
    for (int i = 0; i < count; ++i) {
      const int blanks = rng() % 8 == 0 ? 1 + int(rng() % 3000) : 1 + int(rng() % 3);
      input.append(std::size_t(blanks), rng() % 2 ? ' ' : '\t');
      if (rng() % 10 == 0) input += rng() % 2 ? "\n" : "\r\n";
      const char* w = words[rng() % 8];
      input += w;
      expected.push_back(w[0] == '"' ? std::string(w + 1, std::strlen(w) - 2) : w);
    }
    input.append(rng() % 1500, ' ');
    const int32_t chunks[] = {0, 1, 3, 1000, 4095};
    const int32_t chunk = chunks[rng() % 5];
    SCOPED_TRACE(testing::Message() << "round " << round << " chunk " << chunk);
    Scan s = scan(input, chunk);
    EXPECT_EQ(s.code, kTokenEnd);
    std::vector<std::string> texts;
    for (const Token& t : s.tokens) texts.push_back(t.text);
    ASSERT_EQ(texts, expected);
  }
}

TEST(TokenizerTest, ATokenAcrossTheFirstBlockIsReadWhole) {
  // Reads of 4096 bytes: the identifier starts just before the refill limit and ends well
  // beyond the first block.
  for (int at : {4000, 4095, 4096, 5119, 5120, 5121, 9000}) {
    SCOPED_TRACE(at);
    std::string input(std::size_t(at), ' ');
    input += "Vertex_list_with_a_long_name 1.25";
    Scan s = scan(input, 4096);
    ASSERT_EQ(s.tokens.size(), 2u);
    EXPECT_EQ(s.tokens[0].text, "Vertex_list_with_a_long_name");
    EXPECT_EQ(s.tokens[1].value, 1.25);
  }
}

// For readers whose files carry "//" comments: comments separate like blanks, even across a
// refill, and every token knows whether it starts a line.
TEST(TokenizerTest, LineCommentsAndLineStarts) {
  const std::string input =
      "a b\r\n c // note ; x \"y\n//\n" + std::string(6000, '/') + "\n  d\t// to the end";
  for (int32_t chunk : {0, 1, 1000}) {
    SCOPED_TRACE(chunk);
    ChunkedSource source{{input.data(), input.size(), 0}, chunk};
    Tokenizer* t = NewTokenizer(readChunked, &source);
    ASSERT_NE(t, nullptr);
    t->lineComments = 1;
    std::vector<std::pair<std::string, int32_t>> tokens;
    try {
      for (;;) {
        NextToken(t);
        tokens.emplace_back(t->text, t->lineStart);
      }
    } catch (const TokenFailure& f) {
      EXPECT_EQ(f.code, kTokenEnd);
    }
    FreeTokenizer(t);
    EXPECT_EQ(tokens, (std::vector<std::pair<std::string, int32_t>>{
                          {"a", 1}, {"b", 0}, {"c", 1}, {"d", 1}}));
  }
  // Without the option a slash is an unexpected character.
  EXPECT_EQ(scan("a // b").code, kTokenBadCharacter);
}

// "#" comments and numbers that begin with their point, for the readers that ask for them; a
// point before anything but a digit stays an unexpected character.
TEST(TokenizerTest, HashCommentsAndPointNumbersWhenAskedFor) {
  struct Case {
    std::string input;
    std::vector<std::string> texts;
    int32_t code;
  } cases[] = {
      {"f .8 -.5 # a note 12\n# whole line\ns#x 1.", {"f", ".8", "-.5", "s#x", "1."}, kTokenEnd},
      {"a #" + std::string(6000, '#') + "\nb", {"a", "b"}, kTokenEnd},
      {"a . b", {"a"}, kTokenBadCharacter},
      {"a .x", {"a"}, kTokenBadCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    for (int32_t chunk : {0, 1}) {
      ChunkedSource source{{c.input.data(), c.input.size(), 0}, chunk};
      Tokenizer* t = NewTokenizer(readChunked, &source);
      ASSERT_NE(t, nullptr);
      t->hashComments = 1;
      t->pointNumbers = 1;
      std::vector<std::string> texts;
      int32_t code = 0;
      try {
        for (;;) {
          NextToken(t);
          texts.emplace_back(t->text);
          if (texts.back() == ".8") {
            EXPECT_FLOAT_EQ(t->floatValue, 0.8f);
          }
          if (texts.back() == "-.5") {
            EXPECT_FLOAT_EQ(t->floatValue, -0.5f);
          }
        }
      } catch (const TokenFailure& f) {
        code = f.code;
      }
      FreeTokenizer(t);
      EXPECT_EQ(texts, c.texts);
      EXPECT_EQ(code, c.code);
    }
  }
  // Without the options both are unexpected characters.
  EXPECT_EQ(scan("a # b").code, kTokenBadCharacter);
  EXPECT_EQ(scan(".8").code, kTokenBadCharacter);
}

TEST(TokenizerTest, BytesLeftCountFromTheCurrentTokenToTheEndOfTheInput) {
  std::string input = "count 12 " + std::string(9000, 'x');
  for (int32_t chunk : {0, 5}) {
    ChunkedSource source{{input.data(), input.size(), 0}, chunk};
    Tokenizer* t = NewTokenizer(readChunked, &source);
    NextToken(t);
    EXPECT_EQ(TokenBytesLeft(t, int64_t(input.size())), int64_t(input.size()));
    NextToken(t);
    EXPECT_EQ(TokenBytesLeft(t, int64_t(input.size())), int64_t(input.size()) - 6);
    FreeTokenizer(t);
  }
}

TEST(TokenizerTest, ReadersCallsCheckTheTypeOfTheCurrentToken) {
  const std::string input = "Vertex 7 2.5 8 list \"a b\"";
  TokenMemory memory{input.data(), input.size(), 0};
  Tokenizer* t = NewTokenizer(ReadTokenMemory, &memory);
  ASSERT_NE(t, nullptr);
  auto code = [&](auto&& call) {
    try {
      call();
    } catch (const TokenFailure& f) {
      return f.code;
    }
    return 0;
  };
  NextToken(t);
  EXPECT_FALSE(ExpectKeyword(t, "vertex", false));  // case matters; stays
  EXPECT_TRUE(ExpectKeyword(t, "Vertex", false));
  EXPECT_FALSE(ExpectKeyword(t, "list", true));  // an integer, optional
  EXPECT_EQ(code([&] { ExpectKeyword(t, "list", false); }), kTokenIdentifierExpected);
  EXPECT_EQ(ReadInteger(t), 7);
  EXPECT_EQ(code([&] { ReadInteger(t); }), kTokenIntegerExpected);
  EXPECT_EQ(ReadNumber(t), 2.5f);
  EXPECT_EQ(ReadNumber(t), 8.0f);
  EXPECT_EQ(code([&] { ReadNumber(t); }), kTokenNumberExpected);
  EXPECT_TRUE(ExpectKeyword(t, "list", false));
  EXPECT_EQ(t->type, kTokenString);
  EXPECT_EQ(code([&] { FailToken(t, kTokenBadHeader); }), kTokenBadHeader);
  EXPECT_STREQ(t->text, "a");  // cut at its first blank
  // The end of the input unwinds with 1, however often it is asked for.
  EXPECT_EQ(code([&] { NextToken(t); }), kTokenEnd);
  EXPECT_EQ(code([&] { NextToken(t); }), kTokenEnd);
  FreeTokenizer(t);
}

TEST(TokenizerTest, PowerTableHoldsExactPowersUpToTenToTheTenAndStaysFinite) {
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(double(TokenPowerOfTen(k)), std::pow(10.0, k)) << k;
  EXPECT_NEAR(TokenPowerOfTen(38) / 1e38f, 1.0f, 1e-6f);
  EXPECT_LE(TokenPowerOfTen(38), FLT_MAX);
  EXPECT_EQ(TokenPowerOfTen(-3), 1.0f / TokenPowerOfTen(3));
}

TEST(TokenizerTest, OutOfMemoryGivesNoTokenizer) {
  rtFailAllocation(1);
  EXPECT_EQ(NewTokenizer(ReadTokenMemory, nullptr), nullptr);
  rtFailAllocation(0);
}

}  // namespace
