// A dimension style saved for an older version parks the variables the version cannot hold, and
// takes them back after it is read: per-variable extended data for R2000 to R2004, round-trip
// lists in the "ACAD_XREC_ROUNDTRIP" xrecord for R14 and older (R2000 variables) and for R2007
// and older (R2010 variables).
#include <cmath>
#include <cstdint>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleConversion.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbExtensionRecords.h"
#include "KvDbHostAppServices.h"
#include "KvDbTextOldFormat.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar* const kRoundTripKey = kvdbRoundTripEntryKey;
const KvChar kR14List[] = u"ACADR14ROUNDTRIP";
const KvChar kR2010List[] = u"ACADR2010ROUNDTRIP";
const KvChar kListOwner[] = u"DSTYLE";

constexpr int32_t kLastR14 = 21;
constexpr int32_t kFirstR2000 = 22;
constexpr int32_t kLastR2004 = 25;
constexpr int32_t kLastR2007 = 27;
constexpr int32_t kFirstR2007 = 27;
constexpr int32_t kLastR12 = 16;

// Extended-data item codes.
constexpr int32_t kXdString = 1000;
constexpr int32_t kXdApp = 1001;
constexpr int32_t kXdControl = 1002;
constexpr int32_t kXdBinary = 1004;
constexpr int32_t kXdHandle = 1005;
constexpr int32_t kXdReal = 1040;
constexpr int32_t kXdInt16 = 1070;

// Value items of the round-trip lists. Strings of the R2010 list are written under 1000: the
// xrecord's data keeps only codes 1..4999, so the group 0 that some writers use would be dropped
// and the list's pairs thrown out of step. Both are read.
constexpr int32_t kListInt = 70;
constexpr int32_t kListReal = 40;
constexpr int32_t kListHandle = 340;
constexpr int32_t kListStringRead = 0;
constexpr int32_t kListString = kXdString;

constexpr double kDefaultJogAngle = 0.7853981633974483;
constexpr double kDefaultMzf = 100.0;

struct ChainBuilder {
  KvResBufPtr head, tail;
  int32_t pairs = 0;
  void add(const KvResBufPtr& item) { tail = kvdbAppendItem(head, tail, item); }
  void pair(int16_t code, const KvResBufPtr& value) {
    add(KvResBuf::createWithInt16(kXdInt16, code));
    add(value);
    ++pairs;
  }
};

KvResBufPtr listHeader(const KvChar* name, ChainBuilder& chain) {
  chain.add(KvResBuf::createWithString(102, name));
  chain.add(KvResBuf::createWithString(kXdString, kListOwner));
  chain.add(KvResBuf::createWithString(kXdControl, u"{"));
  return chain.head;
}

KvResBufPtr handleItem(KvDbObjectId id) {
  KvResBufPtr item = KvResBuf::create(kListHandle);
  item->storeObjectId(id);
  return item;
}

void buildR14List(const KvDbDimVarSet& v, ChainBuilder& c) {
  listHeader(kR14List, c);
  if (v.dimazin != 0) c.pair(79, KvResBuf::createWithInt16(kListInt, v.dimazin));
  if (v.dimaltrnd != 0.0) c.pair(148, KvResBuf::createWithReal(kListReal, v.dimaltrnd));
  if (v.dimadec != 0) c.pair(179, KvResBuf::createWithInt16(kListInt, v.dimadec));
  if (v.dimfrac != 0) c.pair(276, KvResBuf::createWithInt16(kListInt, v.dimfrac));
  if (v.dimlunit != 2) c.pair(277, KvResBuf::createWithInt16(kListInt, v.dimlunit));
  if (v.dimdsep != 46) c.pair(278, KvResBuf::createWithInt16(kListInt, v.dimdsep));
  if (v.dimtmove != 0) c.pair(279, KvResBuf::createWithInt16(kListInt, v.dimtmove));
  if (v.dimatfit != 3) c.pair(289, KvResBuf::createWithInt16(kListInt, v.dimatfit));
  const std::pair<int16_t, KvDbObjectId> blocks[] = {
      {341, v.dimldrblk}, {342, v.dimblk}, {343, v.dimblk1}, {344, v.dimblk2}};
  for (const auto& [code, id] : blocks)
    if (!id.isNull() && id.handle().value() != 0) c.pair(code, handleItem(id));
  if (v.dimlwd != -2) c.pair(371, KvResBuf::createWithInt16(kListInt, int16_t(v.dimlwd)));
  if (v.dimlwe != -2) c.pair(372, KvResBuf::createWithInt16(kListInt, int16_t(v.dimlwe)));
}

