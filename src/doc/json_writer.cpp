/*
 * Builds JSON text piece by piece and works out commas, line breaks and indents from a stack of
 * open objects and arrays. Values, keys and opening brackets pass through beforeValue, which
 * separates them from what came before; key() leaves a flag so that its value follows on the same
 * line. The caller must pair each begin with its end and write a key before each value in an
 * object. With a sink, the text moves to the file in pieces, and finish() must be called to write
 * the rest and learn whether the writing worked.
 */
#include "doc/json_writer.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

// Two spaces for each open level. The end methods pop their level first, so the closing bracket
// lines up with the line that opened it.
void JsonWriter::newline() {
  out_ += '\n';
  out_.append(2 * levels_.size(), ' ');
}

namespace {
constexpr std::size_t kSpillSize = 64 * 1024;
}

void JsonWriter::spill() {
  if (sink_ == nullptr || out_.empty()) return;
  // A short write is only remembered here and reported by finish(). The text is dropped even then,
  // so a full disk does not make the buffer grow.
  if (std::fwrite(out_.data(), 1, out_.size(), sink_) != out_.size()) sinkFailed_ = true;
  out_.clear();
}

bool JsonWriter::finish() {
  spill();
  if (sink_ != nullptr && std::fflush(sink_) != 0) sinkFailed_ = true;
  return !sinkFailed_;
}

void JsonWriter::beforeValue() {
  if (out_.size() >= kSpillSize) spill();
  // The key has already written the comma and counted the pair, so its value must do neither.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // The first element gets no comma. Later ones get ", " in an inline array, or "," and a new line
  // elsewhere: [1, 2] against one element a line.
  if (level.count++ > 0) out_ += level.inlineElements ? ", " : ",";
  if (!level.inlineElements) newline();
}

void JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  levels_.push_back({false, false, 0});
}

void JsonWriter::endObject() {
  // Read before the level is popped. An empty object closes on the same line, as {}.
  bool empty = levels_.back().count == 0;
  levels_.pop_back();
  if (!empty) newline();
  out_ += '}';
  // Closing the outermost object ends the text with a line break.
  if (levels_.empty()) out_ += '\n';
}

void JsonWriter::beginArray(bool inlineElements) {
  beforeValue();
  out_ += '[';
  levels_.push_back({true, inlineElements, 0});
}

void JsonWriter::endArray() {
  Level level = levels_.back();
  levels_.pop_back();
  if (level.count > 0 && !level.inlineElements) newline();
  out_ += ']';
}

JsonWriter& JsonWriter::key(const char* name) {
  beforeValue();
  writeString(name);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

void JsonWriter::value(int64_t v) {
  beforeValue();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  out_ += buf;
}

void JsonWriter::value(double v) {
  beforeValue();
  // JSON has no notation for NaN or infinity, so they become null.
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[40];
  // 17 significant digits bring a double back exactly when read; 0.1 is written as
  // 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out_ += buf;
}

void JsonWriter::value(float v) {
  beforeValue();
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[40];
  // Nine digits are enough to bring a float back exactly; with 17, digits that carry nothing would
  // be added.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  out_ += buf;
}

void JsonWriter::value(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::value(const char* text) {
  // Must come before beforeValue(), which null() calls itself; otherwise the element would be
  // counted twice and get an extra comma.
  if (text == nullptr) return null();
  beforeValue();
  writeString(text);
}

namespace {
// Length of the valid UTF-8 sequence at p, or 0.
int utf8Length(const unsigned char* p) {
  // The lead byte gives the length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. Bytes 0x80 to 0xC1
  // cannot start a sequence and give 0. From 0xF5 up this line yields 3, which the next one resets
  // to 0.
  int n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 0;
  if (p[0] >= 0xF5) n = 0;
  for (int i = 1; i < n; ++i) {
    // The terminating zero fails this test too, so a sequence cut off by the end of the text is
    // not read past it.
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
  out_ += '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    char buf[8];
    switch (*p) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (*p < 0x20) {
          std::snprintf(buf, sizeof buf, "\\u%04x", *p);
          out_ += buf;
        } else if (*p < 0x80) {
          out_ += static_cast<char>(*p);
        } else if (int n = utf8Length(p); n > 0) {
          out_.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
          // The loop's own ++p steps over the last byte.
          p += n - 1;
        } else {
          // A byte of another code page (names written on other systems): as Latin-1.
          std::snprintf(buf, sizeof buf, "\\u%04x", *p);
          out_ += buf;
        }
    }
  }
  out_ += '"';
}

void JsonWriter::vector3(const char* name, double x, double y, double z) {
  key(name);
  beginArray(true);
  value(x);
  value(y);
  value(z);
  endArray();
}
