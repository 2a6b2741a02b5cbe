// The store of loaded fonts that every text style of the process shares: the font services create
// fonts through it, keep them under keys made from font descriptors, and find them again, so that
// every text naming the same font uses one font object.
#pragma once

#include <map>

#include "KvFontDescriptor.h"
#include "KvMutex.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"

class KvFontTable : public KvRxObject, public KvMutex {
 public:
  // Loads the fonts built into the program.
  KvFontTable();

  // "_File#<file>#_Font#<typeface>#" followed by bold and italic ("1" or "0"), the character set
  // (three digits), pitch and family (three digits) and the reference glyph (two digits).
  static KvString makeFontKey(const KvFontDescriptor& descriptor);

  // The font of a file: a name ending in ".shx" (any case) is read as an SHX font; TrueType
  // files need a TrueType engine, which this program does not have, and give null.
  KvSmartPtr<KvFont> createFont(const KvString& fileName);
  // Null for a file that cannot be read, is not an SHX font or whose load fails. (No built-in
  // stroke font stands in for such files yet.)
  KvSmartPtr<KvFont> loadShxFont(const KvString& path);

  // The font stored under the key, with the path it was stored with; null when none is.
  KvSmartPtr<KvFont> lookup(const KvString& key, KvString& path);
  // Stores the font unless the key holds one already: the first entry of a key stays.
  void add(const KvString& key, const KvSmartPtr<KvFont>& font, const KvString& path);

  // The built-in font of one character (a space), which stands in for shape files that cannot
  // be found.
  KvSmartPtr<KvFont> emptyShapeFont();

 private:
  struct Entry {
    KvString path;
    KvSmartPtr<KvFont> font;
  };
  std::map<KvString, Entry> fonts_;
  KvSmartPtr<KvFont> emptyShapeFont_;
};

using KvFontTablePtr = KvSmartPtr<KvFontTable>;

// The table of the loaded database root module; null while none is loaded.
KvFontTable* kvFontTableGlobal();