void buildR2010List(const KvDbDimVarSet& v, ChainBuilder& c) {
  listHeader(kR2010List, c);
  if (v.dimtxtdirection) c.pair(294, KvResBuf::createWithInt16(kListInt, 1));
  if (v.dimaltmzf != kDefaultMzf) c.pair(295, KvResBuf::createWithReal(kListReal, v.dimaltmzf));
  if (!v.dimaltmzs.isEmpty()) c.pair(296, KvResBuf::createWithString(kListString, v.dimaltmzs));
  if (v.dimmzf != kDefaultMzf) c.pair(297, KvResBuf::createWithReal(kListReal, v.dimmzf));
  if (!v.dimmzs.isEmpty()) c.pair(298, KvResBuf::createWithString(kListString, v.dimmzs));
}

// Appends a list with at least one pair to the record's round-trip xrecord.
void appendList(KvDbObject* self, ChainBuilder& list) {
  if (list.pairs == 0) return;
  // An entry of another class under the key has no place for the lists; the audit removes it,
  // and until then the variables stay unparked rather than the whole save failing.
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbExtensionRecord(self, KvString(kRoundTripKey), true);
  if (!xrecord) return;
  list.add(KvResBuf::createWithString(kXdControl, u"}"));
  xrecord->appendResBufChain(list.head.get(), self->owningDatabase());
}

bool isStringItem(int32_t code) { return code == kListStringRead || code == kListString; }

// One (code, value) pair of a list into the set; false for a code the list does not carry or a
// value item of another kind.
bool storeR14Pair(KvDbDimVarSet& v, int32_t code, const KvResBuf& item, KvDbDatabase* database) {
  const int32_t kind = item.groupCode();
  if (code == 148) {
    if (kind != kListReal) return false;
    v.dimaltrnd = item.doubleValue();
    return true;
  }
  if (code >= 341 && code <= 344) {
    if (kind != kListHandle || !database) return false;
    KvDbObjectId* ids[] = {&v.dimldrblk, &v.dimblk, &v.dimblk1, &v.dimblk2};
    *ids[code - 341] = database->getObjectIdByHandle(item.handleValue());
    return true;
  }
  if (kind != kListInt) return false;
  const int16_t value = item.int16Value();
  switch (code) {
    case 79:
      v.dimazin = value;
      return true;
    case 179:
      v.dimadec = value;
      return true;
    case 276:
      v.dimfrac = value;
      return true;
    case 277:
      v.dimlunit = value;
      return true;
    case 278:
      v.dimdsep = value;
      return true;
    case 279:
      v.dimtmove = value;
      return true;
    case 289:
      v.dimatfit = value;
      return true;
    case 371:
      v.dimlwd = value;
      return true;
    case 372:
      v.dimlwe = value;
      return true;
    default:
      return false;
  }
}

bool storeR2010Pair(KvDbDimVarSet& v, int32_t code, const KvResBuf& item, KvDbDatabase*) {
  const int32_t kind = item.groupCode();
  switch (code) {
    case 294:
      if (kind != kListInt) return false;
      v.dimtxtdirection = item.int16Value() == 1;
      return true;
    case 295:
    case 297:
      if (kind != kListReal) return false;
      (code == 295 ? v.dimaltmzf : v.dimmzf) = item.doubleValue();
      return true;
    case 296:
    case 298:
      if (!isStringItem(kind)) return false;
      (code == 296 ? v.dimaltmzs : v.dimmzs) = item.stringValue();
      return true;
    default:
      return false;
  }
}

