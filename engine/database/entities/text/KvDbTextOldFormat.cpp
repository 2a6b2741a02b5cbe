// Texts between the stored form and the narrow form of the files before Release 2007, through
// the MText contents conversion, which knows the fonts' code pages.
#include "KvDbTextOldFormat.h"

#include "KvCodePageTable.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvMTextContentsCodePage.h"
#include "KvNarrowText.h"
#include "KvTextConversion.h"

KvAnsiString kvdbTextToOldFormat(const KvString& text, KvDbDatabase* database,
                                 KvDbObjectId textStyleId) {
  if (text.isEmpty()) return KvAnsiString();
  const KvCodePage drawing =
      database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
  if (database) {
    try {
      KvAnsiString narrow;
      kvMTextContentsToCodePage(narrow, text, database, textStyleId);
      // A load takes a run in a big font's code page back only when the run holds no escape;
      // text that would not come back so goes in the drawing's code page, escapes and all.
      if (kvdbTextFromOldFormat(KvString(narrow), database, textStyleId) == text) return narrow;
    } catch (const KvError&) {
      // No text style at all: the drawing's code page is all there is to go by.
    }
  }
  KvAnsiString narrow;
  kvTextToNarrow(text.c_str(), text.length(), drawing, drawing, narrow);
  return KvAnsiString(narrow.c_str(), narrow.length(), drawing);
}

KvString kvdbTextFromOldFormat(const KvString& text, KvDbDatabase* database,
                               KvDbObjectId textStyleId) {
  if (text.isEmpty()) return text;
  KvString unicode = text;
  if (database) {
    try {
      kvMTextContentsToUnicode(unicode, text, database, textStyleId);
    } catch (const KvError&) {
      unicode = text;
    }
  }
  return kvrxDecodeCharEscapes(unicode);
}
