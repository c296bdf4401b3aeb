/*
 * Gives the readers one way to read bytes, whether they come from an open file or from memory. A
 * source is set up by memorySource or fileSource, and each read is then cut to what remains
 * between position and size. For files, position runs alongside the stream's own offset, so reads
 * and seeks should go through these functions. When a file delivers less than was measured, the
 * size shrinks to what was read and later reads find nothing left.
 */
#include "image/image_source.h"

#include <cerrno>
#include <cstring>

#include "runtime/input_file.h"

ImageSource memorySource(const uint8_t* bytes, std::size_t size) {
  ImageSource s;
  s.bytes = bytes;
  // Null bytes get size 0, so no read reaches the pointer.
  s.size = bytes != nullptr ? size : 0;
  return s;
}

int fileSource(std::FILE* file, ImageSource* source) {
  *source = ImageSource{};
  // errno is cleared first so that a stale value is not returned as the cause; EIO stands in when
  // the library set none.
  errno = 0;
  long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return errno != 0 ? errno : EIO;
  long end = std::ftell(file);
  // The stream goes back to where it started, since the source begins there and not at the file's
  // first byte. With start 100 and end 350, base is 100 and size 250.
  if (end < start || std::fseek(file, start, SEEK_SET) != 0) return errno != 0 ? errno : EIO;
  source->file = file;
  source->base = start;
  source->size = static_cast<uint64_t>(end - start);
  return 0;
}

int openImageFile(const char* path, std::FILE** file) {
  int32_t error = 0;
  std::FILE* f = openInputFile(path, &error);
  if (f == nullptr) return error != 0 ? error : ENOENT;
  // The buffer has to be set before the first read or seek on the stream.
  std::setvbuf(f, nullptr, _IOFBF, 8192);
  *file = f;
  return 0;
}

std::size_t sourceRead(ImageSource* source, void* buffer, std::size_t n) {
  uint64_t left = sourceRemaining(source);
  // The cut comes before the copy, so a request past the end yields a short count and never reads
  // outside the bytes.
  if (n > left) n = static_cast<std::size_t>(left);
  if (n == 0) return 0;
  if (source->file == nullptr) {
    std::memcpy(buffer, source->bytes + source->position, n);
    source->position += n;
    return n;
  }
  std::size_t got = std::fread(buffer, 1, n, source->file);
  source->position += got;
  if (got < n) {
    // The file is shorter than it was when measured, or it failed.
    if (std::ferror(source->file) && source->error == 0) source->error = errno != 0 ? errno : EIO;
    // With the size lowered to the position, sourceRemaining gives 0 and the failed read is not
    // tried again. The first error number is kept.
    source->size = source->position;
  }
  return got;
}

bool sourceReadAll(ImageSource* source, void* buffer, std::size_t n) {
  return sourceRead(source, buffer, n) == n;
}

bool sourceSeek(ImageSource* source, uint64_t position) {
  if (position > source->size) position = source->size;
  // No fseek is made when the source already stands at the position. The target is relative to the
  // source, so base is added to get the file offset.
  if (source->file != nullptr && position != source->position) {
    if (std::fseek(source->file, source->base + static_cast<long>(position), SEEK_SET) != 0) {
      if (source->error == 0) source->error = errno != 0 ? errno : EIO;
      return false;
    }
  }
  source->position = position;
  return true;
}

const uint8_t* sourceSpan(ImageSource* source, std::size_t n, uint8_t* scratch) {
  if (sourceRemaining(source) < n) {
    // Only the count moves to the end, not the stream. Reads then stop at once, and a later
    // sourceSeek sets the stream by an absolute offset.
    source->position = source->size;
    return nullptr;
  }
  if (source->file == nullptr) {
    // This pointer looks into the caller's bytes, so it is valid as long as they are and scratch
    // stays unused.
    const uint8_t* p = source->bytes + source->position;
    source->position += n;
    return p;
  }
  return sourceReadAll(source, scratch, n) ? scratch : nullptr;
}

bool readU8(ImageSource* source, uint8_t* value) { return sourceReadAll(source, value, 1); }

bool readU16(ImageSource* source, uint16_t* value) {
  uint8_t b[2];
  if (!sourceReadAll(source, b, 2)) return false;
  *value = getU16(b);
  return true;
}

bool readU32(ImageSource* source, uint32_t* value) {
  uint8_t b[4];
  if (!sourceReadAll(source, b, 4)) return false;
  *value = getU32(b);
  return true;
}