using PairStore = bool (*)(KvDbDimVarSet&, int32_t, const KvResBuf&, KvDbDatabase*);

// From the list's 102 item: its header, then its pairs. Leaves item at the first item after the
// list (or where a malformed list stopped); true when the 1000 and 1002 items were there.
bool readList(KvDbDimVarSet& v, KvResBufPtr& item, PairStore store, KvDbDatabase* database) {
  item = item->nextInChain();
  if (!item || item->groupCode() != kXdString) return false;
  item = item->nextInChain();
  if (!item || item->groupCode() != kXdControl) return false;
  item = item->nextInChain();
  while (item && item->groupCode() == kXdInt16) {
    const int32_t code = item->int16Value();
    item = item->nextInChain();
    if (!item) break;
    store(v, code, *item, database);
    item = item->nextInChain();
  }
  if (item && item->groupCode() == kXdControl) item = item->nextInChain();
  return true;
}

bool isListName(const KvResBuf& item, const KvChar* name) {
  return item.groupCode() == 102 && item.stringValue().compareIgnoringCase(name) == 0;
}

// --- per-variable extended data ---------------------------------------------------------------

// The application's items after the 1001 item; null when the record has none.
KvResBufPtr xdataItems(const KvDbObject* self, const KvChar* application) {
  const KvResBufPtr chain = self->xDataFor(KvString(application));
  return chain ? chain->nextInChain() : nullptr;
}

void replaceXData(KvDbDimStyleTableRecord* self, const KvChar* application,
                  const KvResBufPtr& items) {
  KvDbDatabase* database = self->owningDatabase();
  database->ensureRegApp(KvString(application));
  const KvResBufPtr head = KvResBuf::createWithString(kXdApp, application);
  head->linkNext(items.get());
  self->setXData(head.get());
}

// A chain holding only the 1001 item removes the application's data.
void removeXData(KvDbDimStyleTableRecord* self, const KvChar* application) {
  const KvResBufPtr head = KvResBuf::createWithString(kXdApp, application);
  self->setXData(head.get());
}

KvResBufPtr markedValue(int16_t marker, const KvResBufPtr& value) {
  const KvResBufPtr head = KvResBuf::createWithInt16(kXdInt16, marker);
  head->linkNext(value.get());
  return head;
}

// The value after the application's first item when that is the marker; null otherwise.
KvResBufPtr markedValueOf(const KvDbObject* self, const KvChar* application, int16_t marker) {
  const KvResBufPtr first = xdataItems(self, application);
  if (!first || first->groupCode() != kXdInt16 || first->int16Value() != marker) return nullptr;
  return first->nextInChain();
}

KvResBufPtr handleXData(KvDbObjectId id) {
  KvResBufPtr item = KvResBuf::create(kXdHandle);
  item->storeObjectId(id);
  return item;
}

// Six little-endian 32-bit integers: 24, 1, the packed colour, 0, 0, 0.
KvBinaryData fillColorChunk(const KvCmColor& color) {
  const uint32_t words[6] = {24, 1, color.packedColor(), 0, 0, 0};
  KvBinaryData bytes;
  bytes.reserve(24);
  for (uint32_t word : words)
    for (int shift = 0; shift < 32; shift += 8)
      bytes.pushBack(uint8_t(word >> shift));
  return bytes;
}

bool readChunkWord(const KvBinaryData& bytes, int32_t index, uint32_t& word) {
  if (bytes.length() < (index + 1) * 4) return false;
  word = 0;
  for (int i = 0; i < 4; ++i)
    word |= uint32_t(bytes[index * 4 + i]) << (8 * i);
  return true;
}

