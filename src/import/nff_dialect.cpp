/*
 * Reads just the first token of an input to choose between the two NFF readers, then rewinds the
 * file and gives it whole to the chosen one.
 */
#include "import/nff_dialect.h"

#include "import/import_result.h"
#include "import/nff_classic_reader.h"
#include "import/nff_reader.h"

NffDialect NffDialectOf(TokenReadFn read, void* source) {
  Tokenizer* t = NewTokenizer(read, source);
  if (t == nullptr) return kNffOutOfMemory;
  // Comments of either kind may come first.
  t->hashComments = 1;
  t->lineComments = 1;
  NffDialect dialect = kNffSense8;
  try {
    if (NextToken(t) == kTokenIdentifier && IsClassicNffEntity(t->text)) dialect = kNffClassic;
  } catch (const TokenFailure&) {
    // Empty, or no word first: the Sense8 reader refuses it.
  }
  FreeTokenizer(t);
  return dialect;
}

int ReadNffFile(std::FILE* file, int32_t options, ImportSink* sink) {
  const NffDialect dialect = NffDialectOf(ReadTokenFile, file);
  if (dialect == kNffOutOfMemory) return kImportReaderMemory;
  if (std::fseek(file, 0, SEEK_SET) != 0) return kImportBadFormat;
  // The peek may have run into the end of a short file or a read error; both marks are dropped so
  // the reader starts fresh.
  std::clearerr(file);
  return dialect == kNffClassic ? ReadClassicNff(file, options, sink)
                                : ReadNff(file, options, sink);
}
