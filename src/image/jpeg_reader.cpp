#include "image/jpeg_reader.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cstring>

#include "image/image_result.h"
#include "runtime/memory.h"

namespace {
// Beyond this many pixels per byte of data a JPEG file is taken as damaged: the library would
// otherwise make a full-size picture of grey from a few bytes whose data ends early.
constexpr uint64_t kPixelsPerByte = 16384;

struct JpegErrors {
  jpeg_error_mgr base;  // first, so the library's pointer is also ours
  std::jmp_buf jump;
};

struct JpegMemorySource {
  jpeg_source_mgr base;  // first, as above
  const uint8_t* bytes;
  std::size_t size;
};

struct JpegReader : ImageReader {
  jpeg_decompress_struct info;
  JpegErrors errors;
  JpegMemorySource memory;
  bool created;
  bool started;
  JSAMPARRAY row;
  uint8_t* output;  // the caller's pixels while the rows are read
};

// ---- the memory source ----

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void memoryInit(j_decompress_ptr) {}

boolean memoryFill(j_decompress_ptr info) {
  // Everything was handed over at the start: as at the end of a file, warn and end the image.
  WARNMS(info, JWRN_JPEG_EOF);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}

void memorySkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  if (static_cast<std::size_t>(count) > src->bytes_in_buffer) {
    // A skip past the end of the data: what follows is the end of the image.
    memoryFill(info);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void memoryTerm(j_decompress_ptr) {}

void useMemorySource(JpegReader* r) {
  JpegMemorySource& m = r->memory;
  m.base.init_source = memoryInit;
  m.base.fill_input_buffer = memoryFill;
  m.base.skip_input_data = memorySkip;
  m.base.resync_to_restart = jpeg_resync_to_restart;
  m.base.term_source = memoryTerm;
  m.base.next_input_byte = m.bytes;
  m.base.bytes_in_buffer = m.size;
  r->info.src = &m.base;
}

// ---- the steps, each run under runGuarded ----

void errorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void noOutput(j_common_ptr) {}

int openStep(JpegReader* r) {
  jpeg_create_decompress(&r->info);
  r->created = true;
  if (r->source->file != nullptr) {
    jpeg_stdio_src(&r->info, r->source->file);
  } else {
    useMemorySource(r);
  }
  jpeg_read_header(&r->info, TRUE);
  if (!imageDimensionsValid(r->info.image_width, r->info.image_height) ||
      static_cast<uint64_t>(r->info.image_width) * r->info.image_height >
          r->source->size * kPixelsPerByte) {
    return kImageBadFile;
  }
  // Grey stays grey; CMYK and YCCK come out as CMYK, turned into RGB here; the rest as RGB.
  switch (r->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      r->info.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      r->info.out_color_space = JCS_CMYK;
      break;
    default:
      r->info.out_color_space = JCS_RGB;
      break;
  }
  r->info.quantize_colors = FALSE;
  jpeg_start_decompress(&r->info);
  r->started = true;
  r->row = (*r->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r->info), JPOOL_IMAGE,
                                        r->info.output_width * r->info.output_components, 1);
  return 0;
}

// A colour channel from a CMYK pair as ImageMagick gives it: the library hands over the
// inverted samples Adobe files hold (255 - ink), so the channel is c x k / 255, rounded.
inline uint8_t fromInk(uint32_t c, uint32_t k) { return static_cast<uint8_t>((c * k + 127) / 255); }

int rowsStep(JpegReader* r) {
  const std::size_t width = r->info.output_width;
  const int components = r->info.output_components;
  while (r->info.output_scanline < r->info.output_height) {
    uint8_t* out = r->output + static_cast<std::size_t>(r->info.output_scanline) * width * 3;
    // RGB scanlines are already in the texture's form: the library writes them in place. Grey
    // and CMYK ones go through the library's row and are converted.
    JSAMPROW row = components == 3 ? out : r->row[0];
    if (jpeg_read_scanlines(&r->info, &row, 1) != 1) return kImageReadFailed;
    if (components == 1) {
      for (std::size_t x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[x];
    } else if (components == 4) {
      for (std::size_t x = 0; x < width; ++x) {
        const uint8_t* p = row + 4 * x;
        for (int c = 0; c < 3; ++c) out[3 * x + c] = fromInk(p[c], p[3]);
      }
    }
  }
  jpeg_finish_decompress(&r->info);
  r->started = false;
  return 0;
}

// Runs a step with the library's fatal-error exit turned into a return of -1. Nothing in this
// frame has a destructor, and the steps hold only plain data, so the jump back skips no
// clean-up; the reader's state says how far the library got.
int runGuarded(JpegReader* r, int (*step)(JpegReader*)) {
  if (setjmp(r->errors.jump) != 0) return kImageReadFailed;
  return step(r);
}

void jpegClose(ImageReader* reader) {
  JpegReader* r = static_cast<JpegReader*>(reader);
  if (r == nullptr) return;
  // After an error or an unfinished decode the object is destroyed without finishing.
  if (r->created) jpeg_destroy_decompress(&r->info);
  rtFree(r);
}

int jpegOpen(ImageSource* source, ImageReader** reader, ImageHeader* header) {
  JpegReader* r = newReaderState<JpegReader>(kJpegFormat, source);
  if (r == nullptr) return kImageOutOfMemory;
  r->info.err = jpeg_std_error(&r->errors.base);
  r->errors.base.error_exit = errorExit;
  r->errors.base.output_message = noOutput;
  if (source->file == nullptr) {
    r->memory.bytes = source->bytes + source->position;
    r->memory.size = static_cast<std::size_t>(sourceRemaining(source));
  }
  int result = runGuarded(r, openStep);
  if (result != 0) {
    jpegClose(r);
    return result;
  }
  header->width = static_cast<int32_t>(r->info.output_width);
  header->height = static_cast<int32_t>(r->info.output_height);
  header->depth = 24;
  *reader = r;
  return 0;
}

int jpegReadRows(ImageReader* reader, uint8_t* rgb, uint8_t*, int32_t) {
  JpegReader* r = static_cast<JpegReader*>(reader);
  r->output = rgb;
  int result = runGuarded(r, rowsStep);
  r->output = nullptr;
  return result;
}
}  // namespace

const ImageFormat kJpegFormat = {"JPEG", jpegOpen, jpegReadRows, jpegClose};