constexpr KvChar kTextFillApp[] = u"ACAD_DSTYLE_DIMTEXT_FILL";
constexpr KvChar kDimextEnabledApp[] = u"ACAD_DSTYLE_DIMEXT_ENABLED";
constexpr KvChar kDimextLengthApp[] = u"ACAD_DSTYLE_DIMEXT_LENGTH";
constexpr KvChar kArcSymbolApp[] = u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL";
constexpr KvChar kJogAngleApp[] = u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL";
constexpr KvChar kLinetypeApp[] = u"ACAD_DSTYLE_DIM_LINETYPE";
constexpr KvChar kExt1LinetypeApp[] = u"ACAD_DSTYLE_DIM_EXT1_LINETYPE";
constexpr KvChar kExt2LinetypeApp[] = u"ACAD_DSTYLE_DIM_EXT2_LINETYPE";
constexpr KvChar kDimjagApp[] = u"ACAD_DSTYLE_DIMJAG";
constexpr KvChar kDimtalnApp[] = u"ACAD_DSTYLE_DIMTALN";
constexpr KvChar kDimbreakApp[] = u"ACAD_DSTYLE_DIMBREAK";

constexpr int16_t kFillMarker = 376;
constexpr int16_t kFillColorMarker = 377;
constexpr int16_t kLengthMarker = 378;
constexpr int16_t kArcSymbolMarker = 379;
constexpr int16_t kLinetypeMarker = 380;
constexpr int16_t kExt1LinetypeMarker = 381;
constexpr int16_t kExt2LinetypeMarker = 382;
constexpr int16_t kEnabledMarker = 383;
constexpr int16_t kJogAngleMarker = 384;
constexpr int16_t kDimjagMarker = 388;
constexpr int16_t kDimbreakMarker = 391;
constexpr int16_t kDimtalnMarker = 392;

}  // namespace

// --- the per-variable records -------------------------------------------------------------------

void KvDbDimStyleTableRecordImpl::writeTextFillXData(KvDbDimStyleTableRecord* self) {
  if ((vars_.dimtfill == 0 && vars_.dimtfillclr.followsBlock()) || !database_) return;
  KvResBufPtr items = markedValue(kFillMarker, KvResBuf::createWithInt16(kXdInt16, vars_.dimtfill));
  if (vars_.dimtfill == 2) {
    KvResBufPtr chunk = KvResBuf::create(kXdBinary);
    chunk->storeByteArray(fillColorChunk(vars_.dimtfillclr));
    KvResBuf::lastInChain(items.get())->linkNext(markedValue(kFillColorMarker, chunk).get());
  }
  replaceXData(self, kTextFillApp, items);
}

void KvDbDimStyleTableRecordImpl::writeDimextEnabledXData(KvDbDimStyleTableRecord* self) {
  if (!vars_.dimfxlon || !database_) return;
  replaceXData(self, kDimextEnabledApp,
               markedValue(kEnabledMarker, KvResBuf::createWithInt16(kXdInt16, 1)));
}

void KvDbDimStyleTableRecordImpl::writeDimextLengthXData(KvDbDimStyleTableRecord* self) {
  if (!vars_.dimfxlon || !database_) return;
  replaceXData(self, kDimextLengthApp,
               markedValue(kLengthMarker, KvResBuf::createWithReal(kXdReal, vars_.dimfxl)));
}

void KvDbDimStyleTableRecordImpl::writeArcLengthSymbolXData(KvDbDimStyleTableRecord* self) {
  if (vars_.dimarcsym == 0 || !database_) return;
  replaceXData(self, kArcSymbolApp,
               markedValue(kArcSymbolMarker, KvResBuf::createWithInt16(kXdInt16, vars_.dimarcsym)));
}

void KvDbDimStyleTableRecordImpl::writeJogAngleXData(KvDbDimStyleTableRecord* self) {
  if (vars_.dimjogang == kDefaultJogAngle || !database_) return;
  replaceXData(self, kJogAngleApp,
               markedValue(kJogAngleMarker, KvResBuf::createWithReal(kXdReal, vars_.dimjogang)));
}

