// MText fields in DWG object records and DXF "MTEXT" records.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvNarrowText.h"
#include "KvTextIterator.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvTextConversion.h"
#include "KvMTextContentsCodePage.h"
#include "KvCodePageTable.h"

namespace {

// Versions from which fields exist (KvDb::DwgVersion numbers).
constexpr int32_t kLineSpacingFrom = KvDb::kDwgAC1500;
constexpr int32_t kBackgroundDwgFrom = KvDb::kDwgAC1018Early;
constexpr int32_t kDefinedHeightFrom = KvDb::kDwgAC701a;
constexpr int32_t kUnicodeFrom = KvDb::kDwgAC1021;
// 28 is no file version; DXF of 2007 itself carries no background groups.
constexpr int32_t kBackgroundDxfFrom = 28;
// The embedded representation and the frame's own background fields: 2018 files.
constexpr int32_t kEmbeddedFrom = 32;
constexpr size_t kChunkUnits = 250;

const KvChar kSubclass[] = u"AcDbMText";

KvDb::DwgVersion versionOf(const KvDbFiler& filer) { return filer.dwgVersion(); }

KvCodePage codePageOf(KvDbDatabase* database) {
  return database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
}

void reportZeroHeight(KvDbMTextImpl* impl, KvDbFiler& filer, KvDbObjectId id) {
  if (filer.filerKind() != KvDb::kFileFiler || impl->data_.textHeight != 0.0) return;
  KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
  const double size = database ? database->fetchTEXTSIZE() : 0.2;
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    char height[64];
    char fix[64];
    std::snprintf(height, sizeof height, "Height (%g)", impl->data_.textHeight);
    std::snprintf(fix, sizeof fix, "Set to %g", size);
    audit->printError(id, KvString(height, kvCodePageUtf8), KvString(u"Not >0"),
                      KvString(fix, kvCodePageUtf8));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  }
  impl->data_.textHeight = size;
}

KvDbObjectId styleForWrite(const KvDbMTextImpl* impl, KvDbDatabase* database) {
  return impl->textStyleId_.isNull() ? KvDbMTextImpl::firstTextStyleOf(database)
                                     : impl->textStyleId_;
}

// The contents as a file before 2007 holds them: each segment in the code page of its font. The
// result holds only the narrow text, which the DWG stream writes as it stands. Without a text
// style to go by the contents stay as they are (the stream then escapes what it cannot hold).
KvString narrowContents(const KvDbMTextImpl* impl, KvDbDatabase* database,
                        bool* converted = nullptr) {
  const KvString& contents = impl->data_.contents;
  if (contents.isEmpty() || !database) return contents;
  try {
    KvAnsiString narrow;
    kvMTextContentsToCodePage(narrow, contents, database, styleForWrite(impl, database));
    if (converted) *converted = true;
    return KvString(narrow);
  } catch (const KvError&) {
    return contents;
  }
}

}  // namespace

KvArray<KvString> kvdbMTextContentChunks(const KvString& text, KvCodePage codePage, bool narrow) {
  KvArray<KvString> chunks;
  KvTextIterator characters(text.wideText(), text.length(), false, codePage, nullptr, nullptr);
  bool full = false;  // the last chunk taken reached the limit
  if (!narrow) {
    KvString piece;
    while (characters.takeChars(int32_t(kChunkUnits), piece) != 0) {
      chunks.append(piece);
      full = piece.length() >= int32_t(kChunkUnits);
    }
  } else {
    // Whole characters, counted by the bytes of their narrow form.
    std::string scratch;
    int32_t start = 0;
    size_t held = 0;
    for (int32_t from = 0; characters.skipChars(1) != 0; from = characters.position()) {
      scratch.clear();
      kvAppendTextAsNarrow(text.wideText() + from, characters.position() - from, codePage,
                           codePage, scratch);
      held += scratch.size();
      full = held >= kChunkUnits;
      if (full || characters.endReached()) {
        chunks.append(text.substring(start, characters.position() - start));
        start = characters.position();
        held = 0;
      }
    }
  }
  // The last chunk goes to the text's own group, empty when the text ended at a boundary.
  if (chunks.isEmpty() || full) chunks.append(KvString());
  return chunks;
}

