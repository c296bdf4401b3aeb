// Diagnostic lines: the plain one-line reports the readers make about what they met while
// reading ("NAME is not found" for a texture, "min_diag=..." for a hatch contour that cannot be
// filled). They go to standard output unless another stream is named: the command line's
// JSON dump names standard error, since standard output then carries the dump and nothing else.
// One thread (the user interface's or the command line's) sets the stream around a load.
#pragma once
#include <cstdio>

// Where diagnostic lines go from now on; null restores standard output.
void setDiagnosticOutput(std::FILE* stream);
std::FILE* diagnosticOutput();
// One diagnostic line (the format ends with its newline), flushed at once so that it keeps its
// place among the program's other messages.
void printDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
