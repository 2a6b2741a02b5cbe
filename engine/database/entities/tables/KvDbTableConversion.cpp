// A table across file versions: replaced by a plain block reference where the target has no
// tables, and the two models brought into agreement after an older-model load, with the content
// that an R2007-or-older file carried in its round-trip record taken back.
#include <cmath>
#include <cstring>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDataLink.h"
#include "KvDbDataTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDbObjectImpl.h"
#include "KvDbRecomposeData.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableGeometry.h"
#include "KvDbTableImpl.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvMTextContentsCodePage.h"
#include "KvTextConversion.h"
#include "KvResBuf.h"

namespace {

const KvChar kRoundTripRecord[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kPart2008[] = u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY";
const KvChar kPartPre2007[] = u"ACAD_ROUNDTRIP_PRE2007_TABLE";
const KvChar kPartPre2007Cells[] = u"ACAD_ROUNDTRIP_PRE2007_TABLECELL";
constexpr int32_t kLastLayoutA = 27;
constexpr int32_t kLastLegacyText = 26;
// The last version whose files get the pre-2007 part of the round-trip record.
constexpr int32_t kLastPre2007Part = 25;

bool isMarker(const KvResBuf* item, const KvChar* name) {
  return item && item->groupCode() == 102 && item->stringValue() == name;
}

}  // namespace

// --- before saving -------------------------------------------------------------------------------

namespace {

// A new empty anonymous table block; null when the drawing has no block table to hold it.
KvDbObjectId emptyBlockForFile(KvDbDatabase* database) {
  KvDbObjectPtr blocks;
  if (database->blockTableId().openCore(blocks, KvDb::openForWriting) != eOk) return {};
  const KvSmartPtr<KvDbBlockTable> table = KvDbBlockTable::query(blocks.get());
  if (!table) return {};
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"*T"));
  return table->addRecord(record.get());
}

}  // namespace

void KvDbTableImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  const int32_t v = int32_t(version);
  const bool dwg = format == kFileTypeDwg;
  const bool replace = v <= int32_t(KvDb::kDwgAC1009) || (v <= int32_t(KvDb::kDwgAC1014) && !dwg) ||
                       (v <= int32_t(KvDb::kDwgAC1015) && !kvdbSaveRoundTrip(self));
  // A table made in memory has no block until block generation draws one, and no file holds a
  // block reference without its block: the file gets an empty one, which the save takes back.
  // The table itself only changes where it is written as a table: the block reference put in
  // its place gets the block alone.
  const KvDbObjectId block =
      !blockRecordId_.isNull() || !database_ ? blockRecordId_ : emptyBlockForFile(database_);
  if (!replace && blockRecordId_.isNull() && !block.isNull()) {
    self->requireOpenForWrite();
    blockRecordId_ = block;
  }
  if (replace && !id_.isNull() && !block.isNull()) {
    // The table's block, inserted where the table stands, takes the table's place and handle.
    // The insert's fields are copied over directly rather than written through a DWG copy filer
    // and read back: the block reference part of the table's record is exactly these fields.
    auto* table = static_cast<KvDbTable*>(self);
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->copyPropertiesFrom(table, true);
    KvDbBlockReferenceImpl* r = KvDbBlockReferenceImpl::of(reference.get());
    r->normal_ = normal_;
    r->position_ = position_;
    r->scale_ = scale_;
    r->rotation_ = rotation_;
    r->blockRecordId_ = block;
    self->passIdentityTo(reference.get(), true, true);
    KvDbObjectImpl::of(reference.get())->downgradeForSave(reference.get(), format, version);
    return;
  }
  KvDbBlockReferenceImpl::downgradeForSave(self, format, version);
  auto* table = static_cast<KvDbTable*>(self);
  // Recorded, so that the save's undo takes the rebuilt grid and the round-trip ids back.
  self->requireOpenForWrite();
  const bool broken = (breakData.breakOptions & 0x1) != 0;
  // Older files know no breaking: every fragment after the first becomes a table of its own,
  // listed in the round-trip record so that loading takes them back. An R2010-or-later DWG keeps
  // the break settings in its inline content and is not split: its readers draw the fragments,
  // and split-off tables would show the later parts twice.
  if (broken && (v <= kLastLayoutA || !dwg)) {
    computeFragments(table);
    if (breakData.rowRanges.length() > 1) splitBrokenTable(table);
  }
  // An R2010-or-later DWG record carries no own grid, so there is none to bring up to date.
  if (v <= kLastLayoutA || !dwg) {
    // The older model written next must hold what the content holds; a bit without its value
    // would leave the record unreadable.
    rebuildFromContent(table, broken && !breakData.reserved.isEmpty());
    normaliseOverrides();
  }
  const bool split = broken && !breakData.reserved.isEmpty();
  if (!((v <= int32_t(KvDb::kDwgAC1015) && !dwg) || !kvdbSaveRoundTrip(self))) {
    if (v <= kLastLayoutA || broken || !dwg) writeRoundTrip2008(table, format, version);
    if (v <= kLastPre2007Part) writeRoundTripPre2007(table);
  }
  if (split) keepFirstFragmentOnly(table);
}

