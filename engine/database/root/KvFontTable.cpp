#include "KvFontTable.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "KvBuiltinFonts.h"
#include "KvRxDictionary.h"
#include "KvTrueTypeFont.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvRxRuntime.h"
#include "KvRxSystemServices.h"
#include "KvShxFont.h"

namespace {

constexpr uint32_t kReadAccess = 0x80000000;
constexpr uint32_t kShareDenyNone = 64;
constexpr uint32_t kOpenExisting = 3;

std::mutex gTableLock;
KvSmartPtr<KvFontTable> gTable;

}  // namespace

// The built-in fonts are made when first asked for: building the stroke fonts was a tenth of the
// start of a conversion whose drawing has no text.
KvFontTable::KvFontTable() = default;

KvString KvFontTable::makeFontKey(const KvFontDescriptor& descriptor) {
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%s%s%03d%03d%02d", descriptor.isBold() ? "1" : "0",
                descriptor.isItalic() ? "1" : "0", int(descriptor.charset()),
                int(descriptor.flags & KvFontDescriptor::kPitchAndFamilyMask),
                int(descriptor.referenceGlyph));
  return KvString(u"_File#") + descriptor.fileName + u"#_Font#" + descriptor.typeface + u"#" +
         KvString(numbers, kvCodePageUtf8);
}

KvSmartPtr<KvFont> KvFontTable::createFont(const KvString& fileName) {
  if (fileName.lastChars(4).compareIgnoringCase(u".SHX") == 0) return loadShxFont(fileName);
  return createTrueTypeFont(KvFontDescriptor(), fileName);
}

KvSmartPtr<KvFont> KvFontTable::createTrueTypeFont(const KvFontDescriptor& descriptor,
                                                   const KvString& path) {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) return {};
  const KvRxObjectPtr service = root->lookup(KvString(kvTrueTypeEngineName));
  if (!service) return {};
  KvTrueTypeEngine* engine = dynamic_cast<KvTrueTypeEngine*>(service.get());
  if (!engine) kvThrowError(eNotThatKindOfClass);
  return engine->createFont(path, descriptor);
}

KvSmartPtr<KvFont> KvFontTable::loadShxFont(const KvString& path) {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services || !services->accessFile(path, kReadAccess)) return simpleFont();
  try {
    const KvSmartPtr<KvStreamBuf> stream =
        services->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
    if (!stream) return simpleFont();
    return KvShxFont::createFromStream(stream.get());
  } catch (const KvError&) {
    return simpleFont();
  }
}

KvSmartPtr<KvFont> KvFontTable::lookup(const KvString& key, KvString& path) {
  std::lock_guard<std::recursive_mutex> guard(section());
  const auto found = fonts_.find(key);
  if (found == fonts_.end()) return {};
  path = found->second.path;
  return found->second.font;
}

void KvFontTable::add(const KvString& key, const KvSmartPtr<KvFont>& font, const KvString& path) {
  std::lock_guard<std::recursive_mutex> guard(section());
  fonts_.emplace(key, Entry{path, font});
}

KvSmartPtr<KvFont> KvFontTable::simpleFont() {
  std::lock_guard<std::recursive_mutex> guard(section());
  if (!simpleFont_) simpleFont_ = kvBuiltinSimpleFont();
  return simpleFont_;
}

KvSmartPtr<KvFont> KvFontTable::gdtFont() {
  std::lock_guard<std::recursive_mutex> guard(section());
  if (!gdtFont_) gdtFont_ = kvBuiltinGdtFont();
  return gdtFont_;
}

KvSmartPtr<KvFont> KvFontTable::emptyShapeFont() {
  std::lock_guard<std::recursive_mutex> guard(section());
  if (!emptyShapeFont_) emptyShapeFont_ = kvBuiltinOneSpaceFont();
  return emptyShapeFont_;
}

void kvFontTableInstance() {
  std::lock_guard<std::mutex> guard(gTableLock);
  if (!gTable) gTable = KvRxObjectImpl<KvFontTable>::createObject();
}

KvFontTable* kvFontTableGlobal() {
  std::lock_guard<std::mutex> guard(gTableLock);
  return gTable.get();
}

void kvFontTableRelease() {
  KvSmartPtr<KvFontTable> table;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    table = std::move(gTable);
  }
}