// --- DWG -----------------------------------------------------------------------------------

void KvDbMText::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbMTextImpl* impl = mtextImpl();
  const KvMTextRendererData& d = impl->data_;
  const MTextColumnData& c = impl->columns_;
  const int32_t version = versionOf(filer);
  filer.writePoint3d(d.location);
  KvGeVector3d normal = d.normal;
  if (normal.x == 0.0 && normal.y == 0.0) normal.z = normal.z < 0.0 ? -1.0 : 1.0;
  filer.writeVector3d(normal);
  filer.writeVector3d(d.xDirection);
  filer.writeDouble(d.referenceWidth);
  if (version >= kDefinedHeightFrom) filer.writeDouble(d.definedHeight);
  filer.writeDouble(d.textHeight);
  filer.writeInt16(d.attachment);
  filer.writeInt16(d.flowDirection);
  filer.writeDouble(d.actualHeight);
  filer.writeDouble(d.actualWidth);
  KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
  // Only a file keeps older versions' narrow text: copies and undo stay in characters.
  if (version < kUnicodeFrom && filer.filerKind() == KvDb::kFileFiler)
    filer.writeString(narrowContents(impl, database));
  else
    filer.writeString(d.contents);
  filer.writeHardPointerRef(styleForWrite(impl, database));
  if (version >= kLineSpacingFrom) {
    filer.writeInt16(int16_t(d.lineSpacingStyle));
    filer.writeDouble(d.lineSpacingFactor);
    filer.writeBool(false);
  }
  if (version >= kBackgroundDwgFrom) {
    const uint8_t flags = impl->backgroundFlags_;
    filer.writeInt32(flags);
    if ((flags & KvMTextBackground::kFill) ||
        (version >= kEmbeddedFrom && (flags & KvMTextBackground::kTextFrame))) {
      filer.writeDouble(impl->backgroundScaleFactor_);
      impl->backgroundColor_.writeDwg(filer);
      filer.writeInt32(int32_t(impl->backgroundTransparency_));
    }
  }
  if (version < kEmbeddedFrom) return;
  // Annotative text keeps its columns in the context data, so files carry no embedded copy; a
  // mark without representations would leave the columns nowhere.
  if (kvdbIsAnnotativeByContextData(this) && filer.filerKind() == KvDb::kFileFiler) {
    filer.writeBool(false);
    return;
  }
  filer.writeBool(true);
  filer.writeInt16(int16_t(impl->embeddedVersion_));
  filer.writeBool(impl->embeddedIsDefault_ != 0);
  filer.writeHardPointerRef(impl->embeddedReferenceId_);
  filer.writeInt32(d.attachment);
  filer.writeVector3d(d.xDirection);
  filer.writePoint3d(d.location);
  filer.writeDouble(d.referenceWidth);
  filer.writeDouble(d.definedHeight);
  filer.writeDouble(d.actualWidth);
  filer.writeDouble(d.actualHeight);
  filer.writeInt16(int16_t(c.columnType));
  if (c.columnType == 0) return;
  const bool manualHeights = !c.autoHeight && c.columnType == 2;
  filer.writeInt32(manualHeights ? int32_t(uint16_t(c.columnHeights.length())) : c.columnCount);
  filer.writeDouble(c.columnWidth);
  filer.writeDouble(c.gutter);
  filer.writeBool(c.autoHeight != 0);
  filer.writeBool(c.flowReversed != 0);
  if (manualHeights) {
    const int32_t count = uint16_t(c.columnHeights.length());
    for (int32_t i = 0; i < count; ++i)
      filer.writeDouble(c.columnHeights[i]);
  }
}

