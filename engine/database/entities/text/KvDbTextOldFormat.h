// Texts that records keep for a text style (a dimension style's prefix and suffix) in the form of
// the files before Release 2007: narrow, each run of characters in the code page of the font that
// shows it (a big font's for a shape font with one, or a font code's character set), with "\U+"
// escapes for what that code page cannot hold. MText codes in the text stay in the drawing's
// code page.
#ifndef KV_DB_TEXT_OLD_FORMAT_H
#define KV_DB_TEXT_OLD_FORMAT_H

#include "KvAnsiString.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

// The stored text as an older file holds it for the text style; a style id that does not open
// as a text style stands for the drawing's first one. Without any text style (or database), or
// when the fonts' code pages would not read back as the same text (kvdbTextFromOldFormat), the
// text is narrowed to the drawing's code page alone. The result carries DWGCODEPAGE.
KvAnsiString kvdbTextToOldFormat(const KvString& text, KvDbDatabase* database,
                                 KvDbObjectId textStyleId);

// A text read from an older file (its narrow form the file's bytes in DWGCODEPAGE) in the stored
// form: runs in another font's code page decoded in that code page, escapes turned into the
// characters they stand for. Without a text style to go by the escapes alone are decoded.
KvString kvdbTextFromOldFormat(const KvString& text, KvDbDatabase* database,
                               KvDbObjectId textStyleId);

#endif  // KV_DB_TEXT_OLD_FORMAT_H
