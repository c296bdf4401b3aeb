#include "runtime/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// Text is gathered in a fixed buffer of plain bytes and moved on when it fills: to the sink,
// or to the whole text when there is none. Appending through memcpy, not character by
// character through a string, keeps a dump of a million records quick in every build.
void JsonWriter::put(const char* text, std::size_t n) {
  if (used_ + n > kBufferSize) moveOn();
  if (n > kBufferSize) {
    if (sink_ == nullptr) {
      out_.append(text, n);
    } else if (std::fwrite(text, 1, n, sink_) != n) {
      sinkFailed_ = true;
    }
    return;
  }
  std::memcpy(buffer_.get() + used_, text, n);
  used_ += n;
}

void JsonWriter::moveOn() {
  if (used_ == 0) return;
  if (sink_ == nullptr) {
    out_.append(buffer_.get(), used_);
  } else if (std::fwrite(buffer_.get(), 1, used_, sink_) != used_) {
    sinkFailed_ = true;
  }
  used_ = 0;
}

const std::string& JsonWriter::text() {
  moveOn();
  return out_;
}

bool JsonWriter::finish() {
  moveOn();
  if (sink_ != nullptr && std::fflush(sink_) != 0) sinkFailed_ = true;
  return !sinkFailed_;
}

void JsonWriter::newline() {
  if (compact_) return;
  static const char kSpaces[] =
      "\n                                                                ";
  std::size_t n = 1 + 2 * levels_.size();
  if (n <= sizeof kSpaces - 1) return put(kSpaces, n);
  put("\n", 1);
  for (std::size_t i = 0; i < levels_.size(); ++i) put("  ", 2);
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count++ > 0) {
    if (level.inlineElements && !compact_) {
      put(", ", 2);
    } else {
      put(",", 1);
    }
  }
  if (!level.inlineElements) newline();
}

void JsonWriter::beginObject() {
  beforeValue();
  put("{", 1);
  levels_.push_back({false, false, 0});
}

void JsonWriter::endObject() {
  bool empty = levels_.back().count == 0;
  levels_.pop_back();
  if (!empty) newline();
  put("}", 1);
  if (levels_.empty() && !compact_) put("\n", 1);
}

void JsonWriter::beginArray(bool inlineElements) {
  beforeValue();
  put("[", 1);
  levels_.push_back({true, inlineElements, 0});
}

void JsonWriter::endArray() {
  Level level = levels_.back();
  levels_.pop_back();
  if (level.count > 0 && !level.inlineElements) newline();
  put("]", 1);
}

JsonWriter& JsonWriter::key(const char* name) {
  beforeValue();
  writeString(name);
  if (compact_) {
    put(":", 1);
  } else {
    put(": ", 2);
  }
  afterKey_ = true;
  return *this;
}

// Numbers through std::to_chars: the same text as printf's "%lld" and "%.*g" (the standard
// defines it so), several times faster, which a dump of a million records feels.
namespace {
// The end of the number's text written into buf.
char* numberText(char* buf, std::size_t size, int64_t v) {
  return std::to_chars(buf, buf + size, v).ptr;
}

char* numberText(char* buf, std::size_t size, double v, int precision) {
  return std::to_chars(buf, buf + size, v, std::chars_format::general, precision).ptr;
}
}  // namespace

void JsonWriter::value(int64_t v) {
  beforeValue();
  char buf[24];
  put(buf, static_cast<std::size_t>(numberText(buf, sizeof buf, v) - buf));
}

void JsonWriter::value(double v) {
  beforeValue();
  if (!std::isfinite(v)) {
    put("null", 4);
    return;
  }
  char buf[40];
  put(buf, static_cast<std::size_t>(numberText(buf, sizeof buf, v, 17) - buf));
}

void JsonWriter::value(float v) {
  beforeValue();
  if (!std::isfinite(v)) {
    put("null", 4);
    return;
  }
  char buf[40];
  put(buf, static_cast<std::size_t>(numberText(buf, sizeof buf, static_cast<double>(v), 9) - buf));
}

void JsonWriter::value(bool v) {
  beforeValue();
  if (v) {
    put("true", 4);
  } else {
    put("false", 5);
  }
}

void JsonWriter::null() {
  beforeValue();
  put("null", 4);
}

void JsonWriter::value(const char* text) {
  if (text == nullptr) return null();
  beforeValue();
  writeString(text);
}

namespace {
// Length of the valid UTF-8 sequence at p, or 0.
int utf8Length(const unsigned char* p) {
  int n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 0;
  if (p[0] >= 0xF5) n = 0;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  // No overlong forms, surrogates or code points above U+10FFFF.
  if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0) ||
      (p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] >= 0x90)) {
    return 0;
  }
  return n;
}
}  // namespace

void JsonWriter::writeString(const char* text) {
  put("\"", 1);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // A run of characters that need no escape goes in at once (most names are one such run).
    const unsigned char* run = p;
    while (*run >= 0x20 && *run < 0x80 && *run != '"' && *run != '\\') ++run;
    if (run != p) {
      put(reinterpret_cast<const char*>(p), static_cast<std::size_t>(run - p));
      p = run - 1;
      continue;
    }
    char buf[8];
    switch (*p) {
      case '"':
        put("\\\"", 2);
        break;
      case '\\':
        put("\\\\", 2);
        break;
      case '\n':
        put("\\n", 2);
        break;
      case '\r':
        put("\\r", 2);
        break;
      case '\t':
        put("\\t", 2);
        break;
      default:
        // Control characters and bytes of other code pages are both escaped, at either end.
        if (*p < 0x20) {  // NOLINT(bugprone-branch-clone)
          std::snprintf(buf, sizeof buf, "\\u%04x", *p);
          put(buf, 6);
        } else if (*p < 0x80) {
          put(reinterpret_cast<const char*>(p), 1);
        } else if (int n = utf8Length(p); n > 0) {
          put(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
          p += n - 1;
        } else {
          // A byte of another code page (names written on other systems): as Latin-1.
          std::snprintf(buf, sizeof buf, "\\u%04x", *p);
          put(buf, 6);
        }
    }
  }
  put("\"", 1);
}

void JsonWriter::vector3(const char* name, double x, double y, double z) {
  key(name);
  beginArray(true);
  value(x);
  value(y);
  value(z);
  endArray();
}