void KvDbMText::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbMTextImpl* impl = mtextImpl();
  impl->resetLayout();
  KvMTextRendererData& d = impl->data_;
  MTextColumnData& c = impl->columns_;
  const int32_t version = versionOf(filer);
  KvAuditInfo* audit = filer.auditInfo();
  d.location = filer.readPoint3d();
  KvGeVector3d normal = filer.readVector3d();
  if (normal.x == 0.0 && normal.y == 0.0) normal.z = normal.z < 0.0 ? -1.0 : 1.0;
  d.assignNormalFromFile(normal, audit, impl->id_);
  d.assignDirectionFromFile(filer.readVector3d(), audit, impl->id_);
  d.referenceWidth = filer.readDouble();
  if (version >= kDefinedHeightFrom) d.definedHeight = filer.readDouble();
  d.textHeight = filer.readDouble();
  d.attachment = uint8_t(filer.readInt16());
  d.flowDirection = uint8_t(filer.readInt16());
  d.actualHeight = filer.readDouble();
  d.actualWidth = filer.readDouble();
  d.contents = filer.readString();
  filer.readHardPointerRef(impl->textStyleId_);
  if (version >= kLineSpacingFrom) {
    d.lineSpacingStyle = uint16_t(filer.readInt16());
    d.lineSpacingFactor = filer.readDouble();
    filer.readBool();
  }
  if (version >= kBackgroundDwgFrom) {
    impl->backgroundFlags_ = uint8_t(filer.readInt32());
    const uint8_t flags = impl->backgroundFlags_;
    if ((flags & KvMTextBackground::kFill) ||
        (version >= kEmbeddedFrom && (flags & KvMTextBackground::kTextFrame))) {
      impl->backgroundScaleFactor_ = filer.readDouble();
      impl->backgroundColor_.readDwg(filer);
      impl->backgroundTransparency_ = uint32_t(filer.readInt32());
    }
  }
  if (version >= kEmbeddedFrom) {
    c.columnType = 0;
    if (filer.readBool()) {
      impl->embeddedVersion_ = uint16_t(filer.readInt16());
      impl->embeddedIsDefault_ = filer.readBool() ? 1 : 0;
      filer.readHardPointerRef(impl->embeddedReferenceId_);
      // The embedded copy repeats the entity's own placement; the entity's values stand.
      filer.readInt32();
      filer.readVector3d();
      filer.readPoint3d();
      for (int32_t i = 0; i < 4; ++i)
        filer.readDouble();
      c.columnType = filer.readInt16();
      if (c.columnType != 0) {
        const int32_t stored = filer.readInt32();
        c.columnCount = MTextColumnData::clampedCount(stored);
        c.columnWidth = filer.readDouble();
        c.gutter = filer.readDouble();
        c.autoHeight = filer.readBool() ? 1 : 0;
        c.flowReversed = filer.readBool() ? 1 : 0;
        // The count is a 16-bit number whatever the field's width: every height it names is
        // read, so that the fields after them stay in step, but no more columns are kept than
        // an MText can have.
        const int32_t count = uint16_t(stored);
        c.columnHeights.resize(0);
        if (c.columnType == 2 && !c.autoHeight && count != 0) {
          for (int32_t i = 0; i < count; ++i) {
            const double height = filer.readDouble();
            if (i < MTextColumnData::kMaxColumns) c.columnHeights.append(height);
          }
        }
      }
    }
  }
  reportZeroHeight(impl, filer, impl->id_);
}

// --- DXF -----------------------------------------------------------------------------------

