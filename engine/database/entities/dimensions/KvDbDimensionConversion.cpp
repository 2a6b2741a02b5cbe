// What a dimension does before it is saved for an older version and after it was read from one:
// overrides whose form changed between versions are translated, and what the older version
// cannot hold travels in round-trip extended data and in the "ACAD_XREC_ROUNDTRIP" record.
#include <cmath>
#include <cstring>
#include <string>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbRecomposeData.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvDbDxfFiler.h"
#include "KvMTextContentsCodePage.h"
#include "KvResBuf.h"
#include "KvSysvarErrors.h"

namespace {

const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kStrikeThroughList[] = u"ACAD_STRIKETHROUGH_RT";
const KvChar kDynamicList[] = u"ISDYNAMIC";

constexpr double kZero = 1e-10;

// Extended-data codes.
constexpr int32_t kXdApp = 1001;
constexpr int32_t kXdString = 1000;
constexpr int32_t kXdBinary = 1004;
constexpr int32_t kXdHandle = 1005;
constexpr int32_t kXdReal = 1040;
constexpr int32_t kXdInt16 = 1070;

// DIMSTYLE group codes of the overrides translated here.
constexpr int16_t kDimblkName[] = {5, 6, 7};
constexpr int16_t kDimblkHandle[] = {342, 343, 344};
// DIMTXSTY, DIMLDRBLK, DIMBLK, DIMBLK1, DIMBLK2, DIMLTYPE, DIMLTEX1 and DIMLTEX2.
constexpr int16_t kHandleOverrides[] = {340, 341, 342, 343, 344, 345, 346, 347};
constexpr int16_t kDimscale = 40;
constexpr int16_t kDimazin = 79;
constexpr int16_t kDimadec = 179;
constexpr int16_t kDimdec = 271;
// The result-buffer code of an integer limit of a refused value.
constexpr int32_t kIntLimit = 5010;
constexpr int16_t kDimunit = 270;
constexpr int16_t kDimfrac = 276;
constexpr int16_t kDimlunit = 277;
constexpr int16_t kDimtmove = 279;
constexpr int16_t kDimfit = 287;
constexpr int16_t kDimatfit = 289;

// Round-trip records of the Release 2007 variables and of the text fill, each one application
// with (1070 marker, value).
const KvChar kArcSymbolApp[] = u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL";
const KvChar kJogAngleApp[] = u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL";
const KvChar kTextFillApp[] = u"ACAD_DSTYLE_DIMTEXT_FILL";
const KvChar kExtEnabledApp[] = u"ACAD_DSTYLE_DIMEXT_ENABLED";
const KvChar kExtLengthApp[] = u"ACAD_DSTYLE_DIMEXT_LENGTH";
const KvChar kLinetypeApp[] = u"ACAD_DSTYLE_DIM_LINETYPE";
const KvChar kExt1LinetypeApp[] = u"ACAD_DSTYLE_DIM_EXT1_LINETYPE";
const KvChar kExt2LinetypeApp[] = u"ACAD_DSTYLE_DIM_EXT2_LINETYPE";
const KvChar kFlipApp[] = u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL";
const KvChar kFlipWhichApp[] = u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL";
constexpr int16_t kArcSymbolMarker = 379;
constexpr int16_t kJogAngleMarker = 384;
constexpr int16_t kFillMarker = 376;
constexpr int16_t kFillColorMarker = 377;
constexpr int16_t kExtEnabledMarker = 383;
constexpr int16_t kExtLengthMarker = 378;
constexpr int16_t kLinetypeMarker = 380;
constexpr int16_t kExt1LinetypeMarker = 381;
constexpr int16_t kExt2LinetypeMarker = 382;
constexpr int16_t kFlipMarker = 385;
constexpr int16_t kFlipWhichMarker = 386;

bool isInt16(const KvResBufPtr& item) { return item && item->groupCode() == kXdInt16; }

// The text without its strike-through codes "\K" and "\k"; an escaped backslash ("\\") starts
// no code and stays. A lone end code "\k" goes too, with the round-trip record, though no
// "\K" came before it: it is no less foreign to the older versions.
std::u16string withoutStrikeThrough(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      const char16_t next = text[i + 1];
      if (next == u'\\') {
        out += u"\\\\";
        ++i;
        continue;
      }
      if (next == u'K' || next == u'k') {
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

KvResBufPtr chainOf(std::initializer_list<KvResBufPtr> items) {
  KvResBufPtr head, tail;
  for (const KvResBufPtr& item : items)
    tail = kvdbAppendItem(head, tail, item);
  return head;
}

void writeRecord(KvDbDimension& d, const KvChar* app, std::initializer_list<KvResBufPtr> items) {
  KvDbDatabase* database = d.owningDatabase();
  if (!database) return;
  database->ensureRegApp(KvString(app));
  KvResBufPtr head = KvResBuf::createWithString(kXdApp, app);
  KvResBufPtr tail = head;
  for (const KvResBufPtr& item : items)
    tail = kvdbAppendItem(head, tail, item);
  d.setXData(head.get());
}

void removeRecord(KvDbDimension& d, const KvChar* app) {
  const KvResBufPtr bare = KvResBuf::createWithString(kXdApp, app);
  d.setXData(bare.get());
}

KvResBufPtr markedValue(int16_t marker, const KvResBufPtr& value) {
  const KvResBufPtr head = KvResBuf::createWithInt16(kXdInt16, marker);
  head->linkNext(value.get());
  return head;
}

KvResBufPtr handleItem(KvDbObjectId id) {
  KvResBufPtr item = KvResBuf::create(kXdHandle);
  item->storeObjectId(id);
  return item;
}

// The value item after the record's first marker, when the marker is the expected one.
KvResBufPtr recordValue(const KvDbDimension& d, const KvChar* app, int16_t marker) {
  const KvResBufPtr head = d.xDataFor(KvString(app));
  if (!head) return nullptr;
  const KvResBufPtr first = head->nextInChain();
  if (!isInt16(first) || first->int16Value() != marker) return nullptr;
  return first->nextInChain();
}

KvDbDimStyleTableRecordPtr openStyle(const KvDbDimension& d) {
  const KvDbObjectId id = d.fetchDimensionStyle();
  if (id.isNull()) return nullptr;
  const KvSmartPtr<KvDbObject> object = id.open();
  return KvDbDimStyleTableRecord::query(object.get());
}

using LinetypeGetter = KvDbObjectId (KvDbDimension::*)() const;
using StyleLinetypeGetter = KvDbObjectId (KvDbDimStyleTableRecord::*)() const;
using LinetypeSetter = void (KvDbDimension::*)(const KvDbObjectId&);

void writeLinetypeRecord(KvDbDimension& d, const KvChar* app, int16_t marker, LinetypeGetter get,
                         StyleLinetypeGetter styleGet) {
  const KvDbDimStyleTableRecordPtr style = openStyle(d);
  const KvDbObjectId own = (d.*get)();
  if (style && (style.get()->*styleGet)() == own) return;
  writeRecord(d, app, {markedValue(marker, handleItem(own))});
}

// The record's value goes to the dimension through its checked setter; one the drawing refuses
// keeps the record.
void readLinetypeRecord(KvDbDimension& d, const KvChar* app, int16_t marker, LinetypeSetter put) {
  KvDbDatabase* database = d.owningDatabase();
  if (!database || !d.xDataFor(KvString(app))) return;
  if (const KvResBufPtr v = recordValue(d, app, marker); v && v->groupCode() == kXdHandle) {
    try {
      (d.*put)(v->objectIdValue(database));
    } catch (const KvError& e) {
      if (!KvDbDimOverrides::isRefusedValue(e)) throw;
      return;
    }
  }
  removeRecord(d, app);
}

}  // namespace

// --- round-trip records ---------------------------------------------------------------------

void KvDbDimensionImpl::writeArcLengthSymbolXData(KvDbDimension* self) {
  const KvDbDimStyleTableRecordPtr style = openStyle(*self);
  if (style && style->fetchDimarcsym() == self->fetchDimarcsym()) return;
  writeRecord(
      *self, kArcSymbolApp,
      {markedValue(kArcSymbolMarker, KvResBuf::createWithInt16(kXdInt16, self->fetchDimarcsym()))});
}

void KvDbDimensionImpl::readArcLengthSymbolXData(KvDbDimension* self) {
  if (!self->xDataFor(KvString(kArcSymbolApp))) return;
  if (const KvResBufPtr v = recordValue(*self, kArcSymbolApp, kArcSymbolMarker); isInt16(v))
    KvDbDimOverrides::setDimarcsym(*self, v->int16Value(), false);
  removeRecord(*self, kArcSymbolApp);
}

void KvDbDimensionImpl::writeJogAngleXData(KvDbDimension* self) {
  const KvDbDimStyleTableRecordPtr style = openStyle(*self);
  if (style && style->fetchDimjogang() == self->fetchDimjogang()) return;
  writeRecord(
      *self, kJogAngleApp,
      {markedValue(kJogAngleMarker, KvResBuf::createWithReal(kXdReal, self->fetchDimjogang()))});
}

void KvDbDimensionImpl::readJogAngleXData(KvDbDimension* self) {
  if (!self->xDataFor(KvString(kJogAngleApp))) return;
  if (const KvResBufPtr v = recordValue(*self, kJogAngleApp, kJogAngleMarker);
      v && v->groupCode() == kXdReal)
    KvDbDimOverrides::setDimjogang(*self, v->doubleValue(), false);
  removeRecord(*self, kJogAngleApp);
}

void KvDbDimensionImpl::writeTextFillXData(KvDbDimension* self) {
  if (!self->owningDatabase()) return;
  const KvDbDimStyleTableRecordPtr style = openStyle(*self);
  const int16_t fill = self->fetchDimtfill();
  const uint32_t color = self->fetchDimtfillclr().packedColor();
  if (style && style->fetchDimtfill() == fill && style->fetchDimtfillclr().packedColor() == color)
    return;
  KvResBufPtr items = markedValue(kFillMarker, KvResBuf::createWithInt16(kXdInt16, fill));
  if (fill == 2) {
    const uint32_t words[6] = {24, 1, color, 0, 0, 0};
    KvBinaryData bytes;
    for (uint32_t word : words)
      for (int shift = 0; shift < 32; shift += 8)
        bytes.pushBack(uint8_t(word >> shift));
    KvResBufPtr chunk = KvResBuf::create(kXdBinary);
    chunk->storeByteArray(bytes);
    KvResBuf::lastInChain(items.get())->linkNext(markedValue(kFillColorMarker, chunk).get());
  }
  writeRecord(*self, kTextFillApp, {items});
}

void KvDbDimensionImpl::readTextFillXData(KvDbDimension* self) {
  const KvResBufPtr head = self->xDataFor(KvString(kTextFillApp));
  if (!head) return;
  for (KvResBufPtr item = head->nextInChain(); item; item = item->nextInChain()) {
    if (!isInt16(item)) continue;
    const int16_t marker = item->int16Value();
    const KvResBufPtr value = item->nextInChain();
    if (marker == kFillMarker && isInt16(value)) {
      KvDbDimOverrides::setDimtfill(*self, value->int16Value(), false);
      item = value;
    } else if (marker == kFillColorMarker && value && value->groupCode() == kXdBinary) {
      const KvBinaryData bytes = value->byteArrayValue();
      if (bytes.length() >= 12) {
        uint32_t packed = 0;
        for (int i = 0; i < 4; ++i)
          packed |= uint32_t(bytes[8 + i]) << (8 * i);
        KvCmColor color;
        color.setPackedColor(packed);
        self->putDimtfillclr(color);
      }
      item = value;
    }
  }
  removeRecord(*self, kTextFillApp);
}

void KvDbDimensionImpl::writeDimextEnabledXData(KvDbDimension* self) {
  const KvDbDimStyleTableRecordPtr style = openStyle(*self);
  const bool fixedOn = self->fetchDimfxlon() != 0;
  if (style && (style->fetchDimfxlon() != 0) == fixedOn) return;
  writeRecord(*self, kExtEnabledApp,
              {markedValue(kExtEnabledMarker, KvResBuf::createWithInt16(kXdInt16, fixedOn))});
}

void KvDbDimensionImpl::readDimextEnabledXData(KvDbDimension* self) {
  if (!self->xDataFor(KvString(kExtEnabledApp))) return;
  if (const KvResBufPtr v = recordValue(*self, kExtEnabledApp, kExtEnabledMarker); isInt16(v))
    KvDbDimOverrides::setDimfxlon(*self, v->int16Value() != 0, false);
  removeRecord(*self, kExtEnabledApp);
}

void KvDbDimensionImpl::writeDimextLengthXData(KvDbDimension* self) {
  if (self->fetchDimfxlon() == 0) return;
  const KvDbDimStyleTableRecordPtr style = openStyle(*self);
  if (style && style->fetchDimfxl() == self->fetchDimfxl()) return;
  writeRecord(
      *self, kExtLengthApp,
      {markedValue(kExtLengthMarker, KvResBuf::createWithReal(kXdReal, self->fetchDimfxl()))});
}

void KvDbDimensionImpl::readDimextLengthXData(KvDbDimension* self) {
  if (!self->xDataFor(KvString(kExtLengthApp))) return;
  if (const KvResBufPtr v = recordValue(*self, kExtLengthApp, kExtLengthMarker);
      v && v->groupCode() == kXdReal) {
    try {
      KvDbDimOverrides::setDimfxl(*self, v->doubleValue(), true);
    } catch (const KvError& e) {
      // A length the variable refuses stays in its record, as the file gave it, rather than
      // stop the load.
      if (!KvDbDimOverrides::isRefusedValue(e)) throw;
      return;
    }
  }
  removeRecord(*self, kExtLengthApp);
}

void KvDbDimensionImpl::writeDimLinetypeXData(KvDbDimension* self) {
  writeLinetypeRecord(*self, kLinetypeApp, kLinetypeMarker, &KvDbDimension::fetchDimltype,
                      &KvDbDimStyleTableRecord::fetchDimltype);
}

void KvDbDimensionImpl::readDimLinetypeXData(KvDbDimension* self) {
  readLinetypeRecord(*self, kLinetypeApp, kLinetypeMarker, &KvDbDimension::putDimltype);
}

void KvDbDimensionImpl::writeDimExt1LinetypeXData(KvDbDimension* self) {
  writeLinetypeRecord(*self, kExt1LinetypeApp, kExt1LinetypeMarker, &KvDbDimension::fetchDimltex1,
                      &KvDbDimStyleTableRecord::fetchDimltex1);
}

void KvDbDimensionImpl::readDimExt1LinetypeXData(KvDbDimension* self) {
  readLinetypeRecord(*self, kExt1LinetypeApp, kExt1LinetypeMarker, &KvDbDimension::putDimltex1);
}

void KvDbDimensionImpl::writeDimExt2LinetypeXData(KvDbDimension* self) {
  writeLinetypeRecord(*self, kExt2LinetypeApp, kExt2LinetypeMarker, &KvDbDimension::fetchDimltex2,
                      &KvDbDimStyleTableRecord::fetchDimltex2);
}

void KvDbDimensionImpl::readDimExt2LinetypeXData(KvDbDimension* self) {
  readLinetypeRecord(*self, kExt2LinetypeApp, kExt2LinetypeMarker, &KvDbDimension::putDimltex2);
}

void KvDbDimensionImpl::writeFlipArrowXData(KvDbDimension* self) {
  const int16_t flips = int16_t((flipArrow1_ ? 1 : 0) | (flipArrow2_ ? 2 : 0));
  if (flips == 0) return;
  writeRecord(*self, kFlipApp, {markedValue(kFlipMarker, KvResBuf::createWithInt16(kXdInt16, 0))});
  writeRecord(*self, kFlipWhichApp,
              {markedValue(kFlipWhichMarker, KvResBuf::createWithInt16(kXdInt16, flips))});
}

// The flips go straight to the fields the writer took them from, not through the setters that
// also reach a scale representation: files of these versions carry no representations.
void KvDbDimensionImpl::readFlipArrowXData(KvDbDimension* self) {
  if (const KvResBufPtr v = recordValue(*self, kFlipWhichApp, kFlipWhichMarker); isInt16(v)) {
    flipArrow1_ = (v->int16Value() & 1) != 0;
    flipArrow2_ = (v->int16Value() & 2) != 0;
  }
  if (self->xDataFor(KvString(kFlipWhichApp))) removeRecord(*self, kFlipWhichApp);
  if (self->xDataFor(KvString(kFlipApp))) removeRecord(*self, kFlipApp);
}

void KvDbDimensionImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (id_.isNull()) return;
  auto* d = static_cast<KvDbDimension*>(self);
  const int32_t v = int32_t(version);
  const auto openForWrite = [&] {
    if (!self->isOpenForWrite()) self->upgradeToWrite();
  };
  // Other readers drop a dimension without its block, in every version: it goes into the file
  // with the block its geometry gives, converted for the file as the blocks walked before it.
  if (lacksBlock()) {
    openForWrite();
    if (rebuildMissingBlock(d)) {
      const KvDbObjectPtr block = blockId_.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(block.get())->downgradeForSave(block.get(), format, version);
      block->downgradeToRead();
    }
  }
  if (v <= int32_t(KvDb::kDwgAC1014)) {
    openForWrite();
    for (int i = 0; i < 3; ++i) {
      const KvResBufPtr item = KvDbDimOverrides::overrideItem(*d, kDimblkHandle[i]);
      if (!item || item->groupCode() != kXdHandle || !database_) continue;
      KvString name = kvdbArrowBlockName(item->objectIdValue(database_));
      name.toUpper();
      KvDbDimOverrides::writeOverrideList(*d, kDimblkName[i],
                                          KvResBuf::createWithString(kXdString, name));
      KvDbDimOverrides::removeOverride(*d, kDimblkHandle[i]);
    }
    if (KvDbDimOverrides::overrideItem(*d, kDimlunit) ||
        KvDbDimOverrides::overrideItem(*d, kDimfrac))
      KvDbDimOverrides::writeOverrideList(
          *d, kDimunit,
          KvResBuf::createWithInt16(
              kXdInt16, int16_t(kvdbDimunitFromLunitFrac(d->fetchDimlunit(), d->fetchDimfrac()))));
    if (KvDbDimOverrides::overrideItem(*d, kDimtmove) ||
        KvDbDimOverrides::overrideItem(*d, kDimatfit))
      KvDbDimOverrides::writeOverrideList(
          *d, kDimfit,
          KvResBuf::createWithInt16(
              kXdInt16, int16_t(kvdbDimfitFromAtfitTmove(d->fetchDimatfit(), d->fetchDimtmove()))));
  }
  if (v <= int32_t(KvDb::kDwgAC1009)) {
    // A Release 12 file numbers its table records anew and holds no dimension text style,
    // leader arrow or dimension linetypes: an override naming one by handle would name nothing
    // there. The dimension's block keeps what they drew.
    for (const int16_t code : kHandleOverrides) {
      const KvResBufPtr item = KvDbDimOverrides::overrideItem(*d, code);
      if (!item || item->groupCode() != kXdHandle) continue;
      openForWrite();
      KvDbDimOverrides::removeOverride(*d, code);
    }
  }
  if (v >= int32_t(KvDb::kDwgAC1500) && v <= int32_t(KvDb::kDwgAC1018)) {
    openForWrite();
    writeArcLengthSymbolXData(d);
    writeJogAngleXData(d);
    writeTextFillXData(d);
    writeDimextEnabledXData(d);
    writeDimextLengthXData(d);
    writeDimLinetypeXData(d);
    writeDimExt1LinetypeXData(d);
    writeDimExt2LinetypeXData(d);
    writeFlipArrowXData(d);
  }
  if (v <= int32_t(KvDb::kDwgAC1024)) {
    const std::u16string stripped = withoutStrikeThrough(dimensionText_.view());
    if (KvString(stripped) != dimensionText_) {
      openForWrite();
      if (const KvSmartPtr<KvDbXrecord> record =
              kvdbExtensionRecord(self, KvString(kRoundTripKey), /*create=*/true)) {
        const KvResBufPtr chain =
            chainOf({KvResBuf::createWithString(102, kStrikeThroughList),
                     KvResBuf::createWithReal(40, kvdbTextCheckValue(KvString(stripped))),
                     KvResBuf::createWithString(1, dimensionText_)});
        record->storeResBufChain(chain.get(), database_);
        dimensionText_ = KvString(stripped);
      }
    }
  }
  if (v <= int32_t(KvDb::kDwgAC1024)) {
    // An annotative dimension goes into the older file at the scale of the representation it
    // shows now. A scale that cannot be had, or is 0, would put an infinity into the file:
    // DIMSCALE 1 then.
    if (const KvDbObjectContextDataPtr current = currentContextData())
      if (const auto data = KvDbDimensionObjectContextData::query(current.get())) {
        double scale = 0.0;
        bool known = false;
        try {
          known = data->getScale(scale) == eOk && std::isfinite(scale) && std::fabs(scale) > kZero;
        } catch (const KvError&) {
          // A scale id naming another kind of object: no scale either.
        }
        openForWrite();
        KvDbDimOverrides::writeOverrideList(
            *d, kDimscale, KvResBuf::createWithReal(kXdReal, known ? 1.0 / scale : 1.0));
      }
  }
  if (v <= int32_t(KvDb::kDwgAC1021) && d->isConstraintDimension()) {
    openForWrite();
    if (const KvSmartPtr<KvDbXrecord> record =
            kvdbExtensionRecord(self, KvString(kRoundTripKey), /*create=*/true)) {
      const KvResBufPtr chain = chainOf(
          {KvResBuf::createWithString(102, kDynamicList), KvResBuf::createWithInt16(70, 1)});
      record->storeResBufChain(chain.get(), database_);
    }
    d->putVisibility(1);
  }
  // A round trip through an older version is no change of the drawing.
  clearState(KvDbObjectState::kGraphicsModified);
}

void KvDbDimensionImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                         KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (id_.isNull()) return;
  auto* d = static_cast<KvDbDimension*>(self);
  const int32_t v = int32_t(version);
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  if (const KvResBufPtr unit = KvDbDimOverrides::overrideItem(*d, kDimunit)) {
    if (v > int32_t(KvDb::kDwgAC1009) && isInt16(unit)) {
      const int16_t lunit = int16_t(kvdbLunitFromDimunit(unit->int16Value()));
      const int16_t frac = int16_t(kvdbFracFromDimunit(unit->int16Value()));
      if (d->fetchDimlunit() != lunit)
        KvDbDimOverrides::writeOverrideList(*d, kDimlunit,
                                            KvResBuf::createWithInt16(kXdInt16, lunit));
      if (d->fetchDimfrac() != frac)
        KvDbDimOverrides::writeOverrideList(*d, kDimfrac,
                                            KvResBuf::createWithInt16(kXdInt16, frac));
    }
    KvDbDimOverrides::removeOverride(*d, kDimunit);
  }
  if (v <= int32_t(KvDb::kDwgAC1014)) {
    if (const KvResBufPtr fit = KvDbDimOverrides::overrideItem(*d, kDimfit)) {
      if (isInt16(fit)) {
        const int16_t atfit = int16_t(kvdbAtfitFromDimfit(fit->int16Value()));
        const int16_t tmove = int16_t(kvdbTmoveFromDimfit(fit->int16Value()));
        if (d->fetchDimatfit() != atfit)
          KvDbDimOverrides::writeOverrideList(*d, kDimatfit,
                                              KvResBuf::createWithInt16(kXdInt16, atfit));
        if (d->fetchDimtmove() != tmove)
          KvDbDimOverrides::writeOverrideList(*d, kDimtmove,
                                              KvResBuf::createWithInt16(kXdInt16, tmove));
      }
      KvDbDimOverrides::removeOverride(*d, kDimfit);
    }
    if (format == kFileTypeDwg && (dimensionTypeCode() == 2 || dimensionTypeCode() == 5))
      takeAngularDecimals(d);
  }
  if (v <= int32_t(KvDb::kDwgAC1018)) {
    readArcLengthSymbolXData(d);
    readJogAngleXData(d);
    readTextFillXData(d);
    readDimextEnabledXData(d);
    readDimextLengthXData(d);
    readDimLinetypeXData(d);
    readDimExt1LinetypeXData(d);
    readDimExt2LinetypeXData(d);
    readFlipArrowXData(d);
  }
  if (v <= int32_t(KvDb::kDwgAC1024)) {
    if (const KvSmartPtr<KvDbXrecord> record =
            kvdbExtensionRecord(self, KvString(kRoundTripKey), /*create=*/false)) {
      KvResBufPtr item = record->dataChain(database_);
      const bool strike =
          item && item->groupCode() == 102 && item->stringValue() == kStrikeThroughList;
      const bool dynamic = item && item->groupCode() == 102 && item->stringValue() == kDynamicList;
      if (strike) {
        item = item->nextInChain();
        if (item && item->groupCode() == 40) {
          const double stored = item->doubleValue();
          item = item->nextInChain();
          const KvString text = item && item->groupCode() == 1 ? item->stringValue() : KvString();
          if (std::fabs(kvdbTextCheckValue(dimensionText_) - stored) <= kZero)
            dimensionText_ = text;
          // The objects the record names were made for the older version's view of the text.
          // Only objects of this dimension (owned by it or by its extension dictionary) may go;
          // a name of anything else is reported and the object kept.
          for (item = item ? item->nextInChain() : item; item; item = item->nextInChain()) {
            if (item->groupCode() != 340) continue;
            const KvDbObjectId named = item->objectIdValue(database_);
            KvSmartPtr<KvDbObject> object;
            if (named.isNull() || named.openCore(object, KvDb::openForWriting) != eOk) continue;
            const KvDbObjectId owner = object->ownerObjectId();
            if (owner == id_ || (!owner.isNull() && owner == d->extensionDictionaryId())) {
              object->setErased(true);
            } else if (database_ && database_->hostServices()) {
              KvString warning;
              warning.setFormatted(
                  u"Dimension %ls: its round-trip record names object %ls, which it does not "
                  u"own; the object is kept",
                  id_.handleText().c_str(), named.handleText().c_str());
              database_->hostServices()->reportWarningText(warning);
            }
          }
        }
      }
      if (dynamic && v <= int32_t(KvDb::kDwgAC1021)) {
        const KvResBufPtr flag = item->nextInChain();
        if (flag && flag->groupCode() == 70 && flag->int16Value() != 0) d->putVisibility(0);
      }
      // A record of another kind stays for its own reader.
      if (strike || dynamic || !item || item->groupCode() != 102)
        kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));
    }
  }
  // DXF files before R2007 hold the text in its fonts' code pages as DWG files do.
  if (v < int32_t(KvDb::kDwgAC1021)) convertTextForLoad(d);
  // The representations as read put in order: one default, and an annotative dimension shows
  // the current scale's.
  fixDefaultContextData(self, format, version);
  // Files up to R2010 carry an annotative dimension at 1 over the scale it showed when saved (the
  // save for them writes it so); in the drawing its DIMSCALE is 0 again, each representation
  // giving its own. Newer files say what the drawing says, and a zero already there needs no
  // override of its own.
  if (v <= int32_t(KvDb::kDwgAC1024)) {
    const KvDbObjectContextDataManager* manager = contextDataManager();
    const KvDbContextDataSubManager* scales =
        manager ? manager->subManager(kvdbAnnotationScalesCollection) : nullptr;
    if (scales && !scales->entries().empty() && std::fabs(d->fetchDimscale()) > kZero)
      KvDbDimOverrides::writeOverrideList(*d, kDimscale, KvResBuf::createWithReal(kXdReal, 0.0));
  }
  // A dimension that an older version left on a layer made for one scale goes back to its own
  // layer with that scale's representation. The drawing's recompose list names the dimensions
  // whose composition after the read does that; doing it here too would be a second time.
  if (!kvdbIsRecomposeId(database_, id_)) {
    KvDbObjectContextDataManager* manager = contextDataManager();
    const KvDbContextDataSubManager* scales =
        manager ? manager->subManager(kvdbAnnotationScalesCollection) : nullptr;
    const size_t before = scales ? scales->entries().size() : 0;
    try {
      restoreAnnotativeLayer(self);
    } catch (const KvError& error) {
      // A layer whose scale record is damaged or of another kind: the dimension stays where
      // the file put it, and the read goes on.
      if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
        host->reportObjectWarning(error.resultCode(), id_);
    }
    scales = manager ? manager->subManager(kvdbAnnotationScalesCollection) : nullptr;
    // Representations become persistent when the object closes, which a read leaves alone: the
    // one the layer gave back goes into the extension dictionary now, so the next file holds it.
    if (manager && scales && scales->entries().size() > before) {
      const KvResult saved = manager->saveToExtensionDictionary(self);
      if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
          host && saved != eOk)
        host->reportObjectWarning(saved, id_);
    }
  }
  clearState(KvDbObjectState::kGraphicsModified);
}

