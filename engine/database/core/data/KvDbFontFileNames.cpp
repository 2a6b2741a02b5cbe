#include "KvDbFontFileNames.h"

#include "KvDbDatabase.h"
#include "KvDbFileDependencyLink.h"
#include "KvDbHostAppServices.h"
#include "KvFontDescriptor.h"

KvString kvdbFontFileName(const KvString& fileName) {
  const int32_t length = fileName.length();
  if (length == 0) return fileName;
  if (length > 3 && fileName[length - 4] == u'.') return fileName;
  return fileName + KvString(u".shx");
}

KvString kvdbTextStyleFontFile(const KvDbFontDescription& font, KvDbDatabase* database) {
  if (font.typeface.isEmpty()) return kvdbFontFileName(font.fileName);
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
    KvFontDescriptor descriptor;
    descriptor.flags = font.descriptor;
    descriptor.typeface = font.typeface;
    KvString found;
    if (host->ttfFileNameByDescriptor(descriptor, found)) return found;
  }
  return font.fileName;
}

KvString kvdbTextStyleBigFontFile(const KvDbFontDescription& font) {
  return kvdbFontFileName(font.bigFontFileName);
}

void kvdbInitFontDependency(KvDbFileDependencyLink& link) {
  link.setFeature(KvString(kvdbFontDependencyFeature));
}
