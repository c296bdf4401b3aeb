// Animator reader (kind 4): stills (PIC, CEL: magic 0x9119, 8-bit pixels after an
// 800-byte header with a 6-bit palette) and animations (FLI 0xAF11, FLC 0xAF12) decoded at a
// requested frame. The frame is max(frame, 0) modulo the frame count; when it is the next frame
// after the one last decoded only that frame is applied, when it is the one last decoded the
// picture is delivered again, otherwise decoding restarts from a black, zero-palette picture at
// the first frame. An open reader can deliver its rows any number of times, a still's too.
//
// Refusals give 22 (header, a frame count of 0, dimensions outside 1..32767, a damaged frame
// header), data that ends before the requested frame 1, memory 12. Every read is bounded by
// the bytes really there, every chunk by its frame and every run and skip by the picture. The
// format is kAnimatorFormat (image_reader.h); input is untrusted.
#pragma once
#include "image/image_reader.h"

// Frames applied since the reader was opened (for tests of the restart rule); 0 for a still.
uint32_t animatorFramesApplied(const ImageReader* reader);
