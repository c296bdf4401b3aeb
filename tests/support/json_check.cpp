/*
 * Checks JSON syntax by recursive descent, without building a value. The first character of a
 * value selects the routine that consumes it, and containers call back into the same dispatch for
 * their contents. All routines share one read position and one error text; a false result travels
 * up unchanged to the entry point, which returns the text.
 */
#include "support/json_check.h"

#include <cctype>
#include <cstring>

namespace {

// Holds a view, not a copy, so the text must outlive the checker. An instance is good for one run,
// since position and error are not reset.
class Checker {
 public:
  explicit Checker(std::string_view text) : t_(text) {}

  std::string run() {
    space();
    if (!value(0)) return error_;
    space();
    if (at_ != t_.size()) fail("text after the value");
    return error_;
  }

 private:
  bool value(int depth) {
    // Bounds the recursion, and so the stack, on deeply nested input. The outermost value has
    // depth 0 and each container adds one.
    if (depth > 10000) return fail("nested too deeply");
    if (at_ >= t_.size()) return fail("a value is missing");
    switch (t_[at_]) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"':
        return string();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }
  bool object(int depth) {
    ++at_;
    space();
    // The empty object is accepted here, before the loop. After a comma the loop insists on
    // another key, so {"a":1,} fails with a missing key.
    if (take('}')) return true;
    for (;;) {
      space();
      if (at_ >= t_.size() || t_[at_] != '"') return fail("a key is missing");
      if (!string()) return false;
      space();
      if (!take(':')) return fail("':' is missing");
      space();
      if (!value(depth + 1)) return false;
      space();
      if (take('}')) return true;
      if (!take(',')) return fail("',' or '}' is missing");
    }
  }
  bool array(int depth) {
    ++at_;
    space();
    if (take(']')) return true;
    for (;;) {
      space();
      // In [1,] this call meets the closing bracket, which starts no value, and the array is
      // refused.
      if (!value(depth + 1)) return false;
      space();
      if (take(']')) return true;
      if (!take(',')) return fail("',' or ']' is missing");
    }
  }
  bool string() {
    // Steps over the opening quote, which the caller has already seen.
    ++at_;
    while (at_ < t_.size()) {
      const unsigned char c = static_cast<unsigned char>(t_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("a control character in a string");
      if (c != '\\') continue;
      if (at_ >= t_.size()) break;
      const char e = t_[at_++];
      if (e == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          if (at_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[at_])))
            return fail("a bad \\u escape");
        }
      } else if (std::strchr("\"\\/bfnrt", e) == nullptr) {
        return fail("a bad escape");
      }
    }
    return fail("a string does not end");
  }
  bool number() {
    const std::size_t start = at_;
    take('-');
    // A leading zero ends the integer part: in 01 the number is 0, and the 1 is then reported as
    // text after the value.
    if (!take('0') && !digits()) {
      // Rewinds past a consumed minus sign, so the error names the byte where the value began.
      at_ = start;
      return fail("not a value");
    }
    if (take('.') && !digits()) return fail("a fraction without digits");
    if (take('e') || take('E')) {
      // Takes at most one sign; with a second one the digit check fails.
      if (!take('+')) take('-');
      if (!digits()) return fail("an exponent without digits");
    }
    return true;
  }
  bool digits() {
    const std::size_t start = at_;
    while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_]))) ++at_;
    return at_ > start;
  }
  bool word(const char* w) {
    const std::size_t n = std::strlen(w);
    // Near the end of the text substr yields fewer characters, so a cut-off word such as "tru"
    // compares unequal.
    if (t_.substr(at_, n) != w) return fail("not a value");
    at_ += n;
    return true;
  }
  bool take(char c) {
    if (at_ < t_.size() && t_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void space() {
    while (at_ < t_.size() && std::strchr(" \t\r\n", t_[at_]) != nullptr) ++at_;
  }
  bool fail(const char* what) {
    // Keeps the first error. It returns false so that callers can report and leave in one
    // statement.
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(at_);
    return false;
  }

  std::string_view t_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

std::string jsonError(std::string_view text) { return Checker(text).run(); }
