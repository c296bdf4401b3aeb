// The text tokenizer of the NFF and 3D Studio ASCII readers.
//
// It pulls bytes from its source in blocks of 4096 into a 5120-byte buffer and splits them into
// identifiers, decimal numbers (integers and floats), hexadecimal integers and quoted strings.
// Blanks and the punctuation ";:,=()[]{}" separate tokens alike, so "X:1.5,Y:-2" reads as X, 1.5,
// Y, -2. Tokens are not copied: the byte behind a token is saved and replaced by a zero, so
// `text` reads as a zero-ended string until the next token is fetched. A single token longer than
// 1024 bytes may be cut at a buffer boundary.
//
// Failure: errors and the end of the input are not returned. Every call that fetches or checks a
// token may throw TokenFailure carrying one of the TokenCode values (kTokenEnd at the end of the
// input, wherever the parse is). The reader catches it around its whole parse, releases what it
// owns and turns the code into its result. Nothing else is thrown.
//
// Input is untrusted: any byte sequence gives tokens or a TokenFailure; the tokenizer never
// reads or writes outside its buffer, whatever the block sizes the source delivers, the position
// of the data end or the length of a run of blanks.
//
// Ownership: the caller owns the source; the tokenizer (one rtAlloc block, buffer included) is
// released with FreeTokenizer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/result_table.h"

enum TokenType : int32_t {
  kTokenFloat = 0,  // a decimal number with a fraction or an exponent
  kTokenInteger = 1,
  kTokenHex = 2,
  kTokenIdentifier = 3,
  kTokenString = 4,
};

// The codes a parse unwinds with.
enum TokenCode : int32_t {
  kTokenEnd = 1,
  kTokenBadCharacter = 3,  // an unexpected character or token
  kTokenOutOfMemory = 4,   // raised by the readers
  kTokenIntegerExpected = 16,
  kTokenNumberExpected = 17,
  kTokenBadHeader = 18,  // NFF: a header other than the accepted ones, or a version above 2.0
  kTokenIdentifierExpected = 19,
};

// The readers turn these into their results (import_result.h); the table names them in test
// messages.
inline constexpr ResultEntry kTokenResultEntries[] = {
    SCENORA_RESULT_ENTRY(kTokenEnd, "end of the input"),
    SCENORA_RESULT_ENTRY(kTokenBadCharacter, "unexpected character or token"),
    SCENORA_RESULT_ENTRY(kTokenOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kTokenIntegerExpected, "integer expected"),
    SCENORA_RESULT_ENTRY(kTokenNumberExpected, "number expected"),
    SCENORA_RESULT_ENTRY(kTokenBadHeader, "header or version not accepted"),
    SCENORA_RESULT_ENTRY(kTokenIdentifierExpected, "identifier expected"),
};
inline constexpr ResultTable kTokenResults{"text tokenizer", kTokenResultEntries};

struct TokenFailure {
  int32_t code;
};

// Delivers at most `count` bytes into `destination`; the number delivered, 0 or less at the end.
using TokenReadFn = int32_t (*)(void* source, char* destination, int32_t count);

// The two sources the readers use: a stdio FILE* (the file stays open), and bytes in memory.
int32_t ReadTokenFile(void* file, char* destination, int32_t count);
// The bytes from the file's position to its end; -1 when that cannot be known (a pipe).
int64_t TokenFileSize(std::FILE* file);
struct TokenMemory {
  const char* data;
  std::size_t size;
  std::size_t offset;  // bytes delivered so far
};
int32_t ReadTokenMemory(void* memory, char* destination, int32_t count);

constexpr int32_t kTokenBufferBytes = 5120;
constexpr int32_t kTokenBlockBytes = 4096;
// A token that starts before the refill limit has at least this many bytes behind its start.
constexpr int32_t kTokenLookahead = 1024;

struct Tokenizer {
  int32_t type;        // TokenType of the current token
  int32_t intValue;    // kTokenInteger and kTokenHex
  int32_t digitCount;  // kTokenHex: number of digits read
  float floatValue;    // kTokenFloat
  char* text;          // the current token, zero-ended inside the buffer

  char* pos;         // next byte to scan
  char* limit;       // refill when pos reaches it
  char* dataEnd;     // one past the last byte held; a line end and a zero follow it
  char savedByte;    // the byte that the token's terminating zero replaced...
  char* savedPlace;  // ...and where it was

  TokenReadFn read;
  void* source;
  int32_t lastRead;   // result of the last read; 1 before the first
  int64_t bytesRead;  // delivered by the source so far

  // Nonzero when the current token is the first of its line: a line end (or the start of the
  // input) lies between it and the previous token.
  int32_t lineStart;
  // Set by a reader whose files carry comments: "//" up to the line end then separates like a
  // blank. Otherwise "/" is an unexpected character.
  int32_t lineComments;
  // Set by a reader whose files mark comments with "#": from it up to the line end separates
  // like a blank. Otherwise "#" is an unexpected character.
  int32_t hashComments;
  // Set by a reader whose numbers may begin with their decimal point (".8"); otherwise such a
  // point is an unexpected character.
  int32_t pointNumbers;
  int32_t inComment;  // a comment runs on behind the data held

  char buffer[kTokenBufferBytes + 2];
};

// A tokenizer with an empty buffer, or null when out of memory.
Tokenizer* NewTokenizer(TokenReadFn read, void* source);
void FreeTokenizer(Tokenizer* tokenizer);

// Fetches the next token and returns its type. Throws kTokenEnd or kTokenBadCharacter.
int32_t NextToken(Tokenizer* tokenizer);

// Cuts the current token's text at its first blank or line end and throws `code`.
[[noreturn]] void FailToken(Tokenizer* tokenizer, int32_t code);

// True when the current token is the identifier `word` (bytes compared exactly); the next token
// is then fetched. A token that is not an identifier gives false when `optional`, otherwise
// throws kTokenIdentifierExpected. Another identifier gives false and stays current.
bool ExpectKeyword(Tokenizer* tokenizer, const char* word, bool optional);
// The value of the current decimal integer token, then the next token (kTokenIntegerExpected
// for any other type).
int32_t ReadInteger(Tokenizer* tokenizer);
// The value of the current float or decimal integer token, then the next token
// (kTokenNumberExpected for any other type).
float ReadNumber(Tokenizer* tokenizer);

// The bytes from the start of the current token to the end of an input of `inputSize` bytes;
// a count read from the file is checked against it before anything is allocated.
int64_t TokenBytesLeft(const Tokenizer* tokenizer, int64_t inputSize);

// True when the current token is the identifier `word`.
bool IsKeyword(const Tokenizer* tokenizer, const char* word);

// The tokenizer's shared tables, built once per process; exposed for tests.
// Class of a byte: 64 control (10 is the line end), 4 blank, 20 separator, 32 quote, 2 digit,
// 8 sign, 1 letter, 0 anything else.
uint8_t TokenCharClass(uint8_t byte);
// 10^k in single precision for k = -38 .. 38, built from the factors 10, 10^2, 10^4 ... 10^32.
float TokenPowerOfTen(int32_t k);