void KvDbDimStyleTableRecordImpl::writeDimLinetypeXData(KvDbDimStyleTableRecord* self) {
  if (vars_.dimltype.isNull() || !database_) return;
  replaceXData(self, kLinetypeApp, markedValue(kLinetypeMarker, handleXData(vars_.dimltype)));
}

void KvDbDimStyleTableRecordImpl::writeDimExt1LinetypeXData(KvDbDimStyleTableRecord* self) {
  if (vars_.dimltex1.isNull() || !database_) return;
  replaceXData(self, kExt1LinetypeApp,
               markedValue(kExt1LinetypeMarker, handleXData(vars_.dimltex1)));
}

void KvDbDimStyleTableRecordImpl::writeDimExt2LinetypeXData(KvDbDimStyleTableRecord* self) {
  if (vars_.dimltex2.isNull() || !database_) return;
  replaceXData(self, kExt2LinetypeApp,
               markedValue(kExt2LinetypeMarker, handleXData(vars_.dimltex2)));
}

void KvDbDimStyleTableRecordImpl::readTextFillXData(KvDbDimStyleTableRecord* self) {
  KvResBufPtr item = xdataItems(self, kTextFillApp);
  if (!item) return;
  // (marker, value) pairs; the walk is bounded by the chain.
  while (item && item->nextInChain()) {
    const KvResBufPtr value = item->nextInChain();
    if (item->groupCode() == kXdInt16) {
      const int16_t marker = item->int16Value();
      if (marker == kFillMarker && value->groupCode() == kXdInt16) {
        vars_.dimtfill = value->int16Value();
      } else if (marker == kFillColorMarker && value->groupCode() == kXdBinary) {
        uint32_t packed = 0;
        if (readChunkWord(value->byteArrayValue(), 2, packed))
          vars_.dimtfillclr.setPackedColor(packed);
      }
    }
    item = value->nextInChain();
  }
  removeXData(self, kTextFillApp);
}

namespace {

// The value item of the record's marker, then the application's data removed.
template <class Apply>
void restoreMarked(KvDbDimStyleTableRecord* self, const KvChar* application, int16_t marker,
                   int32_t valueCode, Apply apply) {
  if (!self->xDataFor(KvString(application))) return;
  if (const KvResBufPtr value = markedValueOf(self, application, marker))
    if (value->groupCode() == valueCode) apply(*value);
  removeXData(self, application);
}

}  // namespace

void KvDbDimStyleTableRecordImpl::readDimextEnabledXData(KvDbDimStyleTableRecord* self) {
  restoreMarked(self, kDimextEnabledApp, kEnabledMarker, kXdInt16,
                [&](const KvResBuf& v) { vars_.dimfxlon = v.int16Value() != 0; });
}

void KvDbDimStyleTableRecordImpl::readDimextLengthXData(KvDbDimStyleTableRecord* self) {
  restoreMarked(self, kDimextLengthApp, kLengthMarker, kXdReal,
                [&](const KvResBuf& v) { vars_.dimfxl = v.doubleValue(); });
}

void KvDbDimStyleTableRecordImpl::readArcLengthSymbolXData(KvDbDimStyleTableRecord* self) {
  restoreMarked(self, kArcSymbolApp, kArcSymbolMarker, kXdInt16,
                [&](const KvResBuf& v) { vars_.dimarcsym = v.int16Value(); });
}

void KvDbDimStyleTableRecordImpl::readJogAngleXData(KvDbDimStyleTableRecord* self) {
  restoreMarked(self, kJogAngleApp, kJogAngleMarker, kXdReal,
                [&](const KvResBuf& v) { vars_.dimjogang = v.doubleValue(); });
}

void KvDbDimStyleTableRecordImpl::readDimLinetypeXData(KvDbDimStyleTableRecord* self) {
  restoreMarked(self, kLinetypeApp, kLinetypeMarker, kXdHandle,
                [&](const KvResBuf& v) { vars_.dimltype = v.objectIdValue(database_); });
}