void KvDbTableImpl::keepFirstFragmentOnly(KvDbTable* table) {
  // The later fragments stand in the file as tables of their own; kept here as well they would
  // show twice in every program that reads the older model or draws the block. The whole table
  // travels in the round-trip record, which loading takes back.
  const int32_t R = table->fetchRowCount();
  int32_t T = 0, B = 0;
  countLabelRows(table, T, B);
  const int32_t first = breakData.rowRanges[0].lastRow + 1;
  const int32_t count = R - B - first;
  breakData.breakOptions &= ~0x1;
  if (count > 0) table->tableContent()->removeRows(first, count);
  rebuildFromContent(table, false);
  normaliseOverrides();
  table->recomputeTableBlock(true);
}

void KvDbTableImpl::splitBrokenTable(KvDbTable* table) {
  breakData.reserved.clear();
  const KvDbObjectPtr ownerObject = table->ownerObjectId().openOrThrow(KvDb::openForWriting);
  const auto owner = KvDbBlockTableRecord::query(ownerObject.get());
  if (!owner)
    throw KvError_NotThatKindOfClass(ownerObject->dynamicClass(),
                                     KvDbBlockTableRecord::staticClass());
  int32_t T = 0, B = 0;
  countLabelRows(table, T, B);
  const int32_t R = table->fetchRowCount(), C = table->fetchColumnCount();
  const KvSmartPtr<KvDbTableContent> source = table->tableContent();
  // Rows, column widths and heights, formats, merges and contents travel.
  constexpr uint32_t kCopyOptions = 0x0B020000;
  const KvArray<KvTableBreakRowRange> ranges = breakData.rowRanges;
  for (int32_t i = 1; i < ranges.length(); ++i) {
    const KvTableBreakRowRange& range = ranges[i];
    const KvSmartPtr<KvDbTable> part = KvDbTable::createInstance();
    part->copyPropertiesFrom(table);
    part->putDirection(table->fetchDirection());
    part->putNormal(table->fetchNormal());
    owner->addEntity(part.get());
    part->putTableStyleId(source->fetchTableStyle());
    part->putPosition(table->fetchPosition() + range.offset);
    const int32_t own = range.lastRow - range.firstRow + 1;
    part->putSize(T + own + B, C);
    const KvSmartPtr<KvDbTableContent> target = part->tableContent();
    if (T > 0)
      target->copyFrom(source.get(), kCopyOptions, {0, 0, T - 1, C - 1}, {0, 0, T - 1, C - 1});
    target->copyFrom(source.get(), kCopyOptions, {range.firstRow, 0, range.lastRow, C - 1},
                     {T, 0, T + own - 1, C - 1});
    if (B > 0)
      target->copyFrom(source.get(), kCopyOptions, {R - B, 0, R - 1, C - 1},
                       {T + own, 0, T + own + B - 1, C - 1});
    // The part is an ordinary table of the file: no new-table treatment at its close.
    KvDbObjectImpl::of(part.get())->clearState(KvDbObjectState::kNew);
    KvDbTableImpl* partImpl = part->tableImpl();
    partImpl->rebuildFromContent(part.get(), false);
    part->recomputeTableBlock(true);
    breakData.reserved.pushBack(part->id());
  }
}

void KvDbTableImpl::writeRoundTrip2008(KvDbTable* owner, int32_t format, KvDb::DwgVersion version) {
  KvDbDatabase* database = database_;
  if (!database) return;
  // An entry of another class under the key has no place for the parts; the audit removes it.
  if (kvdbExtensionEntryNotXrecord(owner, KvString(kRoundTripRecord))) return;
  const KvSmartPtr<KvDbTableContent> copy = KvDbTableContent::createInstance();
  copy->assignFrom(content.get());
  roundTripIds[0] = database->addObject(copy.get());
  const KvSmartPtr<KvDbTableGeometry> geometry = KvDbTableGeometry::createInstance();
  geometry->resize(int32_t(numRows), int32_t(numColumns));
  roundTripIds[1] = database->addObject(geometry.get());
  KvDbObjectImpl::of(copy.get())->downgradeForSave(copy.get(), format, version);
  KvDbObjectImpl::of(geometry.get())->downgradeForSave(geometry.get(), format, version);
  KvDbDatabaseImpl::of(database)->addRecomposeMember(id_);

  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(owner, KvString(kRoundTripRecord), true);
  copy->assignOwnerId(record->id());
  geometry->assignOwnerId(record->id());

  KvResBufPtr head, tail;
  auto add = [&](const KvResBufPtr& item) { tail = kvdbAppendItem(head, tail, item); };
  auto point = [](const KvGeVector3d& v) { return KvGePoint3d(v.x, v.y, v.z); };
  add(KvResBuf::createWithString(102, kPart2008));
  add(KvResBuf::createWithObjectId(360, roundTripIds[0]));
  const KvTableBreakData& b = breakData;
  if (b.breakOptions != 0) {
    add(KvResBuf::createWithInt16(70, 1));
    add(KvResBuf::newWithInt32(90, b.breakOptions));
    add(KvResBuf::newWithInt32(90, b.breakFlowDirection));
    add(KvResBuf::createWithReal(40, b.breakSpacing));
    add(KvResBuf::newWithInt32(90, b.breakValue1));
    add(KvResBuf::newWithInt32(90, b.breakValue2));
    add(KvResBuf::newWithInt32(90, b.positions.length()));
    for (const KvTableBreakPosition& p : b.positions) {
      add(KvResBuf::createWithPoint3d(10, point(p.offset)));
      add(KvResBuf::createWithReal(40, p.height));
      add(KvResBuf::newWithInt32(90, p.flags));
    }
    add(KvResBuf::newWithInt32(90, b.rowRanges.length()));
    for (const KvTableBreakRowRange& r : b.rowRanges) {
      add(KvResBuf::createWithPoint3d(10, point(r.offset)));
      add(KvResBuf::newWithInt32(90, r.firstRow));
      add(KvResBuf::newWithInt32(90, r.lastRow));
    }
    add(KvResBuf::newWithInt32(90, b.reserved.length()));
    for (const KvDbObjectId& id : b.reserved)
      add(KvResBuf::createWithObjectId(330, id));
  } else {
    add(KvResBuf::createWithInt16(70, 2));
    add(KvResBuf::newWithInt32(90, 1));
    add(KvResBuf::createWithPoint3d(10, KvGePoint3d(0, 0, 0)));
    add(KvResBuf::newWithInt32(90, 0));
    add(KvResBuf::newWithInt32(90, contentData()->rows.length() - 1));
  }
  add(KvResBuf::createWithObjectId(361, roundTripIds[1]));
  record->storeResBufChain(head.get(), database);
}

