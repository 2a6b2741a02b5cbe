// The DWG and DXF records of the table style and its audit.
#include <string>

#include "KvAuditInfo.h"
#include "KvDbCellStyleMap.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbMTextImpl.h"
#include "KvDbMessageText.h"
#include "KvDbOpensAs.h"
#include "KvDbSymbolTable.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvMTextRender.h"

namespace {

constexpr const KvChar* kSubclassName = u"AcDbTableStyle";

// The last version of the older DWG record, and the last without the value format of rows.
constexpr KvDb::DwgVersion kLastOlderRecord = KvDb::DwgVersion(27);
constexpr KvDb::DwgVersion kLastWithoutRowFormat = KvDb::DwgVersion(25);

// Host message texts of the audit.
constexpr int32_t kMsgTextStyle = 713;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToDefault = 563;

// Cell style ids of the title, header and data styles in the newer record.
constexpr int32_t kTitleId = 1;
constexpr int32_t kHeaderId = 2;
constexpr int32_t kDataId = 3;

KvDbTableStyleImpl* implOf(const KvDbTableStyle* style) { return style->tableStyleImpl(); }

// A flow direction outside 0 and 1 is taken as 1 and reported, so that a damaged record still
// loads.
int32_t checkedFlowDirection(int32_t read, KvDbFiler& filer, const KvDbTableStyle* self) {
  if (read == 0 || read == 1) return read;
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    audit->printError(
        self,
        KvString(std::to_string(read).insert(0, "Flow direction ").c_str(), kvCodePageUndefined),
        KvString(u"Invalid"), KvString(u"Set to 1"));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  }
  return 1;
}

void setFlowDirection(KvDbTableStyleImpl* d, int32_t direction) {
  d->flowDirection = direction;
  if (direction)
    d->tableCellStyle.tableFlags |= KvTableFormatBits::kTableFlowsUp;
  else
    d->tableCellStyle.tableFlags &= ~KvTableFormatBits::kTableFlowsUp;
}

// The cell styles at positions 0 to 2 that the older records carry; null where a style holds
// fewer.
KvCellStyle* rowRecord(KvDbTableStyleImpl* d, int32_t position) {
  return position < d->cellStyles.length() ? &d->cellStyles.writableAt(position) : nullptr;
}

void writeOlderRow(KvDbDwgFiler& filer, const KvCellStyle& style, bool withFormat) {
  filer.writeHardPointerRef(style.content.textStyle);
  filer.writeDouble(style.content.textHeight);
  filer.writeInt16(int16_t(style.content.alignment));
  style.content.color.writeDwgFullColor(filer);
  style.backgroundColor.writeDwgFullColor(filer);
  filer.writeBool(style.backgroundFill);
  for (const KvGridFormat& grid : style.grids) {
    filer.writeInt16(int16_t(grid.lineweight));
    filer.writeBool(grid.visibility == 0);
    grid.color.writeDwgFullColor(filer);
  }
  if (!withFormat) return;
  filer.writeInt32(style.content.dataType);
  filer.writeInt32(style.content.unitType);
  filer.writeString(style.content.formatString);
}

void readOlderRow(KvDbDwgFiler& filer, KvCellStyle& style, bool withFormat) {
  filer.readSoftPointerRef(style.content.textStyle);
  style.content.textHeight = filer.readDouble();
  style.content.alignment = filer.readInt16();
  style.content.color.readDwgFullColor(filer);
  style.backgroundColor.readDwgFullColor(filer);
  style.backgroundFill = filer.readBool();
  for (KvGridFormat& grid : style.grids) {
    grid.lineweight = filer.readInt16();
    grid.visibility = filer.readBool() ? 0 : 1;
    grid.color.readDwgFullColor(filer);
  }
  if (!withFormat) return;
  style.content.dataType = filer.readInt32();
  style.content.unitType = filer.readInt32();
  style.content.formatString = filer.readString();
}

void writeIdentity(KvDbDwgFiler& filer, const KvCellStyle& style) {
  filer.writeInt32(style.cellStyleId);
  filer.writeInt32(style.cellStyleClass);
  filer.writeString(style.cellStyleName);
}

void readIdentity(KvDbDwgFiler& filer, KvCellStyle& style) {
  style.cellStyleId = filer.readInt32();
  style.cellStyleClass = filer.readInt32();
  style.cellStyleName = filer.readString();
}

