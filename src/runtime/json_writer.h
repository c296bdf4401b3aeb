// A small JSON writer for the model dump and the scene exporter: objects, arrays, keys and scalar
// values, indented two spaces per level. Strings are escaped (control characters as \u00XX; bytes
// above 0x7F of valid UTF-8 are passed through; any other byte is written as the Latin-1 \u00XX).
// Non-finite numbers are written as null. Doubles are written with %.17g, floats with %.9g, so both
// read back to the same value.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class JsonWriter {
 public:
  // Without a sink the text is kept whole (text()); with one, it goes to the sink in pieces of
  // about 64 KB as it is made, so a dump of any size needs no more memory than one piece.
  explicit JsonWriter(std::FILE* sink = nullptr) : sink_(sink) {}
  // Compact: no line breaks, no indentation and no blanks between the tokens (files that
  // programs read, such as a glTF scene).
  void setCompact(bool compact) { compact_ = compact; }
  void beginObject();
  void endObject();
  // An inline array keeps its elements on one line (numbers, short lists).
  void beginArray(bool inlineElements = false);
  void endArray();
  JsonWriter& key(const char* name);

  void value(int64_t v);
  void value(uint32_t v) { value(static_cast<int64_t>(v)); }
  void value(int32_t v) { value(static_cast<int64_t>(v)); }
  void value(double v);
  void value(float v);
  void value(bool v);
  void value(const char* text);  // null writes null
  void null();

  // key(name) followed by value(v).
  template <class T>
  void field(const char* name, T v) {
    key(name);
    value(v);
  }
  // "name": [x, y, z] of three values.
  void vector3(const char* name, double x, double y, double z);

  // Without a sink: the whole text so far.
  const std::string& text();
  // With a sink: writes what is left and flushes; false when any write to the sink failed.
  bool finish();

 private:
  struct Level {
    bool array;
    bool inlineElements;
    int count;
  };
  void beforeValue();
  void newline();
  void writeString(const char* text);
  void put(const char* text, std::size_t n);
  void moveOn();
  static constexpr std::size_t kBufferSize = 64 * 1024;
  std::FILE* sink_;
  bool sinkFailed_ = false;
  std::unique_ptr<char[]> buffer_{new char[kBufferSize]};
  std::size_t used_ = 0;
  std::string out_;  // without a sink: the text moved on from the buffer
  std::vector<Level> levels_;
  bool afterKey_ = false;
  bool compact_ = false;
};