void KvDbTableImpl::writeRoundTripPre2007(KvDbTable* owner) {
  KvDbDatabase* database = database_;
  if (!database) return;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(owner, KvString(kRoundTripRecord), true);
  if (!record) return;
  KvResBufPtr head = record->dataChain(database);
  KvResBufPtr tail = head ? KvResBuf::lastInChain(head.get()) : KvResBufPtr();
  auto add = [&](const KvResBufPtr& item) { tail = kvdbAppendItem(head, tail, item); };
  add(KvResBuf::createWithString(102, kPartPre2007));
  add(KvResBuf::newWithInt32(90, int32_t(numRows)));
  add(KvResBuf::newWithInt32(91, int32_t(numColumns)));
  // The value formats of the title, header and data rows, where the table overrides them.
  constexpr int32_t kGroups[3][3] = {{92, 93, 1}, {94, 95, 2}, {96, 97, 3}};
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t property = KvTableProperty::kValueFormat + k;
    KvTableVariant value;
    if (!(tableOverrideFlags & (1u << (property - 1))) || !fetchTableOverride(property, value) ||
        value.type() != KvTableVariant::kFormatData)
      continue;
    const KvTableFormatData& f = value.asFormatData();
    add(KvResBuf::newWithInt32(kGroups[k][0], f.dataType));
    add(KvResBuf::newWithInt32(kGroups[k][1], f.unitType));
    add(KvResBuf::createWithString(kGroups[k][2], f.formatString));
  }
  // Without the objects module there are no data tables: the part ends with the row formats,
  // and the cells keep what the older record gives them.
  if (!KvDbDataTable::staticClass()) {
    record->storeResBufChain(head.get(), database);
    return;
  }
  add(KvResBuf::createWithString(102, kPartPre2007Cells));
  const KvSmartPtr<KvDbDataTable> cells = KvDbDataTable::createInstance();
  const KvDbObjectId cellsId = database->addObject(cells.get(), record->id());
  add(KvResBuf::createWithObjectId(360, cellsId));
  record->storeResBufChain(head.get(), database);

  cells->appendColumn(KvDbDataCell::kDouble, KvString());
  cells->appendColumn(KvDbDataCell::kInteger, KvString());
  cells->appendColumn(KvDbDataCell::kInteger, KvString());
  cells->appendColumn(KvDbDataCell::kHardOwnerId, KvString());
  for (int32_t r = 0; r < int32_t(numRows); ++r)
    for (int32_t c = 0; c < int32_t(numColumns); ++c) {
      const KvTableEntityCell* cell = cellAt(r, c);
      if (!cell) continue;
      const KvSmartPtr<KvDbXrecord> valueRecord = KvDbXrecord::createInstance();
      KvResBufPtr valueChain;
      cell->value.writeResBuf(valueChain);
      valueRecord->storeResBufChain(valueChain.get(), database);
      const KvDbObjectId valueId = database->addObject(valueRecord.get(), cellsId);
      KvArray<KvDbDataCellPtr> row;
      row.pushBack(KvDbDataCell::createObject());
      row.last()->setReal(kvAnsiTextChecksum(cell->valueText()));
      row.pushBack(KvDbDataCell::createObject());
      row.last()->setInteger(int32_t(cell->overrideFlags));
      row.pushBack(KvDbDataCell::createObject());
      row.last()->setInteger(cell->extraFlags);
      row.pushBack(KvDbDataCell::createObject());
      row.last()->setHardOwnerId(valueId);
      cells->appendRow(row);
    }
}

// --- after loading -------------------------------------------------------------------------------

void KvDbTableImpl::syncWithoutRoundTrip(KvDbTable* owner, int32_t version, int32_t format) {
  if (version <= kLastLayoutA || format != kFileTypeDwg)
    buildContentFromOwnGrid(owner);
  else
    rebuildFromContent(owner, false);
}

