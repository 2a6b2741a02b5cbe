// Font services without font files, stored in the root dictionary for the length of a test:
// texts drawn in a drawing that has text styles find no font to load and are measured by
// whatever measurer the test provides (the fallback font's, KvFallbackMeasurerScope).
#ifndef KV_NO_FONT_FILES_SCOPE_H
#define KV_NO_FONT_FILES_SCOPE_H

#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxObject.h"

class KvNoFontFiles : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle&, KvDbDatabase*) override {}
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return {}; }
  bool trueTypeFileName(const KvFontDescriptor&, KvString&, KvDbBaseHostAppServices*) override {
    return false;
  }
  bool fontSearchPaths(KvArray<KvString>&, KvDbBaseHostAppServices*) override { return false; }
  void collectFiles(KvArray<KvString>&, const KvString&, const KvString&) override {}
};

class KvNoFontFilesScope {
 public:
  KvNoFontFilesScope() {
    kvrxRootDictionary()->store(kvrxFontServicesName(),
                                KvRxObjectImpl<KvNoFontFiles>::createObject().get());
  }
  ~KvNoFontFilesScope() { kvrxRootDictionary()->removeByKey(kvrxFontServicesName()); }
  KvNoFontFilesScope(const KvNoFontFilesScope&) = delete;
  KvNoFontFilesScope& operator=(const KvNoFontFilesScope&) = delete;
};

#endif  // KV_NO_FONT_FILES_SCOPE_H
