// Whether a text is JSON as a reader of the dump takes it: one value (object, array, string,
// number, true, false or null) with only white space around it. Strings may hold any UTF-8;
// control characters must be escaped. For tests that a program's standard output parses.
#pragma once
#include <string>
#include <string_view>

// Empty when the text is one JSON value; otherwise what is wrong and at which byte.
std::string jsonError(std::string_view text);