const KvResBuf* KvDbTableImpl::readRoundTrip2008(KvDbTable* owner, const KvResBuf* item,
                                                 int32_t format, KvTableBreakData& breaks) {
  KvDbDatabase* database = owner->owningDatabase();
  int32_t mode = 0;
  int32_t counter = 0;
  auto next = [](const KvResBuf* at) { return at ? at->nextInChain().get() : nullptr; };
  auto objectId = [&](const KvResBuf* at) {
    try {
      return at->objectIdValue(database);
    } catch (const KvError&) {
      return KvDbObjectId();
    }
  };
  for (item = next(item); item && item->groupCode() != 102; item = next(item)) {
    switch (item->groupCode()) {
      case 70:
        mode = item->int16Value() == 2 ? 0 : item->int16Value();
        break;
      case 90:
        if (mode != 0 && counter != 2) {
          if (counter == 0) breaks.breakOptions = item->intValue();
          if (counter == 1) breaks.breakFlowDirection = item->intValue();
        } else {
          // The ranges are taken as far as the chain holds them.
          const int32_t n = item->intValue();
          for (int32_t i = 0; i < n; ++i) {
            KvTableBreakRowRange range;
            const KvResBuf* a = next(item);
            if (!a) break;
            if (a->groupCode() == 10) range.offset = a->point3dValue().asVector();
            const KvResBuf* b = next(a);
            if (b && b->groupCode() == 90) range.firstRow = b->intValue();
            const KvResBuf* c = next(b);
            if (c && c->groupCode() == 90) range.lastRow = c->intValue();
            breaks.rowRanges.pushBack(range);
            item = c ? c : b ? b : a;
            if (!c) break;
          }
        }
        ++counter;
        break;
      case 40: {
        breaks.breakSpacing = item->doubleValue();
        const KvResBuf* a = next(item);
        if (a && a->groupCode() == 90) {
          breaks.breakValue1 = a->intValue();
          item = a;
        }
        const KvResBuf* b = next(item);
        if (b && b->groupCode() == 90) {
          breaks.breakValue2 = b->intValue();
          item = b;
        }
        const KvResBuf* c = next(item);
        int32_t n = 0;
        if (c && c->groupCode() == 90) {
          n = c->intValue();
          item = c;
        }
        for (int32_t i = 0; i < n && next(item); ++i) {
          const KvResBuf* before = item;
          KvTableBreakPosition p;
          const KvResBuf* o = next(item);
          if (o->groupCode() == 10) {
            p.offset = o->point3dValue().asVector();
            item = o;
          }
          const KvResBuf* h = next(item);
          if (h && h->groupCode() == 40) {
            p.height = h->doubleValue();
            item = h;
          }
          const KvResBuf* f = next(item);
          if (f && f->groupCode() == 90) {
            p.flags = f->intValue();
            item = f;
          }
          // A position of none of its groups ends the list: the count is not trusted.
          if (item == before) break;
          breaks.positions.pushBack(p);
        }
        break;
      }
      case 330:
        breaks.reserved.pushBack(objectId(item));
        break;
      case 360:
      case 361: {
        const KvDbObjectId id = objectId(item);
        roundTripIds[item->groupCode() == 360 ? 0 : 1] = id;
        // Read with the load that reads the table: the DWG loader reaches the copy and the
        // geometry through nothing else, and the load would end without them.
        KvDbFilerController* loader = database ? database->filerController() : nullptr;
        if (format == kFileTypeDwg && loader && loader->isLoadingObjects() &&
            id.database() == database)
          loader->addReference(id, KvDb::kHardOwnershipRef);
        break;
      }
      default:
        break;
    }
    if (!item) break;
  }
  return item;
}

const KvResBuf* KvDbTableImpl::readRoundTripPre2007(KvDbTable*, const KvResBuf* item,
                                                    bool& sameGrid) {
  sameGrid = false;
  int32_t rowsRead = -1, columnsRead = -1;
  // The table part's value formats; the cell part (written under 102) ends this part here.
  KvTableFormatData format;
  bool seen90 = false, seen91 = false, seen92 = false;
  auto putFormat = [&](int32_t id) {
    KvTableVariant v;
    v.putFormatData(format);
    putTableOverride(id, v);
  };
  for (item = item ? item->nextInChain().get() : nullptr; item && item->groupCode() != 102;
       item = item->nextInChain().get()) {
    switch (item->groupCode()) {
      case 90:
        if (!seen90) rowsRead = item->intValue();
        seen90 = true;
        break;
      case 91:
        if (!seen91) columnsRead = item->intValue();
        if (seen91) {
          format.formatString = KvString();
          putFormat(KvTableProperty::kValueFormat + 1);
        }
        seen91 = true;
        break;
      case 92:
        if (!seen92) {
          format.dataType = item->intValue();
        } else {
          format.formatString = KvString();
          putFormat(KvTableProperty::kValueFormat + 2);
        }
        seen92 = true;
        break;
      case 93:
      case 95:
      case 97:
        format.unitType = item->intValue();
        break;
      case 94:
      case 96:
        format.dataType = item->intValue();
        break;
      case 1:
        format.formatString = item->stringValue();
        putFormat(KvTableProperty::kValueFormat);
        break;
      case 3:
        format.formatString = item->stringValue();
        putFormat(KvTableProperty::kValueFormat + 2);
        break;
      case 2:
        if (item->stringValue() == kPartPre2007Cells) {
          sameGrid = rowsRead == int32_t(numRows) && columnsRead == int32_t(numColumns);
          return item;
        }
        format.formatString = item->stringValue();
        putFormat(KvTableProperty::kValueFormat + 1);
        break;
      default:
        break;
    }
  }
  // The cell marker as this program writes it, under 102, ends the loop.
  sameGrid = rowsRead == int32_t(numRows) && columnsRead == int32_t(numColumns);
  return item;
}

