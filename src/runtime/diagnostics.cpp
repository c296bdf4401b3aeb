/*
 * Formats printf-style reports onto a stream looked up again at each call, so a change of stream
 * takes effect from the next report on.
 */
#include "runtime/diagnostics.h"

#include <cstdarg>

namespace {
std::FILE* output = nullptr;  // null: standard output
}  // namespace

void setDiagnosticOutput(std::FILE* stream) { output = stream; }

std::FILE* diagnosticOutput() { return output != nullptr ? output : stdout; }

void printDiagnostic(const char* format, ...) {
  std::FILE* out = diagnosticOutput();
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(out, format, arguments);
  va_end(arguments);
  std::fflush(out);
}
