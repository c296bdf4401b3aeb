#include "import/tokenizer.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "runtime/memory.h"

namespace {

enum CharClass : uint8_t {
  kClassOther = 0,
  kClassLetter = 1,
  kClassDigit = 2,
  kClassBlank = 4,
  kClassSign = 8,
  kClassSeparator = 20,
  kClassQuote = 32,
  kClassControl = 64,
};

constexpr std::array<uint8_t, 256> makeClassTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 32; ++c) t[c] = kClassControl;
  for (int c : {8, 9, 13, 26, 32}) t[c] = kClassBlank;
  for (char c : std::string_view(";:,=()[]{}")) t[static_cast<uint8_t>(c)] = kClassSeparator;
  t['"'] = kClassQuote;
  for (int c = '0'; c <= '9'; ++c) t[c] = kClassDigit;
  t['+'] = t['-'] = kClassSign;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = kClassLetter;
  t['_'] = t['$'] = t['@'] = kClassLetter;
  return t;
}

constexpr std::array<uint8_t, 256> kClass = makeClassTable();

constexpr int32_t kMaxPower = 38;

// 10^k for k = 0..38 as the single-precision product of the binary factors 10^(2^i), and 10^-k
// as 1 / 10^k rounded to single precision. 10^0 .. 10^10 are exact.
struct PowerTable {
  float positive[kMaxPower + 1];
  float negative[kMaxPower + 1];
};

constexpr PowerTable makePowerTable() {
  float factors[8] = {};
  int count = 0;
  for (float f = 10.0f;; f = f * f) {
    factors[count++] = f;
    if (double(f) * double(f) > double(std::numeric_limits<float>::max())) break;
  }
  PowerTable t{};
  for (int k = 0; k <= kMaxPower; ++k) {
    float p = 1.0f;
    for (int bit = 0; bit < count; ++bit) {
      if (k & (1 << bit)) p = p * factors[bit];
    }
    t.positive[k] = p;
    t.negative[k] = 1.0f / p;
  }
  return t;
}

constexpr PowerTable kPowers = makePowerTable();

// Significant digits that fit a 64-bit mantissa exactly.
constexpr int kMantissaDigits = 19;
// Digits are added to an exponent only while it is below this; one more digit is an error.
constexpr int64_t kDigitLimit = 214748364;
constexpr float kFloatMax = std::numeric_limits<float>::max();

inline uint8_t classOf(char c) { return kClass[static_cast<uint8_t>(c)]; }
inline bool isDigit(char c) { return classOf(c) == kClassDigit; }

[[noreturn]] void raise(int32_t code) { throw TokenFailure{code}; }

// Moves the unread bytes to the buffer start and reads behind them. False when no byte is left.
bool refill(Tokenizer* t) {
  char* const base = t->buffer;
  const std::ptrdiff_t unread = t->pos < t->dataEnd ? t->dataEnd - t->pos : 0;
  std::memmove(base, t->pos, static_cast<std::size_t>(unread));
  t->pos = base;
  t->dataEnd = base + unread;
  while (t->lastRead > 0) {
    const int32_t space = kTokenBufferBytes - static_cast<int32_t>(t->dataEnd - base);
    const int32_t chunk = space / kTokenBlockBytes * kTokenBlockBytes;
    if (chunk < kTokenBlockBytes) break;
    const int32_t n = t->read(t->source, t->dataEnd, chunk);
    t->lastRead = n;
    if (n <= 0) break;
    t->dataEnd += n < chunk ? n : chunk;
    t->bytesRead += n < chunk ? n : chunk;
  }
  const std::ptrdiff_t held = t->dataEnd - base;
  // The sentinels: every scan stops at the line end, and the zero is the byte a token ending at
  // the data end saves.
  t->dataEnd[0] = '\n';
  t->dataEnd[1] = 0;
  t->savedByte = 0;
  t->savedPlace = t->dataEnd + 1;
  if (held == 0) {
    t->limit = t->dataEnd;
    return false;
  }
  t->limit = held > kTokenLookahead ? t->dataEnd - kTokenLookahead : t->dataEnd;
  return true;
}

// Ends the current token at `end` (exclusive) and continues the scan at `next`.
int32_t finishToken(Tokenizer* t, char* start, char* end, char* next, int32_t type) {
  t->text = start;
  t->savedPlace = end;
  t->savedByte = *end;
  *end = 0;
  t->pos = next;
  t->type = type;
  return type;
}