namespace {

void writeContentsGroups(KvDbDxfFiler& filer, const KvDbMTextImpl* impl) {
  KvString contents = impl->data_.contents;
  const bool narrow = versionOf(filer) < kUnicodeFrom;
  KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
  const KvCodePage codePage = codePageOf(database);
  if (narrow && filer.filerKind() == KvDb::kFileFiler) {
    // The DXF filer encodes wide text in the drawing's code page, so the narrow contents go to
    // it as the characters that encode back to exactly their bytes. When they would not (an
    // escape inside a segment of another code page), the Unicode contents are written instead,
    // which the filer escapes without loss.
    bool done = false;
    const KvString converted = narrowContents(impl, database, &done);
    if (done && !converted.isEmpty()) kvMTextNarrowContentsForDxf(contents, converted, codePage);
  }
  const KvArray<KvString> chunks = kvdbMTextContentChunks(contents, codePage, narrow);
  for (int32_t i = 0; i < chunks.length(); ++i)
    filer.writeTagString(i + 1 < chunks.length() ? 3 : 1, chunks[i]);
}

void writeBackgroundGroups(KvDbDxfFiler& filer, const KvDbMTextImpl* impl, bool bag) {
  const uint8_t flags = impl->backgroundFlags_;
  if (flags == 0) return;
  filer.writeUInt32(90, flags);
  const int32_t version = versionOf(filer);
  const bool more = bag ? flags != KvMTextBackground::kUseDrawingColor
                        : (flags & KvMTextBackground::kFill) ||
                              filer.filerKind() == KvDb::kCopyFiler ||
                              (version >= kEmbeddedFrom && (flags & KvMTextBackground::kTextFrame));
  if (!more) return;
  impl->backgroundColor_.writeDxfGroups(filer, 1);
  filer.writeDouble(45, impl->backgroundScaleFactor_);
  filer.writeInt32(441, int32_t(impl->backgroundTransparency_));
}

}  // namespace

void KvDbMText::writeDxf(KvDbDxfFiler& filer) const {
  if (versionOf(filer) <= KvDb::kDwgAC1009) {
    // Release 12 has no MTEXT: the save's conversion replaced every MText it could explode by
    // single-line text; one still here had nothing to explode. It is left out, and counted with
    // the others for the save's report; a filer outside a save names it alone.
    KvDbFilerController* controller = filer.controller();
    if (controller && controller->countLeftOut(KvString(u"MTEXT"), KvString(u"no text to show")))
      return;
    const KvDbMTextImpl* impl = mtextImpl();
    KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
    if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
      host->reportLeftOut(KvString(u"MTEXT"), 1,
                          KvString(u"left out: MTEXT ") + impl->id_.handleText() +
                              KvString(u": Release 12 has no MTEXT"));
    return;
  }
  KvDbEntity::writeDxf(filer);
}

void KvDbMText::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclass));
  writeDxfMTextGroups(filer, false);
}

