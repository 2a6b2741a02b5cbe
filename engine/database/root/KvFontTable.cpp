#include "KvFontTable.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "KvDbRootModule.h"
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

// The one-character font: an index entry for the space at position 0, then its shape: an empty
// name, pen up, a move of 14 units to the right, end.
constexpr uint8_t kEmptyShapeFont[] = {
    0x20, 0x00, 0x00, 0x00, 0x00, 0x00,                          // code 32 at 0
    0x00, 0x02, 0x08, 0x0e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // data
};
constexpr uint32_t kEmptyShapeFontEntries = 1;
constexpr uint32_t kEmptyShapeFontData = 10;

}  // namespace

KvFontTable::KvFontTable() {
  const KvSmartPtr<KvFlatMemStream> stream = KvFlatMemStream::createNew(
      const_cast<uint8_t*>(kEmptyShapeFont), sizeof kEmptyShapeFont, 0);
  const KvSmartPtr<KvShxFont> font = KvRxObjectImpl<KvShxFont>::createObject();
  font->loadCompiledData(stream.get(), kEmptyShapeFontEntries, kEmptyShapeFontData, 21.0, 6.0, 2,
                         KvFontKind::kShapes11Named);
  emptyShapeFont_ = font;
}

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
  return {};
}

KvSmartPtr<KvFont> KvFontTable::loadShxFont(const KvString& path) {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services || !services->accessFile(path, kReadAccess)) return {};
  try {
    const KvSmartPtr<KvStreamBuf> stream =
        services->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
    if (!stream) return {};
    return KvShxFont::createFromStream(stream.get());
  } catch (const KvError&) {
    return {};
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

KvSmartPtr<KvFont> KvFontTable::emptyShapeFont() {
  std::lock_guard<std::recursive_mutex> guard(section());
  return emptyShapeFont_;
}

KvFontTable* kvFontTableGlobal() {
  KvDbRootModuleObject* root = kvDbRootModule();
  return root ? root->fontTable() : nullptr;
}