char* scanHex(Tokenizer* t, char* p) {
  uint32_t value = 0;
  int32_t digits = 0;
  for (;; ++p, ++digits) {
    const char c = *p;
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = uint32_t(c - '0');
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      d = uint32_t((c | 0x20) - 'a' + 10);
    } else {
      break;
    }
    value = value * 16 + d;
  }
  t->intValue = static_cast<int32_t>(value);
  t->digitCount = digits;
  return p;
}

// The value of a decimal number whose significant digits are `mantissa` (exact when `exact`,
// else the first 19) times 10^exponent, `order` being the decimal order of the leading digit.
// `text` .. `end` is the unsigned number as written. The result is the float nearest to the
// written value; beyond the float range it saturates to the largest float.
float decimalValue(uint64_t mantissa, bool exact, int64_t exponent, int64_t order, const char* text,
                   const char* end, bool negative) {
  if (mantissa == 0) return 0.0f;
  float value;
  if (order > kMaxPower) {
    value = kFloatMax;
  } else if (order < -kMaxPower) {
    return 0.0f;
  } else if (exact && mantissa <= (1u << 24) && exponent >= -10 && exponent <= 10) {
    // Both operands are exact floats, so the one rounding of the product or quotient gives the
    // nearest float.
    const float m = static_cast<float>(mantissa);
    value = exponent >= 0 ? m * kPowers.positive[exponent] : m / kPowers.positive[-exponent];
  } else {
    value = kFloatMax;  // kept when the value is beyond the float range (the order is >= 0)
    std::from_chars(text, end, value, std::chars_format::general);
  }
  if (value > kFloatMax) value = kFloatMax;
  return negative ? -value : value;
}

// Reads the run of decimal digits at p into *value (value * 10^n + digits); the number of
// digits, stopping once more than `most` were read.
inline int digitRun(const char* p, uint64_t* value, int most) {
  uint64_t v = *value;
  int n = 0;
  for (uint32_t d; n <= most && (d = uint32_t(uint8_t(p[n]) - '0')) < 10; ++n) v = v * 10 + d;
  *value = v;
  return n;
}

// The common number: at most 19 digits with or without a point among them, and no exponent.
// Its token is that of the general scan (the same mantissa, exponent and rounding); any other
// form gives false, and the general scan reads it.
bool scanPlainDecimal(Tokenizer* t, char* start, char* digitsStart, bool negative, int32_t* type) {
  char* p = digitsStart;
  uint64_t mantissa = 0;
  const int whole = digitRun(p, &mantissa, kMantissaDigits);
  p += whole;
  if (*p != '.') {
    // An integer of at most 9 digits takes every digit under the 32-bit mantissa rule.
    if (whole == 0 || whole > 9 || (*p | 0x20) == 'e') return false;
    t->intValue = negative ? -static_cast<int32_t>(mantissa) : static_cast<int32_t>(mantissa);
    *type = finishToken(t, start, p, p, kTokenInteger);
    return true;
  }
  if (whole > kMantissaDigits) return false;
  ++p;
  const int fraction = digitRun(p, &mantissa, kMantissaDigits - whole);
  p += fraction;
  if (whole + fraction == 0 || whole + fraction > kMantissaDigits || (*p | 0x20) == 'e') {
    return false;
  }
  // Every digit is significant and exact, the exponent is minus the fraction's digits, and the
  // leading digit's order lies within the float range.
  t->floatValue = decimalValue(mantissa, true, -fraction, 0, digitsStart, p, negative);
  *type = finishToken(t, start, p, p, kTokenFloat);
  return true;
}