void KvDbDimStyleTableRecordImpl::readDimExt1LinetypeXData(KvDbDimStyleTableRecord* self) {
  restoreMarked(self, kExt1LinetypeApp, kExt1LinetypeMarker, kXdHandle,
                [&](const KvResBuf& v) { vars_.dimltex1 = v.objectIdValue(database_); });
}

void KvDbDimStyleTableRecordImpl::readDimExt2LinetypeXData(KvDbDimStyleTableRecord* self) {
  restoreMarked(self, kExt2LinetypeApp, kExt2LinetypeMarker, kXdHandle,
                [&](const KvResBuf& v) { vars_.dimltex2 = v.objectIdValue(database_); });
}

// --- round-trip lists ---------------------------------------------------------------------------

bool kvdbReadR14RoundTrip(KvDbDimStyleTableRecordImpl& record, KvResBufPtr& position) {
  if (!position) return false;
  return readList(record.vars_, position, &storeR14Pair, record.database_);
}

void kvdbReadR2010RoundTrip(KvDbDimStyleTableRecordImpl& record, KvResBufPtr& position) {
  if (position) readList(record.vars_, position, &storeR2010Pair, record.database_);
}

// --- save and load ------------------------------------------------------------------------------

void KvDbDimStyleTableRecordImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                   KvDb::DwgVersion version) {
  KvDbSymbolTableRecordImpl::downgradeForSave(self, format, version);
  if (!database_ || !kvdbSaveRoundTrip(self)) return;
  KvDbDimStyleTableRecord* record = static_cast<KvDbDimStyleTableRecord*>(self);
  const int32_t v = int32_t(version);
  if (v >= kFirstR2000 && v <= kLastR2004) {
    writeTextFillXData(record);
    writeDimextEnabledXData(record);
    writeDimextLengthXData(record);
    writeArcLengthSymbolXData(record);
    writeJogAngleXData(record);
    writeDimLinetypeXData(record);
    writeDimExt1LinetypeXData(record);
    writeDimExt2LinetypeXData(record);
  }
  // The lists are parked for DXF targets as well as DWG ones: an R14 or R2007 DXF record has no
  // other place for these variables, and the load takes the lists back whatever the format.
  if (v <= kLastR14) {
    ChainBuilder list;
    buildR14List(vars_, list);
    appendList(self, list);
  }
  if (v <= kLastR2007) {
    ChainBuilder list;
    buildR2010List(vars_, list);
    appendList(self, list);
  }
}

void KvDbDimStyleTableRecordImpl::composeForLoad(KvDbObject* self, int32_t format,
                                                 KvDb::DwgVersion version, KvAuditInfo* audit) {
  convertAfterLoad(self, format, version, audit != nullptr);
}