void KvDbMText::writeDxfMTextGroups(KvDbDxfFiler& filer, bool embedded) const {
  const KvDbMTextImpl* impl = mtextImpl();
  const KvMTextRendererData& d = impl->data_;
  const MTextColumnData& c = impl->columns_;
  const int32_t version = versionOf(filer);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
  // A bag copies the text as the current scale shows it, through the per-scale accessors; a
  // file holds the entity's own values.
  if (bag) {
    filer.writePoint3d(10, fetchLocation());
    const double height = fetchTextHeight();
    filer.writeDouble(40, height < 1e-16 ? 0.0 : height);
    filer.writeDouble(41, fetchWidth());
    filer.writeDouble(46, fetchDefinedHeight());
    filer.writeInt16(71, int16_t(fetchAttachment()));
  } else {
    filer.writePoint3d(10, d.location);
    filer.writeDouble(40, d.textHeight < 1e-16 ? 0.0 : d.textHeight);
    filer.writeDouble(41, d.referenceWidth);
    if (version >= kDefinedHeightFrom) filer.writeDouble(46, d.definedHeight);
    filer.writeInt16(71, d.attachment);
  }
  filer.writeInt16(72, d.flowDirection);
  writeContentsGroups(filer, impl);
  // A bag names the style always, as it does a text's: the object it is read into may have
  // another one.
  const KvDbObjectId style = styleForWrite(impl, database);
  if (filer.includesDefaults() || bag || style != KvDbMTextImpl::firstTextStyleOf(database))
    filer.writeString(7, impl->styleName(database));
  if (bag) {
    filer.writeVector3d(210, d.normal, 16);
    filer.writeVector3d(11, fetchDirection(), 16);
    filer.writeDouble(42, fetchActualWidth());
    filer.writeDouble(43, fetchActualHeight());
    filer.writeAngle(50, fetchRotation());
    if (version >= kLineSpacingFrom) {
      filer.writeInt16(73, int16_t(d.lineSpacingStyle));
      filer.writeDouble(44, d.lineSpacingFactor);
      filer.writeInt16(75, int16_t(fetchColumnType()));
    }
    if (version >= kBackgroundDxfFrom) writeBackgroundGroups(filer, impl, true);
    return;
  }
  if (filer.includesDefaults() || !(d.normal.x == 0.0 && d.normal.y == 0.0 && d.normal.z == 1.0))
    filer.writeVector3d(210, d.normal, 16);
  if (filer.includesDefaults() ||
      !(d.xDirection.x == 1.0 && d.xDirection.y == 0.0 && d.xDirection.z == 0.0))
    filer.writeVector3d(11, d.xDirection, 16);
  if (version >= kLineSpacingFrom) {
    filer.writeInt16(73, int16_t(d.lineSpacingStyle));
    filer.writeDouble(44, d.lineSpacingFactor);
  }
  if (version >= kBackgroundDxfFrom) writeBackgroundGroups(filer, impl, false);
  if (embedded || version < kEmbeddedFrom || c.columnType == 0 ||
      filer.filerKind() != KvDb::kFileFiler)
    return;
  filer.writeEmbeddedObjectStart();
  filer.writeUInt16(70, 1);
  filer.writeVector3d(10, d.xDirection, 16);
  filer.writePoint3d(11, d.location);
  filer.writeDouble(40, d.referenceWidth);
  filer.writeDouble(41, d.definedHeight);
  filer.writeDouble(42, d.actualWidth);
  filer.writeDouble(43, d.actualHeight);
  filer.writeInt16(71, int16_t(c.columnType));
  filer.writeUInt16(
      72, c.columnType == 1 ? uint16_t(c.columnCount) : uint16_t(c.columnHeights.length()));
  filer.writeDouble(44, c.columnWidth);
  filer.writeDouble(45, c.gutter);
  filer.writeInt16(73, c.autoHeight ? 1 : 0);
  filer.writeInt16(74, c.flowReversed ? 1 : 0);
  for (int32_t i = 0; i < c.columnHeights.length(); ++i)
    filer.writeDouble(46, c.columnHeights[i]);
}

namespace {

void readStyleByName(KvDbMText& self, KvDbMTextImpl* impl, KvDbDxfFiler& filer) {
  KvString name;
  filer.readString(name);
  KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
  KvDbObjectId found;
  if (database) {
    KvDbObjectPtr table;
    const KvDbObjectId tableId = database->textStyleTableId();
    if (!tableId.isNull() && tableId.openCore(table, KvDb::openForReading) == eOk)
      if (const KvSmartPtr<KvDbSymbolTable> styles = KvDbSymbolTable::cast(table.get()))
        found = styles->fetchRecordId(name);
  }
  if (!found.isNull()) {
    impl->textStyleId_ = found;
    return;
  }
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    audit->printError(impl->id_, KvString(u"TextStyle (") + name + KvString(u")"),
                      KvString(u"Invalid"), impl->styleName(database));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  }
  (void)self;
}

void readEmbeddedObject(MTextColumnData& c, KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 44:
        c.columnWidth = filer.readDouble();
        break;
      case 45:
        c.gutter = filer.readDouble();
        break;
      case 46: {
        const double height = filer.readDouble();
        // The heights follow their count; a file cannot grow them past what a count can say.
        if (c.columnHeights.length() < MTextColumnData::kMaxColumns) c.columnHeights.append(height);
        break;
      }
      case 71:
        c.columnType = filer.readInt16();
        break;
      case 72:
        c.columnCount = MTextColumnData::clampedCount(filer.readUInt16());
        c.columnHeights.resize(0);
        break;
      case 73:
        c.autoHeight = filer.readInt16() != 0 ? 1 : 0;
        break;
      case 74:
        c.flowReversed = filer.readInt16() != 0 ? 1 : 0;
        break;
      default:
        // 10, 11, 40 to 43 and 70 repeat the entity's own values; anything else is skipped.
        break;
    }
  }
}

}  // namespace