KvString textStyleNameOf(const KvDbObjectId& id) {
  if (id.isNull()) return KvString();
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk) return KvString();
  const KvSmartPtr<KvDbSymbolTableRecord> record =
      KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(object.get());
  return record ? record->fetchName() : KvString();
}

}  // namespace

// --- DWG ---------------------------------------------------------------------------------------

void KvDbTableStyle::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbTableStyleImpl* d = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version <= kLastOlderRecord) {
    filer.writeString(d->description);
    filer.writeInt16(int16_t(d->flowDirection));
    filer.writeInt16(d->bitFlags);
    filer.writeDouble(d->horizontalCellMargin);
    filer.writeDouble(d->verticalCellMargin);
    filer.writeBool(d->titleSuppressed);
    filer.writeBool(d->headerSuppressed);
    const KvCellStyle fresh;
    for (int32_t position = 0; position < 3; ++position)
      writeOlderRow(filer, position < d->cellStyles.length() ? d->cellStyles[position] : fresh,
                    version > kLastWithoutRowFormat);
    return;
  }
  filer.writeInt8(d->dwgRecordByte);
  filer.writeString(d->description);
  filer.writeInt32(d->dwgRecordValue1);
  filer.writeInt32(d->dwgRecordValue2);
  filer.writeHardOwnerRef(d->templateId);
  d->tableCellStyle.writeDwg(filer);
  writeIdentity(filer, d->tableCellStyle);
  // Title, header and data first under the keys 1, 2 and 3, then the others under their ids.
  const KvArray<int32_t> positions = kvdbCellStyleFileOrder(d->cellStyles.length());
  filer.writeInt32(positions.length());
  for (int32_t position : positions) {
    const KvCellStyle& style = d->cellStyles[position];
    filer.writeInt32(position == 1   ? kTitleId
                     : position == 2 ? kHeaderId
                     : position == 0 ? kDataId
                                     : style.cellStyleId);
    style.writeDwg(filer);
    writeIdentity(filer, style);
  }
}

void KvDbTableStyle::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbTableStyleImpl* d = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version <= kLastOlderRecord) {
    d->description = filer.readString();
    setFlowDirection(d, checkedFlowDirection(filer.readInt16(), filer, this));
    d->bitFlags = filer.readInt16();
    d->horizontalCellMargin = filer.readDouble();
    d->verticalCellMargin = filer.readDouble();
    d->titleSuppressed = filer.readBool();
    d->headerSuppressed = filer.readBool();
    if (d->cellStyles.length() < 3) d->cellStyles.resize(3);
    for (int32_t position = 0; position < 3; ++position)
      readOlderRow(filer, d->cellStyles.writableAt(position), version > kLastWithoutRowFormat);
    return;
  }
  d->dwgRecordByte = filer.readInt8();
  d->description = filer.readString();
  d->dwgRecordValue1 = filer.readInt32();
  d->dwgRecordValue2 = filer.readInt32();
  filer.readHardOwnerRef(d->templateId);
  d->tableCellStyle.readDwg(filer);
  readIdentity(filer, d->tableCellStyle);
  d->flowDirection = (d->tableCellStyle.tableFlags & KvTableFormatBits::kTableFlowsUp) ? 1 : 0;
  const int32_t count = filer.readInt32();
  // An entry is at least a key, a format record, an id and a class (10 bits).
  kvdbRequireDwgRecords(filer, count, 10);
  d->cellStyles.resize(3);
  for (int32_t i = 0; i < count; ++i) {
    filer.readInt32();
    KvCellStyle style;
    style.readDwg(filer);
    readIdentity(filer, style);
    switch (style.cellStyleId) {
      case kTitleId:
        d->cellStyles.writableAt(1) = style;
        break;
      case kHeaderId:
        d->cellStyles.writableAt(2) = style;
        break;
      case kDataId:
        d->cellStyles.writableAt(0) = style;
        break;
      default:
        d->cellStyles.pushBack(style);
        break;
    }
  }
}

// --- DXF ---------------------------------------------------------------------------------------