void KvTableEntityCell::restoreRoundTripValue(double checksum, uint32_t savedFlags,
                                              int32_t savedExtra, const KvResBuf* chain) {
  const double d = kvAnsiTextChecksum(valueText()) - checksum;
  if (d >= -1e-10 && d <= 1e-10) {
    extraFlags = savedExtra;
    if (chain) value.readResBuf(chain);
  }
  if ((savedFlags & 0x3FFFFu) == overrideFlags) overrideFlags = savedFlags;
}

namespace {

// The cell part after its marker: a data table of four columns (checksum, override flags, extra
// flags, the value's xrecord), one row per cell of the own grid. A table of another size, or an
// object of another class, is passed over: the cells keep what the older record gave them.
void readRoundTripCells(KvDbTableImpl& table, const KvResBuf* marker, KvDbDatabase* database) {
  const KvResBuf* item = marker ? marker->nextInChain().get() : nullptr;
  if (!item || item->groupCode() != 360) return;
  KvDbObjectId id;
  try {
    id = item->objectIdValue(database);
  } catch (const KvError&) {
    return;
  }
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return;
  const KvSmartPtr<KvDbDataTable> cells = KvSmartPtr<KvDbDataTable>::queryFrom(object.get());
  if (!cells || cells->numColumns() != 4) return;
  const int64_t count = int64_t(table.numRows) * table.numColumns;
  if (cells->numRows() != count) return;
  for (int32_t r = 0; r < int32_t(table.numRows); ++r)
    for (int32_t c = 0; c < int32_t(table.numColumns); ++c) {
      KvTableEntityCell* cell = table.cellAt(r, c);
      const int32_t at = r * int32_t(table.numColumns) + c;
      const KvDbDataCellPtr checksum = cells->cellAt(at, 0);
      const KvDbDataCellPtr flags = cells->cellAt(at, 1);
      const KvDbDataCellPtr extra = cells->cellAt(at, 2);
      const KvDbDataCellPtr value = cells->cellAt(at, 3);
      if (!cell || !checksum || !flags || !extra || !value) continue;
      KvResBufPtr chain;
      KvDbObjectPtr record;
      if (value->objectId().openCore(record, KvDb::openForReading) == eOk)
        if (const KvSmartPtr<KvDbXrecord> x = KvSmartPtr<KvDbXrecord>::queryFrom(record.get()))
          chain = x->dataChain(database);
      cell->restoreRoundTripValue(checksum->real(), uint32_t(flags->integer()), extra->integer(),
                                  chain.get());
    }
}

// The cell table of the pre-2007 part and its value records go with the record that owns them;
// left alone they would travel on as orphans.
void eraseCellTable(const KvResBuf* chain, KvDbDatabase* database) {
  const KvResBuf* item = chain;
  // The marker stands under 102 (as this program writes it) or under 2.
  while (item && !((item->groupCode() == 102 || item->groupCode() == 2) &&
                   item->stringValue() == kPartPre2007Cells))
    item = item->nextInChain().get();
  item = item ? item->nextInChain().get() : nullptr;
  if (!item || item->groupCode() != 360) return;
  KvDbObjectId id;
  try {
    id = item->objectIdValue(database);
  } catch (const KvError&) {
    return;
  }
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForWriting) != eOk) return;
  const KvSmartPtr<KvDbDataTable> cells = KvSmartPtr<KvDbDataTable>::queryFrom(object.get());
  if (!cells) return;
  if (cells->numColumns() == 4)
    for (int32_t r = 0; r < cells->numRows(); ++r) {
      const KvDbDataCellPtr value = cells->cellAt(r, 3);
      KvDbObjectPtr record;
      if (!value || value->cellType() < KvDbDataCell::kObjectId ||
          value->cellType() > KvDbDataCell::kSoftPointerId ||
          value->objectId().openCore(record, KvDb::openForWriting) != eOk)
        continue;
      if (KvSmartPtr<KvDbXrecord>::queryFrom(record.get()) && record->ownerObjectId() == id)
        record->setErased(true);
    }
  cells->setErased(true);
}

// What a newer file keeps only in the content copy: a cell of several contents, or a first
// content that is a field.
bool holdsContentsBeyondTheInline(const KvDbLinkedTableDataImpl& data) {
  for (const KvTableRowData& row : data.rows)
    for (const KvTableCellData& cell : row.cells)
      if (cell.contents.length() > 1 ||
          (!cell.contents.isEmpty() && cell.contents[0].kind == KvCellContentData::kField))
        return true;
  return false;
}

// Every field the content names becomes the table's: a content copy of another program owns
// its fields itself, and the copy is erased once taken. Fields are the only objects a content
// owns (its other references only point), so walking them does what a filer that re-owns every
// owned reference of the content's record would.
void adoptContentObjects(KvDbLinkedTableDataImpl& data, const KvDbObjectId& table) {
  data.collectFieldIds();
  for (const KvDbObjectId& id : data.fieldIds) {
    KvDbObjectPtr field;
    if (id.isNull() || id.openCore(field, KvDb::openForWriting) != eOk) continue;
    if (!(field->ownerObjectId() == table)) field->assignOwnerId(table);
  }
}

}  // namespace

