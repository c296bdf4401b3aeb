// Result codes as words. Every operation that can fail returns an int, 0 for success; each
// subsystem keeps its codes in an enum and, right below it, one table that gives every code
// its name and a short text in the style of the C library's error messages ("out of memory",
// "record runs past its end"). `resultText` turns a code into that text for the command line,
// the window's error boxes and test messages.
//
// Adding a table (a subsystem that returns codes of its own):
//   enum ImageCode : int32_t { kImageOk = 0, kImageBadHeader = 30, ... };
//   inline constexpr ResultEntry kImageResultEntries[] = {
//       SCENORA_RESULT_ENTRY(kImageOk, "success"),
//       SCENORA_RESULT_ENTRY(kImageBadHeader, "bad image header"),
//   };
//   inline constexpr ResultTable kImageResults{"image reader", kImageResultEntries,
//                                              &kModelResults};
// - Put the table in the same header as the enum, so that a new code and its text are added
//   together; list every code of the enum once (the runtime's tests check that numbers and
//   names are not repeated and that no text is empty: add the table to their list).
// - `fallback` names the table of the codes that the subsystem passes through unchanged from
//   the layers below (a reader passes on the record streams' and the runtime's codes); a code
//   is looked up in the table first, then along its fallbacks, so a subsystem may give a
//   shared number its own meaning.
// - `systemErrors`: positive codes that no table of the chain lists are C library error
//   numbers (errno), as the file-opening calls pass them on; their text is the C library's.
// - Texts start in lower case and carry no final full stop: callers put them after a file name
//   ("scenora: /etc: is a directory (21)").
//
// Every function here is safe on any code, listed or not.
#pragma once
#include <cstdint>
#include <span>
#include <string>

struct ResultEntry {
  const char* name;  // the enum constant's name, "kLoadBadData"
  int32_t code;
  const char* text;  // "bad data"
};

struct ResultTable {
  const char* subsystem;  // "drawing loader"
  std::span<const ResultEntry> entries;
  const ResultTable* fallback = nullptr;
  bool systemErrors = false;
};

// One entry of a table, named after the enum constant it describes.
#define SCENORA_RESULT_ENTRY(constant, text) \
  ResultEntry { #constant, static_cast < int32_t>(constant), text }

// The entry of `code` in the table or its fallbacks; null when none lists it.
const ResultEntry* findResult(const ResultTable& table, int32_t code);
// The code in words: the entry's text, the C library's message (lower case) for a system
// error, or "unknown result".
std::string resultText(const ResultTable& table, int32_t code);
// The constant's name ("kLoadBadData", "errno 21"), for test messages; "unknown result 5"
// when no table lists it.
std::string resultName(const ResultTable& table, int32_t code);
// "bad data (13)": the text and the number, as the command line prints a failure.
std::string describeResult(const ResultTable& table, int32_t code);

// The runtime's and the drawing model's codes.
enum ModelResult : int {
  kOk = 0,
  kWrongClass = 6,
  kOutOfMemory = 8,
  // Invalid argument, bad data, duplicate name or not found.
  kInvalid = 13,
  // An ellipse or elliptical arc whose curve step gives fewer than two segments: it is drawn
  // as nothing, which is not a failure of memory or of the data around it.
  kTooCoarse = -30,
};

inline constexpr ResultEntry kModelResultEntries[] = {
    SCENORA_RESULT_ENTRY(kOk, "success"),
    SCENORA_RESULT_ENTRY(kWrongClass, "argument of the wrong class"),
    SCENORA_RESULT_ENTRY(kOutOfMemory, "out of memory"),
    SCENORA_RESULT_ENTRY(kInvalid, "invalid argument or data"),
    SCENORA_RESULT_ENTRY(kTooCoarse, "curve step too coarse to draw"),
};
inline constexpr ResultTable kModelResults{"runtime", kModelResultEntries};

// C library error numbers alone (a file that cannot be opened).
inline constexpr ResultTable kSystemResults{"system", {}, nullptr, true};
