// A table style across file versions. Files up to AC1021 and every DXF file carry the older
// record; what it cannot hold (the value formats before AC1021, the named cell styles, the
// template) travels in the style's extension dictionary and comes back after loading, but only
// for a style that the file's recompose list names: another program may have edited the older
// record since, and then the older record is all there is.
#include "KvDbCellStyleMap.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleImpl.h"
#include "KvDbTableTemplate.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kRoundTripRecord[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kSectionPre2007[] = u"ACAD_ROUNDTRIP_PRE2007_TABLESTYLE";
const KvChar kCellStyleMapKey[] = u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP";
const KvChar kTemplateKey[] = u"ACAD_ROUNDTRIP_2008_TABLESTYLE_TEMPLATE";

constexpr int32_t kAC1009 = 16;
constexpr int32_t kAC1014 = 21;
constexpr int32_t kAC1015 = 23;
constexpr int32_t kAC1018 = 25;
constexpr int32_t kAC1021 = 27;
constexpr int32_t kAC1024 = 29;

// Cell style ids of the three row styles and the positions the older record gives them.
constexpr int32_t kDataId = 3;
constexpr int32_t kTitleId = 1;
constexpr int32_t kHeaderId = 2;

// Margin slots of KvCellMargins.
constexpr int kTop = 0;
constexpr int kLeft = 1;
constexpr int kBottom = 2;
constexpr int kRight = 3;
constexpr int kHorizontalSpacing = 4;
constexpr int kVerticalSpacing = 5;

constexpr double kSpacing = 0.06;
constexpr double kMetricSpacing = 0.18;

// The row styles of the pre-2007 section in its order, with their groups.
struct SectionRow {
  int32_t id;
  int32_t position;
  int32_t typeGroup;
  int32_t unitGroup;
  int32_t formatGroup;
};
constexpr SectionRow kSectionRows[] = {
    {kDataId, 0, 90, 91, 1}, {kTitleId, 1, 92, 93, 2}, {kHeaderId, 2, 94, 95, 3}};

// The cell style of a row kind by its id, else at the position the older record gives it;
// null when the style has neither (a renamed row style still carries its id).
KvCellStyle* rowStyle(KvDbTableStyleImpl& d, const SectionRow& row) {
  for (int32_t i = 0; i < d.cellStyles.length(); ++i)
    if (d.cellStyles[i].cellStyleId == row.id) return &d.cellStyles.writableAt(i);
  return row.position < d.cellStyles.length() ? &d.cellStyles.writableAt(row.position) : nullptr;
}

const SectionRow* sectionRowOfGroup(int32_t group) {
  for (const SectionRow& row : kSectionRows)
    if (group == row.typeGroup || group == row.unitGroup || group == row.formatGroup) return &row;
  return nullptr;
}

bool isSectionStart(const KvResBuf* item, const KvChar* name) {
  return item && item->groupCode() == 102 && item->stringValue() == name;
}

KvDbDatabaseImpl* databaseImplOf(KvDbDatabase* database) {
  return database ? KvDbDatabaseImpl::of(database) : nullptr;
}

KvSmartPtr<KvDbDictionary> openExtensionDictionary(KvDbObject* self, bool create) {
  if (create) self->ensureExtensionDictionary();
  const KvDbObjectId id = self->extensionDictionaryId();
  if (id.isNull()) return nullptr;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForWriting) != eOk) return nullptr;
  return KvDbDictionary::castByBuiltinClass(object.get());
}

KvDbObjectPtr openEntry(KvDbDictionary* dictionary, const KvChar* key) {
  const KvDbObjectId id = dictionary->idFor(KvString(key));
  KvDbObjectPtr object;
  if (id.isNull() || id.objectErased() || id.openCore(object, KvDb::openForWriting) != eOk)
    return nullptr;
  return object;
}

// A map's record put in the place of the row style of its id (1, 2, 3), or appended for any
// other id. With fixNames the row styles take their fixed names; with keepOlderFields the older
// record's alignment, colour, text style and height stay.
void takeCellStyles(KvDbTableStyleImpl& d, const KvArray<KvCellStyle>& styles, bool fixNames,
                    bool keepOlderFields) {
  d.cellStyles.resize(3);
  for (const KvCellStyle& style : styles) {
    int32_t position = -1;
    const KvChar* name = nullptr;
    switch (style.cellStyleId) {
      case kTitleId:
        position = 1;
        name = KvTableStyleNames::kTitle;
        break;
      case kHeaderId:
        position = 2;
        name = KvTableStyleNames::kHeader;
        break;
      case kDataId:
        position = 0;
        name = KvTableStyleNames::kData;
        break;
      default:
        d.cellStyles.pushBack(style);
        continue;
    }
    KvCellStyle& target = d.cellStyles.writableAt(position);
    const KvContentFormat kept = target.content;
    target = style;
    if (fixNames) target.cellStyleName = KvString(name);
    if (!keepOlderFields) continue;
    target.content.alignment = kept.alignment;
    target.content.color = kept.color;
    target.content.textStyle = kept.textStyle;
    target.content.textHeight = kept.textHeight;
  }
}