void KvDbTableImpl::reencodeLegacyTexts(KvDbTable*) {
  // The filer decoded every text in the drawing's code page; a text in a font of another code
  // page, and the "\U+" and "\M+" escapes, become what they stand for. Only texts: a number or
  // a date keeps its type.
  if (!database_) return;
  for (int32_t r = 0; r < int32_t(numRows); ++r)
    for (int32_t c = 0; c < int32_t(numColumns); ++c) {
      KvTableEntityCell* cell = cellAt(r, c);
      KvString text;
      if (!cell || cell->cellType != 1 || !cell->contentId.isNull() ||
          !cell->value.fetchString(text) || text.isEmpty())
        continue;
      try {
        KvString unicode;
        kvMTextContentsToUnicode(unicode, text, database_, effectiveCellTextStyle(r, c));
        // The writer escapes what a code page cannot hold; the read takes the characters back.
        unicode = kvrxDecodeCharEscapes(unicode);
        if (unicode != text) cell->value.assignString(unicode);
      } catch (const KvError&) {
        // No text style to go by: the cell keeps the text as the drawing's code page gave it.
      }
    }
}

void KvDbTableImpl::applyLegacyCellFormats() {
  using namespace KvTableProperty;
  KvDbTableContent& data = *content;
  if (data.numRows() != int32_t(numRows) || data.numColumns() != int32_t(numColumns)) return;
  constexpr int32_t kEdgeKinds[4] = {1, 32, 4, 8};
  KvTableVariant v;
  for (int32_t r = 0; r < int32_t(numRows); ++r)
    for (int32_t c = 0; c < int32_t(numColumns); ++c) {
      const uint32_t state = data.fetchCellState(r, c);
      if (!(state & 0x30)) continue;
      // The lock kept the copy's formats from following the older program's edit: the own grid
      // holds it. The lock comes back afterwards.
      data.putCellState(r, c, 0);
      const KvTableEntityCell& cell = cells[r][c];
      auto putEdges = [&](const KvTableEntityCell& from, int32_t e) {
        const int32_t edge = kEdgeKinds[e];
        if (from.fetchOverride(kCellEdgeColor + e, v) && v.type() == KvTableVariant::kColor)
          data.putGridColor(r, c, edge, v.asColor());
        if (from.fetchOverride(kCellEdgeLineweight + e, v) && v.type() == KvVariant::kInt16)
          data.putGridLineweight(r, c, edge, int32_t(v.int16Value()));
        if (from.fetchOverride(kCellEdgeVisibility + e, v) && v.type() == KvVariant::kBool)
          data.putGridVisibility(r, c, edge, v.boolValue() ? 0 : 1);
      };
      int32_t range[4];
      if (cell.merged) {
        // A covered cell shows the outer edges of its merge, which its anchor holds.
        if (findMergeOf(r, c, range)) {
          const KvTableEntityCell& anchor = cells[range[0]][range[2]];
          if (r == range[0]) putEdges(anchor, 0);
          if (c == range[3]) putEdges(anchor, 1);
          if (r == range[1]) putEdges(anchor, 2);
          if (c == range[2]) putEdges(anchor, 3);
        }
        data.putCellState(r, c, state);
        continue;
      }
      const KvDbObjectId style = effectiveCellTextStyle(r, c);
      if ((cell.overrideFlags & 0x10) && !style.isNull() && style.canLoad())
        data.putTextStyle(r, c, style);
      if (cell.fetchOverride(kCellTextHeight, v) && v.type() == KvVariant::kDouble &&
          v.doubleValue() > 1e-10)
        data.putTextHeight(r, c, v.doubleValue());
      // Only a block cell takes the fit and the scale: on a text cell they would add format
      // overrides that the older program's cell never had.
      if (cell.cellType == 2) {
        data.putAutoScale(r, c, cell.autoFit);
        if (std::fabs(cell.blockScale) > 1e-10) data.putBlockScale(r, c, cell.blockScale);
      }
      data.putRotation(r, c, cell.rotation);
      if (cell.fetchOverride(kCellAlignment, v) && v.type() == KvVariant::kInt16)
        data.putAlignment(r, c, v.int16Value());
      const bool none = cell.fetchOverride(kCellBackgroundNone, v) &&
                        v.type() == KvVariant::kBool && v.boolValue();
      if (!none && cell.fetchOverride(kCellBackgroundColor, v) &&
          v.type() == KvTableVariant::kColor)
        data.putBackgroundColor(r, c, v.asColor());
      if (cell.fetchOverride(kCellContentColor, v) && v.type() == KvTableVariant::kColor)
        data.putContentColor(r, c, v.asColor());
      for (int32_t e = 0; e < 4; ++e)
        putEdges(cell, e);
      data.putCellState(r, c, state);
    }
}

void KvDbTableImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  auto* table = static_cast<KvDbTable*>(self);
  const int32_t v = int32_t(version);
  KvDbBlockReferenceImpl::upgradeAfterLoad(self, format, version);
  if (numRows != 0 && numColumns != 0) {
    if (v <= kLastLayoutA || format != kFileTypeDwg) normaliseOverrides();
    if (v <= kLastLegacyText) reencodeLegacyTexts(table);
  }
  // A table this program saved for an older version is on the drawing's recompose list: its
  // 2008 part is all there is to take back, and the record has served once read. A record
  // without that mark was written by another program, which keeps it.
  const bool recomposed = kvdbIsRecomposeId(database_, id_);
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kRoundTripRecord), false);
  KvResBufPtr chain;
  if (record) {
    KvResult status = eOk;
    chain = record->dataChain(database_, &status);
  }
  bool found2008 = false;
  bool foundPre2007 = false;
  bool ownRecord = false;
  KvTableBreakData breaks;
  for (const KvResBuf* item = chain.get(); item;) {
    if (isMarker(item, kPart2008)) {
      item = readRoundTrip2008(table, item, format, breaks);
      if (recomposed) {
        ownRecord = true;
        break;
      }
      found2008 = true;
      continue;
    }
    if (isMarker(item, kPartPre2007)) {
      bool sameGrid = false;
      item = readRoundTripPre2007(table, item, sameGrid);
      // The cell part follows under 102 (as written) or under 2: read under 2 alone, the cell
      // data the save writes would never come back. Saved from a grid of another shape, its rows
      // would land in other cells; the part has served all the same and is not kept for later.
      if (item && item->stringValue() == kPartPre2007Cells &&
          (item->groupCode() == 102 || item->groupCode() == 2)) {
        if (sameGrid) readRoundTripCells(*this, item, database_);
        foundPre2007 = true;
        normaliseOverrides();
        item = item->nextInChain().get();
      }
      continue;
    }
    item = item->nextInChain().get();
  }
  // What the record held is in the table now, or was another program's older part alone; a
  // record of another program with its 2008 part stays for that program.
  if (ownRecord || (foundPre2007 && !found2008)) {
    eraseCellTable(chain.get(), database_);
    kvdbRemoveExtensionRecord(self, KvString(kRoundTripRecord));
  }
  if (!found2008 && !ownRecord) {
    syncWithoutRoundTrip(table, v, format);
    // DXF readers leave formulas with options that never evaluate, round-trip data or not.
    if (format != kFileTypeDwg) contentData()->enableFormulaFieldEvaluation();
    return;
  }
  // Split-off tables of a broken table go; only tables of the same block.
  bool splitRead = false;
  for (const KvDbObjectId& id : breaks.reserved) {
    KvDbObjectPtr object;
    if (id.isNull() || id.openCore(object, KvDb::openForWriting) != eOk) continue;
    if (!KvDbTable::query(object.get()) || !(object->ownerObjectId() == self->ownerObjectId()))
      continue;
    object->setErased(true);
    splitRead = true;
  }
  breaks.reserved.clear();
  // A copy or geometry of another class counts as absent rather than failing the whole load:
  // the table falls back to the model it was read with.
  KvSmartPtr<KvDbTableContent> copy;
  const bool copyNamed = !roundTripIds[0].isNull();
  if (copyNamed) {
    KvDbObjectPtr object;
    if (roundTripIds[0].openCore(object, KvDb::openForWriting) == eOk)
      copy = KvDbTableContent::query(object.get());
  }
  // The geometry holds the grid size of the save: an older program that changed the grid since
  // leaves it disagreeing with the own grid, whose cells then count.
  bool geometryMatches = false;
  if (!roundTripIds[1].isNull()) {
    KvDbObjectPtr object;
    if (roundTripIds[1].openCore(object, KvDb::openForWriting) == eOk) {
      if (const KvSmartPtr<KvDbTableGeometry> geometry = KvDbTableGeometry::query(object.get())) {
        const KvDbTableGeometryImpl* g = geometry->tableGeometryImpl();
        geometryMatches = g->rowCount == int32_t(numRows) && g->columnCount == int32_t(numColumns);
        // It served this check only; left alone, without the record that owned it, it would
        // travel as an orphan.
        if (ownRecord) object->setErased(true);
      }
    }
    roundTripIds[1] = KvDbObjectId();
  }
  const bool olderModel = v <= kLastLayoutA || format != kFileTypeDwg;
  if (olderModel) {
    // The older record has no break settings: a broken table written whole keeps them here.
    if (splitRead || breaks.breakOptions != 0) breakData = breaks;
    if (copy) {
      content->assignFrom(copy.get());
      if (!splitRead) applyLegacyCellFormats();
    }
  } else if (copy) {
    const KvDbLinkedTableDataImpl* held = copy->tableDataImpl();
    const bool sameSize = held->rows.length() == contentData()->rows.length() &&
                          held->numColumns() == contentData()->numColumns();
    // The inline content is the table; the copy counts where it holds what a newer file keeps
    // only there, or for the parts of a broken table.
    if (sameSize ? splitRead || holdsContentsBeyondTheInline(*held)
                 : splitRead && (breakData.breakOptions & 1) != 0) {
      if (splitRead) breakData = breaks;
      content->assignFrom(copy.get());
    }
  } else if (splitRead && !copyNamed) {
    // Without a copy the inline content stands, but the erased parts were this table's.
    breakData = breaks;
  }
  if (copy) {
    copy->setErased(true);
    // The objects the content names were the copy's; the table owns them now.
    adoptContentObjects(*contentData(), self->id());
  }
  roundTripIds[0] = KvDbObjectId();
  if (olderModel && (!copy || (!splitRead && numRows != 0 && numColumns != 0 &&
                               (!geometryMatches || format != kFileTypeDwg))))
    buildContentFromOwnGrid(table);
  else
    rebuildFromContent(table, false);
  if (contentData()->tableStyleId.isNull()) {
    if (!tableStyleId.isNull())
      contentData()->tableStyleId = tableStyleId;
    else
      useCurrentTableStyle(table);
  }
  if (format != kFileTypeDwg) contentData()->enableFormulaFieldEvaluation();
  // The block saved with a split table drew its first part alone; whole again, it draws all.
  if (splitRead) table->recomputeTableBlock(true);
}

// --- close ---------------------------------------------------------------------------------------

