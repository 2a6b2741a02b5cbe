// The data of arc-aligned text, shared by its filing and its drawing.
#ifndef KV_DB_ARC_ALIGNED_TEXT_IMPL_H
#define KV_DB_ARC_ALIGNED_TEXT_IMPL_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvAuditInfo.h"
#include "KvCmEntityColor.h"
#include "KvCodePageTable.h"
#include "KvDbArcAlignedText.h"
#include "KvDbDatabase.h"
#include "KvDbEntityImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbFileType.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvNarrowText.h"
#include "KvResult.h"

// The place of one character of the last drawing.
struct kvdbArcTextGlyphRecord {
  KvString text;
  double width = 0.0;
  double advance = 0.0;
  double minimumX = 0.0;
  double angle = 0.0;
  double distance = 0.0;
  KvGePoint3d position;
  KvGeVector3d direction;
  bool underlined = false;
  KvGePoint3d underlineStart;
  KvGePoint3d underlineEnd;
};

class KvDbArcAlignedTextImpl : public KvDbEntityImpl {
 public:
  static KvDbArcAlignedTextImpl* of(const KvDbArcAlignedText* text) {
    return static_cast<KvDbArcAlignedTextImpl*>(KvDbEntityImpl::of(text));
  }

  // The name of the style: the record's when the id opens, else the stored one.
  KvString styleName() const {
    KvDbObjectPtr record;
    if (!styleId.isNull() && styleId.openCore(record, KvDb::openForReading) == eOk && record)
      if (const auto named = KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(record.get()))
        return named->fetchName();
    return storedStyleName;
  }
  // The record of the name in the drawing's text styles; a name the drawing lacks keeps the
  // style as it is (the name is kept for the next save) and, given an audit, is reported there
  // as an error of self. False when the name was not found.
  bool setStyleByName(const KvString& name, KvDbAuditInfo* audit = nullptr,
                      const KvDbObject* self = nullptr) {
    storedStyleName = name;
    if (!database_) return false;
    KvDbObjectId found;
    KvDbObjectPtr table;
    if (!name.isEmpty() &&
        database_->textStyleTableId().openCore(table, KvDb::openForReading) == eOk && table)
      if (const auto styles = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get()))
        found = styles->fetchRecordId(name);
    if (!found.isNull()) {
      styleId = found;
      return true;
    }
    if (audit) {
      audit->printError(self, name, kvdbMessageText(self, eInvalidTextStyle), styleName());
      audit->addErrorsFound(1);
    }
    return false;
  }

  // The first record of the drawing's text styles; null without one.
  KvDbObjectId firstTextStyleId() const {
    if (!database_) return {};
    KvDbObjectPtr table;
    if (database_->textStyleTableId().openCore(table, KvDb::openForReading) != eOk || !table)
      return {};
    const auto styles = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get());
    if (!styles) return {};
    const auto it = styles->newIterator(true, true);
    return it->done() ? KvDbObjectId() : it->recordId();
  }

  // The text as a DWG file before 2007 holds it: with a big font named, the bytes of the big
  // font's code page, which a reader takes as the drawing's; what that code page cannot hold
  // travels as "\U+" escapes. Without one the stream converts to the drawing's code page itself.
  KvString textForOldVersion() const {
    if (bigFontFileName.isEmpty() || !database_) return text;
    const KvCodePage drawing = KvCodePage(database_->fetchDWGCODEPAGE());
    KvCodePage codePage = kvrxCodePageOfBigFont(bigFontFileName);
    if (codePage == kvCodePageUndefined) codePage = drawing;
    KvAnsiString narrow;
    kvTextToNarrow(text.c_str(), text.length(), codePage, codePage, narrow);
    return KvString(KvAnsiString(narrow.c_str(), narrow.length(), codePage));
  }
  // The same bytes for a DXF file before 2007, whose stream converts the characters to the
  // drawing's code page: the big font's bytes go as the characters they are in that code page.
  KvString dxfTextForOldVersion() const {
    if (bigFontFileName.isEmpty() || !database_) return text;
    const KvCodePage drawing = KvCodePage(database_->fetchDWGCODEPAGE());
    KvCodePage codePage = kvrxCodePageOfBigFont(bigFontFileName);
    if (codePage == kvCodePageUndefined) return text;
    KvAnsiString narrow;
    kvTextToNarrow(text.c_str(), text.length(), codePage, codePage, narrow);
    return KvString(KvAnsiString(narrow.c_str(), narrow.length(), drawing));
  }
  // The other half of textForOldVersion and dxfTextForOldVersion: the bytes read in the
  // drawing's code page are taken again in the big font's. A code page 38 big font in a code
  // page 40 drawing reads as it is.
  void rereadOldFileText() {
    if (bigFontFileName.isEmpty() || !database_) return;
    const KvCodePage bigFont = kvrxCodePageOfBigFont(bigFontFileName);
    const KvCodePage drawing = KvCodePage(database_->fetchDWGCODEPAGE());
    if (bigFont == kvCodePageUndefined || (bigFont == KvCodePage(38) && drawing == KvCodePage(40)))
      return;
    const KvAnsiString narrow(text, drawing);
    text = KvString(KvAnsiString(narrow.c_str(), narrow.length(), bigFont));
  }

  // Releases before 14 have no arc-aligned text: its pieces take its place. A text without a
  // style saves the drawing's first, so that the file names a style it holds.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    if (styleId.isNull()) styleId = firstTextStyleId();
    storedStyleName = styleName();
    if (version >= KvDb::kDwgAC1014) return;
    KvResult result = eOk;
    kvdbExplodeToBlockForSave(&result, static_cast<KvDbEntity*>(self), version, true);
  }
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::upgradeAfterLoad(self, format, version);
    // DXF files too: their group 1 holds the big font's bytes before 2007.
    if (version < KvDb::kDwgAC1021) rereadOldFileText();
    // A name the drawing lacks falls back on its first style.
    styleId = KvDbObjectId();
    setStyleByName(storedStyleName);
    if (styleId.isNull()) styleId = firstTextStyleId();
  }

  KvString text;
  KvString fontName;
  KvString bigFontFileName;
  KvDbObjectId styleId;
  KvString storedStyleName;
  KvGePoint3d center;
  double radius = 0.0;
  double widthFactor = 1.0;
  double textHeight = 0.0;
  double characterSpacing = 0.0;
  double offsetFromArc = 0.0;
  double rightOffset = 0.0;
  double leftOffset = 0.0;
  double startAngle = 0.0;
  double endAngle = 0.0;
  int16_t reversed = 0;
  int16_t direction = 1;
  int16_t alignment = 1;
  int16_t side = 1;
  bool bold = false;
  bool italic = false;
  bool underlined = false;
  uint8_t characterSet = 0;
  uint8_t pitchAndFamily = 0;
  bool shapeFont = false;
  KvCmEntityColor textColor{uint32_t(KvCmEntityColor::kByLayer) << 24};
  KvGeVector3d normal{0.0, 0.0, 1.0};
  int16_t followFlip = 0;
  KvDbObjectId arcId;
  // Never filed; emptied whenever the geometry can have changed.
  mutable std::vector<kvdbArcTextGlyphRecord> glyphCache;
  void clearGlyphCache() const { glyphCache.clear(); }
};

#endif  // KV_DB_ARC_ALIGNED_TEXT_IMPL_H