// Scans a decimal number at p (a digit, a sign that is not a minus before a letter, or a point
// before a digit).
int32_t scanDecimal(Tokenizer* t, char* start) {
  char* p = start;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  char* const digitsStart = p;
  if (int32_t type; scanPlainDecimal(t, start, digitsStart, negative, &type)) return type;

  // The integer part of the 32-bit mantissa rule: an integer token keeps only the digits taken
  // while the mantissa is below 214748364; later digits are passed over and lost.
  uint32_t intMantissa = 0;
  // The value of the number: up to 19 significant digits, the decimal exponent of the last one
  // and the order of the first.
  uint64_t mantissa = 0;
  int significant = 0;
  int64_t exponent = 0;
  bool exact = true;
  bool anyDigit = false;

  for (; *p == '0'; ++p) anyDigit = true;
  for (; isDigit(*p); ++p) {
    anyDigit = true;
    const uint32_t d = uint32_t(*p - '0');
    if (intMantissa < kDigitLimit) intMantissa = intMantissa * 10 + d;
    if (significant < kMantissaDigits) {
      mantissa = mantissa * 10 + d;
      ++significant;
    } else {
      ++exponent;
      exact = exact && d == 0;
    }
  }
  if (!anyDigit && *p != '.') raise(kTokenBadCharacter);
  if (*p != '.' && (*p | 0x20) != 'e') {
    t->intValue = negative ? -static_cast<int32_t>(intMantissa) : static_cast<int32_t>(intMantissa);
    return finishToken(t, start, p, p, kTokenInteger);
  }

  if (*p == '.') {
    ++p;
    if (significant == 0) {
      for (; *p == '0'; ++p) --exponent;
    }
    for (; isDigit(*p); ++p) {
      const uint32_t d = uint32_t(*p - '0');
      if (significant < kMantissaDigits) {
        mantissa = mantissa * 10 + d;
        ++significant;
        --exponent;
      } else {
        exact = exact && d == 0;
      }
    }
  }
  if ((*p | 0x20) == 'e') {
    ++p;
    bool negativeExponent = false;
    if (*p == '+' || *p == '-') negativeExponent = *p++ == '-';
    if (!isDigit(*p)) raise(kTokenBadCharacter);
    int64_t written = 0;
    for (; *p == '0'; ++p) {
    }
    for (; isDigit(*p); ++p) {
      if (written >= kDigitLimit) raise(kTokenBadCharacter);
      written = written * 10 + (*p - '0');
    }
    exponent += negativeExponent ? -written : written;
  }
  const int64_t order = exponent + significant - 1;
  t->floatValue = decimalValue(mantissa, exact, exponent, order, digitsStart, p, negative);
  return finishToken(t, start, p, p, kTokenFloat);
}

}  // namespace

int32_t ReadTokenFile(void* file, char* destination, int32_t count) {
  if (count <= 0) return 0;
  return static_cast<int32_t>(
      std::fread(destination, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(file)));
}

