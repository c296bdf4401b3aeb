/*
 * Turns result codes into texts and names by searching a table and then its chain of fallbacks. A
 * positive code that none of them lists counts as a C library error number if a table in the chain
 * has systemErrors set; other unlisted codes become "unknown result".
 */
#include "runtime/result_table.h"

#include <cctype>
#include <cstring>

namespace {
bool anySystemErrors(const ResultTable& table) {
  for (const ResultTable* t = &table; t != nullptr; t = t->fallback) {
    if (t->systemErrors) return true;
  }
  return false;
}

bool isSystemError(const ResultTable& table, int32_t code) {
  return code > 0 && findResult(table, code) == nullptr && anySystemErrors(table);
}
}  // namespace

// The nearest table wins, so an entry hides one with the same code further down the chain.
const ResultEntry* findResult(const ResultTable& table, int32_t code) {
  for (const ResultTable* t = &table; t != nullptr; t = t->fallback) {
    for (const ResultEntry& e : t->entries) {
      if (e.code == code) return &e;
    }
  }
  return nullptr;
}

std::string resultText(const ResultTable& table, int32_t code) {
  if (const ResultEntry* e = findResult(table, code)) return e->text;
  if (!isSystemError(table, code)) return "unknown result";
  char buffer[256];
  // The GNU strerror_r, which may return a static text instead of filling the buffer.
  std::string text = strerror_r(code, buffer, sizeof buffer);
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string resultName(const ResultTable& table, int32_t code) {
  if (const ResultEntry* e = findResult(table, code)) return e->name;
  if (isSystemError(table, code)) return "errno " + std::to_string(code);
  return "unknown result " + std::to_string(code);
}

// An unlisted ENOENT with system errors on gives "no such file or directory (2)".
std::string describeResult(const ResultTable& table, int32_t code) {
  return resultText(table, code) + " (" + std::to_string(code) + ")";
}