void KvDbDimensionImpl::takeAngularDecimals(KvDbDimension* self) {
  if (!database_) return;
  if (!KvDbDimOverrides::overrideItem(*self, kDimadec)) {
    const KvResBufPtr own = KvDbDimOverrides::overrideItem(*self, kDimdec);
    const int16_t decimals = isInt16(own) ? own->int16Value() : database_->fetchDIMDEC();
    try {
      self->putDimadec(decimals);
    } catch (const KvError& error) {
      if (!kvdbIsInvalidSysvarValueError(error)) throw;
      // The value came from a damaged file: the drawing's DIMDEC, brought into the range of
      // DIMADEC when it lies outside, stands in for it.
      int32_t low = 0, high = 8;
      const auto* range = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(error.context().get());
      if (range)
        if (range->lowerLimit() && range->upperLimit() &&
            range->lowerLimit()->groupCode() == kIntLimit &&
            range->upperLimit()->groupCode() == kIntLimit) {
          low = range->lowerLimit()->intValue();
          high = range->upperLimit()->intValue();
        }
      int32_t drawing = database_->fetchDIMDEC();
      if (drawing < low || drawing > high) {
        drawing = (low + high) / 2;
        try {
          database_->assignDIMDEC(int16_t(drawing));
        } catch (const KvError&) {
          // A drawing that refuses the value keeps its own; the dimension takes the midpoint.
        }
      }
      self->putDimadec(int16_t(drawing));
    }
  }
  if (!KvDbDimOverrides::overrideItem(*self, kDimazin)) {
    const int32_t zeros = self->fetchDimzin();
    if (zeros > 3) self->putDimazin(int16_t(zeros >> 2));
  }
}