int64_t TokenFileSize(std::FILE* file) {
  struct stat status;
  if (file == nullptr || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  const long position = std::ftell(file);
  return position >= 0 && position <= status.st_size ? status.st_size - position : -1;
}

int32_t ReadTokenMemory(void* memory, char* destination, int32_t count) {
  auto* m = static_cast<TokenMemory*>(memory);
  const std::size_t left = m->size - m->offset;
  const std::size_t n = count <= 0 ? 0 : std::min(left, static_cast<std::size_t>(count));
  if (n > 0) std::memcpy(destination, m->data + m->offset, n);
  m->offset += n;
  return static_cast<int32_t>(n);
}

uint8_t TokenCharClass(uint8_t byte) { return kClass[byte]; }

float TokenPowerOfTen(int32_t k) {
  if (k < -kMaxPower || k > kMaxPower) return k < 0 ? 0.0f : kFloatMax;
  return k >= 0 ? kPowers.positive[k] : kPowers.negative[-k];
}

Tokenizer* NewTokenizer(TokenReadFn read, void* source) {
  void* memory = rtAlloc(sizeof(Tokenizer));
  if (memory == nullptr) return nullptr;
  Tokenizer* t = new (memory) Tokenizer{};
  t->read = read;
  t->source = source;
  t->lastRead = 1;
  t->pos = t->limit = t->dataEnd = t->buffer;
  t->buffer[0] = 0;
  t->text = t->buffer;  // the empty text until the first token
  t->savedPlace = t->buffer;
  t->savedByte = '\n';
  t->type = kTokenInteger;
  return t;
}

void FreeTokenizer(Tokenizer* tokenizer) { rtFree(tokenizer); }

int32_t NextToken(Tokenizer* t) {
  *t->savedPlace = t->savedByte;
  t->type = kTokenInteger;
  // The first token of the input starts a line; the scan below sets the flag for later ones.
  t->lineStart = t->bytesRead == 0;
  char c;
  // The common gap: spaces and line ends, then a word, number or sign well before the refill
  // limit. Anything else (tabs, comments, the limit) is left to the loop below, from the start
  // of the gap; a line end seen here is one the loop would see too.
  if (!t->inComment) {
    char* q = t->pos;
    for (;; ++q) {
      while (*q == ' ') ++q;
      if (*q != '\n' || q >= t->limit) break;  // the line end at the data end is no data
      t->lineStart = 1;
    }
    const uint8_t k = classOf(*q);
    if (q < t->limit && (k == kClassDigit || k == kClassLetter || k == kClassSign)) {
      c = *q;
      t->pos = q;
      goto scanned;
    }
  }
  for (;;) {
    if (t->pos >= t->limit && !refill(t)) {
      t->text = t->dataEnd + 1;  // the empty text
      raise(kTokenEnd);
    }
    // Blanks (and comments) are skipped up to the refill limit only, so that a token after a long
    // run of them still has the lookahead behind it.
    char* p = t->pos;
    if (t->inComment) {
      while (p < t->limit && *p != '\n') ++p;
      t->inComment = p >= t->limit;
    }
    while (p < t->limit && (classOf(*p) & kClassBlank)) ++p;
    t->pos = p;
    if (p >= t->limit) continue;
    c = *p;
    if (c == '/' && p[1] == '/' && t->lineComments) {
      t->pos = p + 2;
      t->inComment = 1;
      continue;
    }
    if (c == '#' && t->hashComments) {
      t->pos = p + 1;
      t->inComment = 1;
      continue;
    }
    if (c != '\n') break;
    t->pos = p + 1;
    t->lineStart = 1;
  }

scanned:
  char* const start = t->pos;
  switch (classOf(c)) {
    case kClassLetter:
    identifier : {
      char* p = start + 1;
      while (!(classOf(*p) & kClassBlank) && *p != '\n') ++p;
      return finishToken(t, start, p, p, kTokenIdentifier);
    }
    case kClassDigit:
      if ((start[1] | 0x20) == 'x') {
        char* end = scanHex(t, start + 2);
        return finishToken(t, start, end, end, kTokenHex);
      }
      return scanDecimal(t, start);
    case kClassSign:
      if (c == '-' && classOf(start[1]) == kClassLetter) goto identifier;
      return scanDecimal(t, start);
    case kClassQuote: {
      char* p = start + 1;
      while (*p != '"' && *p != '\n' && *p != '\r') ++p;
      // A closing quote is consumed; a line end stays to be read as the string's end of line.
      return finishToken(t, start + 1, p, *p == '"' ? p + 1 : p, kTokenString);
    }
    default:
      if (c == '.' && t->pointNumbers && isDigit(start[1])) return scanDecimal(t, start);
      t->text = t->dataEnd + 1;
      raise(kTokenBadCharacter);
  }
}

void FailToken(Tokenizer* t, int32_t code) {
  for (char* p = t->text; *p != 0; ++p) {
    if ((classOf(*p) & kClassBlank) || *p == '\n') {
      *p = 0;
      break;
    }
  }
  raise(code);
}

int64_t TokenBytesLeft(const Tokenizer* t, int64_t inputSize) {
  const int64_t held = t->text >= t->buffer && t->text < t->dataEnd ? t->dataEnd - t->text : 0;
  const int64_t unread = inputSize - t->bytesRead;
  return held + (unread > 0 ? unread : 0);
}

bool IsKeyword(const Tokenizer* t, const char* word) {
  return t->type == kTokenIdentifier && std::strcmp(t->text, word) == 0;
}

bool ExpectKeyword(Tokenizer* t, const char* word, bool optional) {
  if (t->type != kTokenIdentifier) {
    if (optional) return false;
    FailToken(t, kTokenIdentifierExpected);
  }
  if (std::strcmp(t->text, word) != 0) return false;
  NextToken(t);
  return true;
}

int32_t ReadInteger(Tokenizer* t) {
  if (t->type != kTokenInteger) FailToken(t, kTokenIntegerExpected);
  const int32_t value = t->intValue;
  NextToken(t);
  return value;
}

float ReadNumber(Tokenizer* t) {
  float value;
  if (t->type == kTokenFloat) {
    value = t->floatValue;
  } else if (t->type == kTokenInteger) {
    value = static_cast<float>(t->intValue);
  } else {
    FailToken(t, kTokenNumberExpected);
  }
  NextToken(t);
  return value;
}