void KvDbDimStyleTableRecordImpl::convertAfterLoad(KvDbObject* self, int32_t format,
                                                   KvDb::DwgVersion version, bool lenient) {
  KvDbSymbolTableRecordImpl::upgradeAfterLoad(self, format, version);
  if (id_.isNull()) return;
  KvDbDimStyleTableRecord* record = static_cast<KvDbDimStyleTableRecord*>(self);
  const int32_t v = int32_t(version);

  // Files before R2007 hold the two texts narrow, in the code pages of the text style's fonts,
  // with "\U+" and "\M+" escapes for what those lack: the stored form has the characters. DXF
  // loads convert too, since the DXF writer puts the same older form there; left alone, the
  // escapes would stay in the texts.
  if (v < kFirstR2007) {
    vars_.dimpost = kvdbTextFromOldFormat(vars_.dimpost, database_, vars_.dimtxsty);
    vars_.dimapost = kvdbTextFromOldFormat(vars_.dimapost, database_, vars_.dimtxsty);
  }

  bool r14HeaderFound = false;
  bool dropRecord = false;
  if (const KvSmartPtr<KvDbXrecord> xrecord =
          kvdbExtensionRecord(self, KvString(kRoundTripKey), false)) {
    KvResBufPtr kept, keptTail;
    KvResBufPtr item = xrecord->dataChain(database_);
    while (item) {
      if (isListName(*item, kR14List)) {
        if (kvdbReadR14RoundTrip(*this, item)) r14HeaderFound = true;
      } else if (isListName(*item, kR2010List)) {
        kvdbReadR2010RoundTrip(*this, item);
      } else {
        const KvResBufPtr next = item->nextInChain();
        KvResBufPtr copy = KvResBuf::create(item->groupCode());
        copy->assignFrom(item.get());
        keptTail = kvdbAppendItem(kept, keptTail, copy);
        item = next;
      }
    }
    if (kept) {
      xrecord->upgradeToWrite();
      xrecord->storeResBufChain(kept.get(), database_);
    } else {
      dropRecord = true;
    }
  }
  if (dropRecord) kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));

  if (!r14HeaderFound && v <= kLastR14) {
    vars_.dimldrblk = vars_.dimblk.isNull() ? vars_.dimblk1 : vars_.dimblk;
    if (v <= kLastR12) vars_.setDimunit(database_->fetchLUNITS());
  }
  if (v <= kLastR2004) {
    readTextFillXData(record);
    readDimextEnabledXData(record);
    readDimextLengthXData(record);
    readArcLengthSymbolXData(record);
    readJogAngleXData(record);
    readDimLinetypeXData(record);
    readDimExt1LinetypeXData(record);
    readDimExt2LinetypeXData(record);
  }
  // Brings the text style in. One that does not open never fails the whole load: a recovering
  // read (lenient) leaves it to the audit that follows, a plain read names the record to the
  // host, and the audit repairs it either way.
  if (!vars_.dimtxsty.isNull()) {
    KvDbObjectPtr style;
    const KvResult opened = vars_.dimtxsty.openCore(style, KvDb::openForReading);
    if (opened != eOk && !lenient && database_ && database_->hostServices())
      database_->hostServices()->reportObjectWarning(opened, id_);
  }
}

void KvDbDimStyleTableRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                   KvDb::DwgVersion version) {
  convertAfterLoad(self, format, version, true);
}

// --- settings kept only in extended data --------------------------------------------------------

double kvdbDstyleXdataDimjag(const KvDbDimStyleTableRecord* record) {
  const KvResBufPtr chain = record->xDataFor(KvString(kDimjagApp));
  const KvResBufPtr value = kvdbFindDstyleXdataValue(chain.get(), kDimjagMarker);
  return value && value->groupCode() == kXdReal ? value->doubleValue() : 0.0;
}

double kvdbDimjagOrDefault(const KvDbDimStyleTableRecord* record) {
  const double jag = kvdbDstyleXdataDimjag(record);
  return std::fabs(jag) <= 1e-10 ? 1.5 : jag;
}

bool kvdbDstyleXdataDimtaln(const KvDbDimStyleTableRecord* record) {
  const KvResBufPtr chain = record->xDataFor(KvString(kDimtalnApp));
  const KvResBufPtr value = kvdbFindDstyleXdataValue(chain.get(), kDimtalnMarker);
  return value && value->groupCode() == kXdInt16 && value->int16Value() != 0;
}

double kvdbDstyleXdataDimbreak(const KvDbDimStyleTableRecord* record) {
  const KvResBufPtr chain = record->xDataFor(KvString(kDimbreakApp));
  const KvResBufPtr value = kvdbFindDstyleXdataValue(chain.get(), kDimbreakMarker);
  if (value && value->groupCode() == kXdReal) return value->doubleValue();
  KvDbDatabase* database = record->owningDatabase();
  const bool metric = database && database->fetchMEASUREMENT() != 0;
  return metric ? 3.75 : 0.125;
}

KvResBufPtr kvdbFindDstyleXdataValue(const KvResBuf* chain, int16_t marker) {
  if (!chain) return nullptr;
  KvResBufPtr item = chain->nextInChain();
  while (item) {
    const KvResBufPtr value = item->nextInChain();
    if (item->groupCode() == kXdInt16 && item->int16Value() == marker) return value;
    if (!value) break;
    item = value->nextInChain();
  }
  return nullptr;
}