void setMargins(KvCellStyle& style, double horizontal, double vertical) {
  style.margins.values[kTop] = vertical;
  style.margins.values[kBottom] = vertical;
  style.margins.values[kLeft] = horizontal;
  style.margins.values[kRight] = horizontal;
}

}  // namespace

// --- before saving -------------------------------------------------------------------------------

void KvDbTableStyleImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  const int32_t v = int32_t(version);
  const bool dwg = format == kFileTypeDwg;
  if (v <= kAC1009 || (v <= kAC1014 && !dwg) || (v <= kAC1015 && !kvdbSaveRoundTrip(self))) {
    // The target holds no table styles: the style leaves its dictionary for the file (the save
    // takes the change back afterwards).
    KvDbObjectPtr owner;
    if (!self->ownerObjectId().isNull() &&
        self->ownerObjectId().openCore(owner, KvDb::openForWriting) == eOk)
      if (const KvSmartPtr<KvDbDictionary> dictionary =
              KvDbDictionary::castByBuiltinClass(owner.get()))
        dictionary->removeId(id_);
    return;
  }
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (v <= kAC1015 && !dwg) return;

  // Recorded, so that the save's undo takes every change back.
  self->requireOpenForWrite();
  horizontalCellMargin = tableCellStyle.margins.values[kLeft];
  verticalCellMargin = tableCellStyle.margins.values[kTop];

  if (v <= kAC1018) {
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kSectionPre2007));
    for (const SectionRow& row : kSectionRows) {
      const KvCellStyle* style = rowStyle(*this, row);
      if (!style) continue;
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::newWithInt32(row.typeGroup, style->content.dataType));
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::newWithInt32(row.unitGroup, style->content.unitType));
      tail = kvdbAppendItem(
          head, tail, KvResBuf::createWithString(row.formatGroup, style->content.formatString));
    }
    const KvSmartPtr<KvDbXrecord> record =
        kvdbExtensionRecord(self, KvString(kRoundTripRecord), true);
    if (record) record->storeResBufChain(head.get(), database_);
  }

  if (v < kAC1024 || !dwg) {
    const KvSmartPtr<KvDbCellStyleMap> map = KvDbCellStyleMap::createInstance();
    if (map) {
      map->cellStyleMapImpl()->cellStyles = cellStyles;
      const KvSmartPtr<KvDbDictionary> dictionary = openExtensionDictionary(self, true);
      if (!dictionary) throw KvError(eNotThatKindOfClass);
      dictionary->store(KvString(kCellStyleMapKey), map.get());
      // Made after the dictionary's own conversion ran: it converts here.
      KvDbObjectImpl::of(map.get())->downgradeForSave(map.get(), format, version);
      if (KvDbDatabaseImpl* db = databaseImplOf(database_)) db->addRecomposeMember(id_);
    }
  }

  if (!templateId.isNull() && !dwg) {
    const KvSmartPtr<KvDbDictionary> dictionary = openExtensionDictionary(self, true);
    if (!dictionary) throw KvError(eNotThatKindOfClass);
    const KvDbObjectPtr object = templateId.openOrThrow(KvDb::openForWriting);
    const KvSmartPtr<KvDbTableTemplate> tableTemplate = KvDbTableTemplate::query(object.get());
    if (!tableTemplate)
      throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbTableTemplate::staticClass());
    // DXF carries owned objects only through dictionaries: the dictionary owns it in the file.
    dictionary->store(KvString(kTemplateKey), tableTemplate.get());
    if (KvDbDatabaseImpl* db = databaseImplOf(database_)) db->addRecomposeMember(templateId);
  }
}

// --- after loading -------------------------------------------------------------------------------

void KvDbTableStyleImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  const int32_t v = int32_t(version);
  const bool dwg = format == kFileTypeDwg;
  const KvSmartPtr<KvDbDictionary> dictionary = openExtensionDictionary(self, false);
  if (!dictionary) {
    convertLegacyProperties(format, version);
    return;
  }
  KvDbDatabaseImpl* db = databaseImplOf(database_);
  const bool recomposed = db && db->isRecomposeMember(id_);
  const bool olderRecord = v <= kAC1021 || !dwg;

  bool mapFromRecord = false;
  if (const KvSmartPtr<KvDbXrecord> record =
          KvSmartPtr<KvDbXrecord>::queryFrom(openEntry(dictionary.get(), kRoundTripRecord).get())) {
    const KvResBufPtr chain = record->dataChain(database_);
    const KvResBuf* item = chain.get();
    while (item && item->groupCode() != 102)
      item = item->nextInChain().get();
    bool taken = false;
    if (isSectionStart(item, kSectionPre2007)) {
      self->requireOpenForWrite();
      for (item = item->nextInChain().get(); item && item->groupCode() != 102;
           item = item->nextInChain().get()) {
        const SectionRow* row = sectionRowOfGroup(item->groupCode());
        KvCellStyle* style = row ? rowStyle(*this, *row) : nullptr;
        if (!style) continue;
        if (item->groupCode() == row->typeGroup)
          style->content.dataType = item->intValue();
        else if (item->groupCode() == row->unitGroup)
          style->content.unitType = item->intValue();
        else
          style->content.formatString = item->stringValue();
      }
      taken = true;
    } else if (isSectionStart(item, kCellStyleMapKey) && recomposed) {
      self->requireOpenForWrite();
      mapFromRecord = true;
      for (item = item->nextInChain().get(); item && item->groupCode() != 102;
           item = item->nextInChain().get()) {
        if (item->groupCode() != 360) continue;
        KvDbObjectId id;
        try {
          id = item->objectIdValue(database_);
        } catch (const KvError&) {
          continue;
        }
        KvDbObjectPtr object;
        if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) continue;
        // Another class under the handle is passed over: the styles keep the older record.
        if (const KvSmartPtr<KvDbCellStyleMap> map = KvDbCellStyleMap::query(object.get()))
          takeCellStyles(*this, map->cellStyleMapImpl()->cellStyles, false, false);
      }
      taken = true;
    }
    if (taken) {
      dictionary->removeKey(KvString(kRoundTripRecord));
      record->setErased(true);
    }
  }

  bool mapTaken = false;
  if (recomposed) {
    if (const KvSmartPtr<KvDbCellStyleMap> map =
            KvDbCellStyleMap::query(openEntry(dictionary.get(), kCellStyleMapKey).get())) {
      self->requireOpenForWrite();
      takeCellStyles(*this, map->cellStyleMapImpl()->cellStyles, true, olderRecord);
      dictionary->removeKey(KvString(kCellStyleMapKey));
      // Out of the dictionary nothing owns the map any more: it goes.
      map->setErased(true);
      mapTaken = true;
    }
  }

  if (mapTaken || mapFromRecord) {
    if (olderRecord) {
      self->requireOpenForWrite();
      setMargins(tableCellStyle, horizontalCellMargin, verticalCellMargin);
      tableCellStyle.margins.values[kHorizontalSpacing] = kSpacing;
      tableCellStyle.margins.values[kVerticalSpacing] = kSpacing;
    }
  } else {
    convertLegacyProperties(format, version);
  }

  if (const KvSmartPtr<KvDbTableTemplate> tableTemplate =
          KvDbTableTemplate::query(openEntry(dictionary.get(), kTemplateKey).get())) {
    self->requireOpenForWrite();
    dictionary->removeKey(KvString(kTemplateKey));
    // The dictionary only carried it through the file: it goes below, and must not stay named.
    tableTemplate->detachPersistentReactor(dictionary->id());
    tableTemplate->assignOwnerId(id_);
    templateId = tableTemplate->id();
  }
  self->dropEmptyExtensionDictionary();
}

void KvDbTableStyleImpl::convertLegacyProperties(int32_t format, KvDb::DwgVersion version) {
  if (format != kFileTypeDwg || int32_t(version) <= kAC1021) {
    setMargins(tableCellStyle, horizontalCellMargin, verticalCellMargin);
    const bool metric = database_ && database_->fetchMEASUREMENT() != 0;
    const double spacing = metric ? kMetricSpacing : kSpacing;
    tableCellStyle.margins.values[kHorizontalSpacing] = spacing;
    tableCellStyle.margins.values[kVerticalSpacing] = spacing;
    for (int32_t position : {1, 2, 0}) {
      // A style read with fewer row styles than the older record names keeps what it has.
      if (position >= cellStyles.length()) continue;
      KvCellStyle& style = cellStyles.writableAt(position);
      setMargins(style, horizontalCellMargin, verticalCellMargin);
      style.marginsPresent = 1;
      style.margins.values[kHorizontalSpacing] = spacing;
      style.margins.values[kVerticalSpacing] = spacing;
      if (!style.backgroundFill) style.backgroundColor = KvCmColor(KvCmEntityColor::kNone);
      if (position == 1) style.tableFlags |= 0x8000;
    }
    return;
  }
  if (tableCellStyle.marginsPresent) {
    verticalCellMargin = tableCellStyle.margins.values[kTop];
    horizontalCellMargin = tableCellStyle.margins.values[kLeft];
    return;
  }
  if (cellStyles.isEmpty()) return;
  const KvCellMargins& data = cellStyles[0].margins;
  verticalCellMargin = data.values[kTop];
  horizontalCellMargin = data.values[kLeft];
  setMargins(tableCellStyle, horizontalCellMargin, verticalCellMargin);
}