void KvDbTableStyle::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbTableStyleImpl* d = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeString(3, d->description);
  filer.writeInt16(70, int16_t(d->flowDirection));
  filer.writeInt16(71, d->bitFlags);
  filer.writeDouble(40, d->horizontalCellMargin);
  filer.writeDouble(41, d->verticalCellMargin);
  filer.writeInt8(280, d->titleSuppressed ? 1 : 0);
  filer.writeInt8(281, d->headerSuppressed ? 1 : 0);
  const bool withFormat = filer.dwgVersion() > kLastWithoutRowFormat;
  const KvCellStyle fresh;
  for (int32_t position = 0; position < 3; ++position) {
    const KvCellStyle& style = position < d->cellStyles.length() ? d->cellStyles[position] : fresh;
    filer.writeString(7, textStyleNameOf(style.content.textStyle));
    filer.writeDouble(140, style.content.textHeight);
    filer.writeInt16(170, int16_t(style.content.alignment));
    style.content.color.writeDxfGroups(filer, 0);
    style.backgroundColor.writeDxfGroups(filer, 1);
    filer.writeInt8(283, style.backgroundFill ? 1 : 0);
    if (withFormat) {
      filer.writeInt32(90, style.content.dataType);
      filer.writeInt32(91, style.content.unitType);
      filer.writeString(1, style.content.formatString);
    }
    for (int k = 0; k < KvTableFormat::kGridCount; ++k) {
      const KvGridFormat& grid = style.grids[k];
      filer.writeInt16(274 + k, int16_t(grid.lineweight));
      filer.writeInt8(284 + k, grid.visibility == 0 ? 1 : 0);
      grid.color.writeDxfGroups(filer, 2 + k);
    }
  }
}

KvResult KvDbTableStyle::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbTableStyleImpl* d = implOf(this);
  if (d->cellStyles.length() < 3) d->cellStyles.resize(3);
  // Row records beyond the three of the older model are read into a scratch record and dropped
  // rather than failing the style with eInvalidIndex: the three rows it has are still sound.
  KvCellStyle scratch;
  KvCellStyle* row = rowRecord(d, 0);
  int32_t rowsSeen = 0;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(row->content.formatString);
        break;
      case 3:
        filer.readString(d->description);
        break;
      case 7: {
        row = rowsSeen < 3 ? rowRecord(d, rowsSeen) : &scratch;
        ++rowsSeen;
        KvString name;
        filer.readString(name);
        row->content.textStyle = kvdbTextStyleIdByName(filer.database(), name);
        break;
      }
      case 40:
        d->horizontalCellMargin = filer.readDouble();
        break;
      case 41:
        d->verticalCellMargin = filer.readDouble();
        break;
      case 62:
        filer.pushBackItem();
        row->content.color.readDxfGroups(filer, 0);
        break;
      case 63:
        filer.pushBackItem();
        row->backgroundColor.readDxfGroups(filer, 1);
        break;
      case 70:
        setFlowDirection(d, checkedFlowDirection(filer.readInt16(), filer, this));
        break;
      case 71:
        d->bitFlags = filer.readInt16();
        break;
      case 90:
        row->content.dataType = filer.readInt32();
        break;
      case 91:
        row->content.unitType = filer.readInt32();
        break;
      case 140:
        row->content.textHeight = filer.readDouble();
        break;
      case 170:
        row->content.alignment = filer.readInt16();
        break;
      case 280:
        d->titleSuppressed = filer.readInt16() != 0;
        break;
      case 281:
        d->headerSuppressed = filer.readInt16() != 0;
        break;
      case 283:
        row->backgroundFill = filer.readInt16() != 0;
        break;
      default:
        if (code >= 64 && code <= 69) {
          filer.pushBackItem();
          row->grids[code - 64].color.readDxfGroups(filer, code - 62);
        } else if (code >= 274 && code <= 279) {
          row->grids[code - 274].lineweight = filer.readInt16();
        } else if (code >= 284 && code <= 289) {
          row->grids[code - 284].visibility = filer.readInt16() == 0 ? 1 : 0;
        }
        break;
    }
  }
  return eOk;
}

// --- audit -------------------------------------------------------------------------------------

void KvDbTableStyleImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  self->requireOpenForRead();
  const bool fixing = info.isFixing();
  KvDbObjectImpl::audit(self, info);
  KvDbDatabase* database = self->owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectId replacement = KvDbMTextImpl::firstTextStyleOf(database);
  int32_t found = 0;
  for (int32_t position = 0; position < 3 && position < cellStyles.length(); ++position) {
    const KvDbObjectId textStyle = cellStyles[position].content.textStyle;
    if (kvdbOpensAs<KvDbTextStyleTableRecord>(textStyle)) continue;
    ++found;
    const KvString handle = textStyle.handleText();
    info.printError(self, kvdbMessageText(self, kMsgTextStyle, handle.c_str()),
                    kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToDefault));
    if (fixing) cellStyles.writableAt(position).content.textStyle = replacement;
  }
  if (found == 0) return;
  info.addErrorsFound(found);
  if (fixing) info.addErrorsFixed(found);
}
