// How the text readers (ASCII, Sense8 and classic NFF) run over their tokenizer: a reader parses
// until a token failure ends it (the end of the input is one), and its finish turns that
// failure's code into the reader's result.
#pragma once
#include "import/import_result.h"
#include "import/tokenizer.h"

// Makes the reader with `make(t)`, runs its parse and returns what its finish makes of the
// failure that ended it; the reader is gone and the tokenizer freed on return.
template <class MakeReader>
int RunTokenReader(Tokenizer* t, MakeReader make) {
  int result = kImportBadFormat;
  {
    auto reader = make(t);
    try {
      reader.parse();
    } catch (const TokenFailure& failure) {
      result = reader.finish(failure.code);
    }
  }
  FreeTokenizer(t);
  return result;
}