KvString KvDbDimensionImpl::textForOldVersions(const KvDbDimension& self, bool* converted) const {
  if (converted) *converted = false;
  if (dimensionText_.isEmpty() || !database_) return dimensionText_;
  KvDbObjectId textStyle;
  try {
    textStyle = self.fetchDimtxsty();
  } catch (const KvError&) {
  }
  try {
    KvAnsiString narrow;
    kvMTextContentsToCodePage(narrow, dimensionText_, database_, textStyle);
    const KvString text(narrow);
    // A load takes a segment in a big font's code page back only when the text holds no
    // escape: a text that would not come back so goes as it is, escaped by the filer in the
    // drawing's code page.
    KvString back;
    kvMTextContentsToUnicode(back, text, database_, textStyle);
    if (back != dimensionText_) return dimensionText_;
    if (converted) *converted = true;
    return text;
  } catch (const KvError&) {
    // No text style to go by: the stream escapes what the drawing's code page cannot hold.
    return dimensionText_;
  }
}

KvString KvDbDimensionImpl::textForDxf(const KvDbDimension& self,
                                       const KvDbDxfFiler& filer) const {
  if (filer.filerKind() != KvDb::kFileFiler || filer.dwgVersion() >= KvDb::kDwgAC1021 ||
      !database_)
    return dimensionText_;
  bool converted = false;
  const KvString narrow = textForOldVersions(self, &converted);
  KvString text = dimensionText_;
  if (converted && !narrow.isEmpty())
    kvMTextNarrowContentsForDxf(text, narrow, KvCodePage(database_->fetchDWGCODEPAGE()));
  return text;
}

void KvDbDimensionImpl::convertTextForLoad(KvDbDimension* self) {
  if (dimensionText_.isEmpty() || !database_) return;
  // A style id that does not name a text style stands for the drawing's first one.
  KvDbObjectId textStyle;
  try {
    textStyle = self->fetchDimtxsty();
  } catch (const KvError&) {
  }
  try {
    KvString unicode;
    kvMTextContentsToUnicode(unicode, dimensionText_, database_, textStyle);
    dimensionText_ = unicode;
  } catch (const KvError&) {
    // No text style to go by: the text stays as the drawing's code page gave it.
  }
}
