// The store of loaded fonts that every text style of the process shares: the font services create
// fonts through it, keep them under keys made from font descriptors, and find them again, so that
// every text naming the same font uses one font object.
#ifndef KV_FONT_TABLE_H
#define KV_FONT_TABLE_H

#include <map>

#include "KvFontDescriptor.h"
#include "KvMutex.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"

class KvFontTable : public KvRxObject, public KvMutex {
 public:
  // The fonts built into the program (simple, GD&T, one-space) are made on first use.
  KvFontTable();

  // "_File#<file>#_Font#<typeface>#" followed by bold and italic ("1" or "0"), the character set
  // (three digits), pitch and family (three digits) and the reference glyph (two digits).
  static KvString makeFontKey(const KvFontDescriptor& descriptor);

  // The font of a file: a name ending in ".shx" (any case) is read as an SHX font, any other
  // through the TrueType engine.
  KvSmartPtr<KvFont> createFont(const KvString& fileName);
  // The TrueType font of the file through the service "TT_FONT_ENGINE"; null without the
  // service or when the engine cannot make it. A service of another class raises
  // KvError_NotThatKindOfClass.
  KvSmartPtr<KvFont> createTrueTypeFont(const KvFontDescriptor& descriptor, const KvString& path);
  // The simple font for a file that cannot be read; null for one that is not an SHX font or
  // whose load fails.
  KvSmartPtr<KvFont> loadShxFont(const KvString& path);

  // The font stored under the key, with the path it was stored with; null when none is.
  KvSmartPtr<KvFont> lookup(const KvString& key, KvString& path);
  // Stores the font unless the key holds one already: the first entry of a key stays.
  void add(const KvString& key, const KvSmartPtr<KvFont>& font, const KvString& path);

  // The built-in fonts: the simple stroke font that stands in for missing shape fonts, the
  // GD&T symbol font, and the one-space font that stands in for missing shape files.
  KvSmartPtr<KvFont> simpleFont();
  KvSmartPtr<KvFont> gdtFont();
  KvSmartPtr<KvFont> emptyShapeFont();

 private:
  struct Entry {
    KvString path;
    KvSmartPtr<KvFont> font;
  };
  std::map<KvString, Entry> fonts_;
  KvSmartPtr<KvFont> simpleFont_;
  KvSmartPtr<KvFont> gdtFont_;
  KvSmartPtr<KvFont> emptyShapeFont_;
};

using KvFontTablePtr = KvSmartPtr<KvFontTable>;

// The process's table: made by the database root module's start (kvFontTableInstance, which
// makes one only when there is none) and dropped at its end (kvFontTableRelease). The getter
// answers null outside.
void kvFontTableInstance();
KvFontTable* kvFontTableGlobal();
void kvFontTableRelease();

#endif  // KV_FONT_TABLE_H
