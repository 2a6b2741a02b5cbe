// Checks of symbol-like names and the lookups of default styles and layers that classes of
// several kinds share: the DWG header writer and the header audit take the default styles here.
#ifndef KV_DB_NAME_CHECKS_H
#define KV_DB_NAME_CHECKS_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbDatabase;

// A range of allowed characters: plain ranges hold at every position, position-bound ranges only
// where their mask shares a bit with the character's position class (1 first, 2 middle, 4 last;
// 9, 18, 36 when the vertical bar is allowed). A list ends with a zero low bound, respectively a
// zero mask.
struct KvDbNameCharRange {
  uint16_t low;
  uint16_t high;
};
struct KvDbNameBoundRange {
  uint32_t mask;
  uint16_t low;
  uint16_t high;
};
// The tables of symbol names.
const KvDbNameCharRange* kvdbSymbolNamePlainRanges();
const KvDbNameBoundRange* kvdbSymbolNameBoundRanges();

// The index of the first character that is not allowed (0 for an empty name), or -1 when all
// pass. At most 4096 characters are examined.
int32_t kvdbScanNameCharacters(const KvString& name, bool barAllowed,
                               const KvDbNameCharRange* plain, const KvDbNameBoundRange* bound);
// eOk when every character of the name passes the symbol-name tables, else eInvalidInput.
KvResult kvdbValidateSymbolName(const KvString& name, const KvDbDatabase* database,
                                bool barAllowed);

// The multiline style under "Standard" in the drawing's multiline style dictionary (made when
// missing); null when the dictionary has no such key. A dictionary without any entry is a broken
// drawing: KvError eInvalidDrawing.
KvDbObjectId kvdbStandardMlineStyleId(KvDbDatabase* database);

// The "Standard" text style, and the dimension style "ISO-25" (MEASUREMENT not 0) or
// "Standard" (0). A found id is kept by the database and returned without looking again; a
// missing one (null) is looked up at the next call.
KvDbObjectId kvdbDefaultTextStyleId(KvDbDatabase* database);
KvDbObjectId kvdbDefaultDimStyleId(KvDbDatabase* database);

// The layer of the name, made when the table has none. "." gives the null id (callers keep the
// current layer); so does a failure to make the record.
KvDbObjectId kvdbFindOrCreateLayer(KvDbDatabase* database, const KvString& name);

#endif  // KV_DB_NAME_CHECKS_H
