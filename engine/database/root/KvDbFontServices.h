// The font services of the database: which file stands behind a text style's font name and
// typeface, loaded through the font table, with the host's font map, its file search and its
// alternate font as fall-backs and the built-in fonts last. Each substitution is reported once
// per font name (group "FNTSUBST") until the database root module ends.
#ifndef KV_DB_FONT_SERVICES_H
#define KV_DB_FONT_SERVICES_H

#include <vector>

#include "KvArray.h"
#include "KvFontDescriptor.h"
#include "KvMutex.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"

class KvDbHostAppServices;
class KvStreamBuf;

class KvDbFontServices : public KvFontServices {
  KV_RX_DECLARE_MEMBERS(KvDbFontServices)
 public:
  // Gives the style its font, big font and their paths and marks it loaded; runs under the font
  // table's lock. Raises eNotInitializedYet without a font table.
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase* database) override;
  KvString styleFontPath(const KvGiTextStyle& style, KvDbDatabase* database) override {
    return fontFilePath(style, database);
  }
  // The built-in simple font.
  KvSmartPtr<KvFont> defaultFont() override;

  // Full paths of the style's font and big font as the database's host finds them; empty when
  // not found or without a host.
  KvString fontFilePath(const KvGiTextStyle& style, KvDbDatabase* database);
  KvString bigFontFilePath(const KvGiTextStyle& style, KvDbDatabase* database);

  // The family names (a collection's joined by " & ") and the bold and italic bits of a
  // TrueType, OpenType or collection file. False for a file that cannot be read or names no
  // family. The file is outside input: every offset and count is checked against its size.
  bool readFontFileDescriptor(const KvString& path, KvFontDescriptor& descriptor);
  // With an empty typeface: learns the names of the file (false whatever it learns). With a
  // typeface: the file of a learned face that matches it, else the file fontconfig finds for
  // the family; false when none is found.
  bool trueTypeFileName(const KvFontDescriptor& descriptor, KvString& fileName,
                        KvDbBaseHostAppServices* host) override;
  // The folders of the host's "ACAD" variable, split at ';' and trimmed.
  bool fontSearchPaths(KvArray<KvString>& folders, KvDbBaseHostAppServices* host) override;
  // The files (not folders) of the folder whose names match the pattern ('*' and '?').
  void collectFiles(KvArray<KvString>& files, const KvString& folder,
                    const KvString& pattern) override;
  KvString mappedFontName(const KvString& fontName, KvDbBaseHostAppServices* host) override;

 private:
  KvMutex lock_;
  // Faces learned from files, newest first.
  std::vector<KvFontDescriptor> learned_;
};

// The family name of the one font that starts at the stream's position, with its bold and
// italic subfamily; false when it names none. Appends to `name` (" & " between names).
bool kvReadSfntFamily(KvStreamBuf* stream, KvString& name, bool& bold, bool& italic);

// Whether the substitution of the name was reported before; records it when not.
bool kvFontWarningAlreadyReported(const KvString& name);
// Forgets the reported names (the root module's end).
void kvFontWarningsClear();

#endif  // KV_DB_FONT_SERVICES_H