KvResult KvDbMText::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  KvDbMTextImpl* impl = mtextImpl();
  const KvCmEntityColor color = impl->color_;
  if (color.colorMethod() == KvCmEntityColor::kNone ||
      (color.isByACI() && uint16_t(color.color() & 0xFFFF) == 257))
    impl->color_.assignColorIndex(256);
  return readDxfMTextGroups(filer, false);
}

KvResult KvDbMText::readDxfMTextGroups(KvDbDxfFiler& filer, bool embedded) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  impl->resetLayout();
  KvMTextRendererData& d = impl->data_;
  KvAuditInfo* audit = filer.auditInfo();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  KvString contents;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 1:
      case 3:
        contents += filer.readStringValue();
        break;
      case 7:
        readStyleByName(*this, impl, filer);
        break;
      case 10: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        if (bag)
          putLocation(p);
        else
          d.location = p;
        break;
      }
      case 11: {
        KvGeVector3d v;
        filer.readVector3d(v);
        if (bag)
          putDirection(v);
        else
          d.assignDirectionFromFile(v, audit, impl->id_);
        break;
      }
      case 40: {
        const double h = filer.readDouble();
        if (bag)
          putTextHeight(h);
        else
          d.textHeight = h;
        break;
      }
      case 41: {
        const double w = filer.readDouble();
        if (bag)
          putWidth(w);
        else
          d.referenceWidth = w;
        break;
      }
      case 42: {
        const double w = filer.readDouble();
        if (!bag) d.actualWidth = w;
        break;
      }
      case 43: {
        const double h = filer.readDouble();
        if (!bag) d.actualHeight = h;
        break;
      }
      case 44:
        d.lineSpacingFactor = filer.readDouble();
        break;
      case 45:
        impl->backgroundScaleFactor_ = filer.readDouble();
        break;
      case 46: {
        const double h = filer.readDouble();
        if (bag)
          putDefinedHeight(h);
        else
          d.definedHeight = h;
        break;
      }
      case 50: {
        const double a = filer.readAngle();
        if (bag) {
          putRotation(a);
        } else {
          d.xDirection = KvGeVector3d(std::cos(a), std::sin(a), 0.0)
                             .applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(d.normal));
        }
        break;
      }
      case 63:
        filer.pushBackItem();
        impl->backgroundColor_.readDxfGroups(filer, 1);
        break;
      case 71: {
        const int16_t a = filer.readInt16();
        if (bag)
          putAttachment(a < 1 || a > 9 ? 1 : a);
        else
          d.attachment = uint8_t(a == 0 || a > 9 || a < 0 ? 1 : a);
        break;
      }
      case 72: {
        const int16_t f = filer.readInt16();
        d.flowDirection = uint8_t(f == 0 || f > 5 || f < 0 ? 5 : f);
        break;
      }
      case 73:
        d.lineSpacingStyle = uint16_t(filer.readInt16());
        break;
      case 75:
        if (bag)
          putColumnType(filer.readInt16());
        else
          impl->readDxfCommonGroup(filer, *this, code);
        break;
      case 90:
        impl->backgroundFlags_ = uint8_t(filer.readUInt32());
        break;
      case 210: {
        KvGeVector3d n;
        filer.readVector3d(n);
        d.assignNormalFromFile(n, audit, impl->id_);
        break;
      }
      case 441:
        impl->backgroundTransparency_ = filer.readUInt32();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  if (bag) {
    putContents(contents);
    return eOk;
  }
  d.contents = contents;
  if (!embedded && filer.filerKind() == KvDb::kFileFiler && filer.atEmbeddedObjectStart())
    readEmbeddedObject(impl->columns_, filer);
  reportZeroHeight(impl, filer, impl->id_);
  return eOk;
}
