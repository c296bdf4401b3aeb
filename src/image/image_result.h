// Result codes of the images-and-textures subsystem: the image readers and the texture lookup.
// The numbers are fixed (files, the dump and the import driver carry them); any other positive
// value is the C library's error number of a failed file operation.
#pragma once

enum ImageResult : int {
  kImageOk = 0,
  kImageReadFailed = -1,    // JPEG and Targa: the reader's error exit (damaged or unsupported)
  kImageDataEnded = 1,      // GIF and Animator: the data ended before the image was complete
  kImageOutOfMemory = 12,   // a reader ran out of memory
  kImageBadFile = 22,       // not of the expected kind, or damaged
  kTextureOutOfMemory = 8,  // the texture lookup ran out of memory
  kTextureInvalid = 13,     // unknown extension, or a name or path too long
};

// A short English text for a result code of this subsystem (error numbers through strerror).
const char* imageResultText(int result);