namespace {

// The table joins (or leaves) its style's persistent reactors, quietly (followStyle).
void followTableStyle(KvDbTable* table, bool follow) {
  const KvDbObjectId style = table->fetchTableStyleId();
  const KvDbObjectId self = table->id();
  KvDbObjectPtr object;
  if (style.isNull() || self.isNull() || style.openCore(object, KvDb::openForWriting) != eOk)
    return;
  if (!KvDbTableStyle::query(object.get()))
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbTableStyle::staticClass());
  KvDbTableImpl::followStyle(object, self, follow);
}

}  // namespace

void KvDbTableImpl::followStyle(KvDbObjectPtr& style, const KvDbObjectId& table, bool follow) {
  const KvDbObjectId id = style->id();
  KvDbTableStyle::putTableUpdateFlag(style.get(), false);
  if (follow)
    style->attachPersistentReactor(table);
  else
    style->detachPersistentReactor(table);
  // Set again in the open that made the change, the flag let the close send every table of the
  // style an update, and each rebuilt its block whenever one table joined.
  style = nullptr;
  if (id.openCore(style, KvDb::openForReading) == eOk)
    KvDbTableStyle::putTableUpdateFlag(style.get(), true);
  style = nullptr;
}

void KvDbTableImpl::applyDefaultRowStyles(KvDbTable* owner) {
  const int32_t rows = owner->fetchRowCount();
  const int32_t columns = owner->fetchColumnCount();
  for (int32_t r = 0; r < rows; ++r) {
    if (!owner->fetchCellStyleName(r, -1).isEmpty()) continue;
    owner->putCellStyleName(r, -1,
                            KvString(r == 0   ? KvTableStyleNames::kTitle
                                     : r == 1 ? KvTableStyleNames::kHeader
                                              : KvTableStyleNames::kData));
  }
  if (rows == 0 || columns < 2 || owner->fetchCellStyleName(0, -1) != KvTableStyleNames::kTitle)
    return;
  // A title row whose text stands in its first cell alone spans the table.
  const KvSmartPtr<KvDbTableContent> data = owner->tableContent();
  for (int32_t c = 0; c < columns; ++c) {
    if (owner->isMergedCell(0, c)) return;
    if (c > 0 && data->numContents(0, c) != 0) return;
  }
  owner->mergeCells(0, 0, 0, columns - 1);
}

void KvDbTable::beforeClose() {
  KvDbTableImpl* impl = tableImpl();
  KvDbDatabase* database = owningDatabase();
  const bool loading = database && database->isLoading();
  // The object model keeps no flag 8 on an open: loading and undo are the states it stands for.
  if (!loading && !isBeingUndone()) {
    if (isMarkedErased()) {
      if (eraseStateChangedSinceOpen()) followTableStyle(this, false);
    } else {
      const bool fresh = testState0x200();
      bool needsBlock = false;
      const KvDbObjectId previousBlock = blockRecordId();
      if (fresh && isOpenForWrite()) {
        // A new table, or a copy whose block did not come along, gets a block of its own: a
        // block shared with the original would be regenerated under both.
        // A record read on its own has no content yet (loading builds it): its block stays.
        if (!(impl->stateFlags & 0x04) && !impl->contentData()->rows.isEmpty()) {
          putBlockRecordId(KvDbObjectId());
          needsBlock = true;
        }
        if (impl->contentData()->tableStyleId.isNull()) impl->useCurrentTableStyle(this);
        if (impl->stateFlags & 0x02) impl->applyDefaultRowStyles(this);
      }
      if (isOpenForWrite() && (isChanged() || needsBlock)) {
        if (isChanged()) impl->rebuildFromContent(this, false);
        // A copy is not changed, yet without a block no file could hold it. A table whose data
        // do not lay out keeps the block it had: closing never fails on the drawing.
        // A version conversion changes how the table is recorded, not what it shows: the block
        // a file brought is its writer's drawing of the table, often more than our layout
        // draws, and is kept (a conversion that does change the drawing redraws it itself);
        // its formulas are evaluated all the same, for readers that do not evaluate.
        const bool converting = database && database->isConverting() && !needsBlock;
        if (converting) {
          impl->evaluateFormulas(this);
        } else {
          try {
            recomputeTableBlock(needsBlock);
          } catch (const KvError&) {
            if (needsBlock && blockRecordId().isNull()) putBlockRecordId(previousBlock);
          }
        }
        impl->textHeightQuarter = 0.0;
      }
      if (fresh || eraseStateChangedSinceOpen()) {
        kvdbMarkHardPointed(blockRecordId());
        followTableStyle(this, true);
      }
    }
  }
  if (impl->dataLinksPending && !id().isNull()) {
    // A copy joins the data links of its linked cells. A link that does not open (or is no
    // link) is the copy's dangling reference: the close goes on without it.
    const KvDbLinkedTableDataImpl* d = impl->contentData();
    for (const KvTableRowData& row : d->rows)
      for (const KvTableCellData& cell : row.cells) {
        if (cell.dataLinkId.isNull()) continue;
        KvDbObjectPtr object;
        if (cell.dataLinkId.openCore(object, KvDb::openForWriting) != eOk) continue;
        if (const auto link = KvSmartPtr<KvDbDataLink>::queryFrom(object.get()))
          link->addDependent(id());
      }
    impl->dataLinksPending = false;
  }
  impl->stateFlags &= uint8_t(~(0x02 | 0x04 | 0x10));
  KvDbBlockReference::beforeClose();
}
