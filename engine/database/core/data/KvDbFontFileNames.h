// The file names under which a text style's fonts are looked up and listed among the drawing's
// file dependencies.
#ifndef KV_DB_FONT_FILE_NAMES_H
#define KV_DB_FONT_FILE_NAMES_H

#include <cstdint>

#include "KvString.h"

class KvDbDatabase;
class KvDbFileDependencyLink;

// A text style's fonts as it names them.
struct KvDbFontDescription {
  KvString fileName;  // SHX font file, usually without extension, or a TrueType file
  KvString typeface;  // the TrueType typeface; empty for SHX fonts
  KvString bigFontFileName;
  uint32_t descriptor = 0;  // pitch and family, character set, italic and bold bits
};

// The feature under which font files are listed among a drawing's file dependencies.
inline constexpr const KvChar* kvdbFontDependencyFeature = u"Acad:Text";

// The SHX font file of a name as a style gives it: an empty name and a name ending in a dot and
// three characters stay as they are; any other name gets ".shx".
KvString kvdbFontFileName(const KvString& fileName);
// The file of the style's main font: for an SHX style (no typeface) the SHX file name; for a
// TrueType style the file the database's host finds for the typeface, or else the style's font
// file name as it stands (no extension added). A null database has no host to ask.
KvString kvdbTextStyleFontFile(const KvDbFontDescription& font, KvDbDatabase* database);
// The SHX file of the style's big font.
KvString kvdbTextStyleBigFontFile(const KvDbFontDescription& font);
// Makes the link one of a font file.
void kvdbInitFontDependency(KvDbFileDependencyLink& link);

#endif  // KV_DB_FONT_FILE_NAMES_H
