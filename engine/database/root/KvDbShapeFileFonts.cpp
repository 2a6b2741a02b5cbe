#include "KvDbShapeFileFonts.h"

#include <mutex>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvFontTable.h"
#include "KvGiTextStyle.h"
#include "KvRaise.h"

namespace {

// Font kinds as the host's font map and substitutes know them: 3 is a shape file.
constexpr int32_t kShapeFileFontKind = 3;

// The linetype shapes: seven index entries of (uint16 code, uint32 position), then the shapes,
// each a zero-terminated name and its byte code.
constexpr uint8_t kLineTypeShapes[] = {
    // index
    0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x82, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x83, 0x00, 0x17,
    0x00, 0x00, 0x00, 0x84, 0x00, 0x1e, 0x00, 0x00, 0x00, 0x85, 0x00, 0x28, 0x00, 0x00, 0x00,
    0x86, 0x00, 0x32, 0x00, 0x00, 0x00, 0x87, 0x00, 0x3c, 0x00, 0x00, 0x00,
    // shapes
    0x00, 0x02, 0x08, 0x00, 0xde, 0x0e, 0x08, 0x1e, 0x22, 0x00, 0x54, 0x52, 0x41, 0x43, 0x4b,
    0x31, 0x00, 0x14, 0x02, 0x1c, 0x01, 0x1c, 0x00, 0x5a, 0x49, 0x47, 0x00, 0x12, 0x1e, 0x00,
    0x42, 0x4f, 0x58, 0x00, 0x14, 0x20, 0x2c, 0x28, 0x14, 0x00, 0x43, 0x49, 0x52, 0x43, 0x31,
    0x00, 0x0a, 0x01, 0xc0, 0x00, 0x42, 0x41, 0x54, 0x00, 0x25, 0x0a, 0x02, 0xc4, 0x2b, 0x00,
    0x41, 0x4d, 0x5a, 0x49, 0x47, 0x5a, 0x41, 0x47, 0x00, 0x09, 0x6c, 0x00, 0x0f, 0x38, 0x1e,
    0x90, 0x0f, 0x38, 0x6b, 0x00, 0x00, 0x00, 0x00,
};
constexpr uint32_t kLineTypeShapeEntries = 7;
constexpr uint32_t kLineTypeShapeData = 83;
static_assert(sizeof kLineTypeShapes == kLineTypeShapeEntries * 6 + kLineTypeShapeData);

KvString trimmedFileName(const KvGiTextStyle& style) {
  KvString name = style.fontFileName();
  name.trimLeadingSpace();
  return name;
}

// The shape-file style's SHX font, loaded into the record when it has none loaded.
KvShxFontPtr shapeFontOf(KvDbObjectId styleId) {
  KvDbObjectPtr object;
  if (styleId.isNull() || styleId.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbTextStyleTableRecordPtr record = KvDbTextStyleTableRecord::query(object.get());
  if (!record || !record->isShapeFile()) return {};
  // The record's own style caches the font: any change of its file marks it unloaded.
  KvDbTextStyleTableRecordImpl* style = record->styleImpl();
  if (!style->fontsLoaded()) {
    style->assignShapeFile(true);
    // The resolution belongs to the file the style named when it was loaded.
    style->assignShapeResolved(false);
    kvdbLoadShapeFileFont(*style, style->database_);
    style->assignShxFontFlag(style->font() && style->font()->isShxFont());
    style->assignFontsLoaded(true);
  }
  return KvShxFontPtr(dynamic_cast<KvShxFont*>(style->font().get()));
}

}  // namespace

KvString kvdbShapeFileFontPath(const KvGiTextStyle& style, KvDbDatabase* database) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return KvString();
  const KvString name = trimmedFileName(style);
  KvString path;
  const KvString mapped = host->mappedFontName(name, kShapeFileFontKind);
  if (!mapped.isEmpty()) path = host->findFile(mapped, database, kvFindShapeFontFile);
  if (path.isEmpty()) path = host->findFile(name, database, kvFindShapeFontFile);
  if (path.isEmpty())
    path = host->findFile(host->substituteFontName(name, kShapeFileFontKind), database,
                          kvFindShapeFontFile);
  return path;
}

void kvdbLoadShapeFileFont(KvGiTextStyle& style, KvDbDatabase* database) {
  KvFontTable* table = kvFontTableGlobal();
  if (!table) kvThrowError(eNotInitializedYet);
  std::lock_guard<std::recursive_mutex> guard(table->section());

  KvFontDescriptor descriptor;
  descriptor.flags = style.fontDescriptor();
  descriptor.fileName = style.fontFileName();
  descriptor.typeface = style.typefaceName();
  const KvString key = KvFontTable::makeFontKey(descriptor);
  KvString path;
  KvSmartPtr<KvFont> font = table->lookup(key, path);

  if (font || !database) {
    if (!font) {
      font = table->emptyShapeFont();
      path.clear();
    }
    style.assignFont(font);
    style.assignFontPath(path);
    style.assignShapeResolved(true);
    style.assignFontsLoaded(true);
    return;
  }
  if (style.isShapeResolved()) {
    style.assignFontsLoaded(true);
    return;
  }

  path = kvdbShapeFileFontPath(style, database);
  if (!path.isEmpty()) font = table->createFont(path);
  if (!font) {
    path.clear();
    if (style.fontFileName().indexOf(u"ltypeshp") >= 0)
      font = kvdbLineTypeShapeFont();
    else
      font = table->emptyShapeFont();
  }
  style.assignFont(font);
  style.assignFontPath(path);
  style.assignShapeResolved(true);
  style.assignFontsLoaded(true);
  // Later styles naming the same file share this font, whether it was found or stands in.
  table->add(key, font, style.fontFileName());
  // The built-in fonts are shared by every style that misses its file: they keep their names.
  if (KvShxFont* shx = dynamic_cast<KvShxFont*>(font.get()); shx && !path.isEmpty())
    shx->setFontName(path);
}

KvShxFontPtr kvdbLineTypeShapeFont() {
  const KvSmartPtr<KvFlatMemStream> stream = KvFlatMemStream::createNew(
      const_cast<uint8_t*>(kLineTypeShapes), sizeof kLineTypeShapes, 0);
  const KvShxFontPtr font = KvRxObjectImpl<KvShxFont>::createObject();
  font->loadCompiledData(stream.get(), kLineTypeShapeEntries, kLineTypeShapeData, 1.0, 0.0, 2,
                         KvFontKind::kShapes11Named);
  return font;
}

uint16_t kvdbShapeIndexByName(KvDbObjectId styleId, const KvString& shapeName) {
  const KvShxFontPtr font = shapeFontOf(styleId);
  return font ? font->codeOfShapeName(shapeName) : uint16_t(0);
}

void kvdbShapeNameByIndex(KvString& shapeName, KvDbObjectId styleId, uint16_t shapeNumber) {
  const KvShxFontPtr font = shapeFontOf(styleId);
  shapeName = font ? font->shapeName(shapeNumber) : KvString();
}
