// The DWG and DXF records of the table data objects: the linked data, the grid of the linked
// table data, the formatted table data and the table content, each level after its parent's.
#include <algorithm>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbTableContent.h"
#include "KvError.h"
#include "KvTableFormatDxf.h"

namespace {

constexpr const KvChar* kLinkedDataClass = u"AcDbLinkedData";
constexpr const KvChar* kLinkedTableDataClass = u"AcDbLinkedTableData";
constexpr const KvChar* kFormattedTableDataClass = u"AcDbFormattedTableData";
constexpr const KvChar* kTableContentClass = u"AcDbTableContent";

// Markers and introducers of the nested DXF records.
constexpr const KvChar* kColumn = u"COLUMN";
constexpr const KvChar* kRow = u"ROW";
constexpr const KvChar* kCell = u"CELL";
constexpr const KvChar* kContent = u"CONTENT";
constexpr const KvChar* kValue = u"VALUE";
constexpr const KvChar* kCustomData = u"CUSTOMDATA";
constexpr const KvChar* kTableFormat = u"TABLEFORMAT";
constexpr const KvChar* kColumnTableFormat = u"COLUMNTABLEFORMAT";
constexpr const KvChar* kRowTableFormat = u"ROWTABLEFORMAT";
constexpr const KvChar* kCellTableFormat = u"CELLTABLEFORMAT";
constexpr const KvChar* kDataMapBegin = u"DATAMAP_BEGIN";
constexpr const KvChar* kDataMapEnd = u"DATAMAP_END";
constexpr const KvChar* kDataMapValue = u"DATAMAP_VALUE";
constexpr const KvChar* kLinkedColumnBegin = u"LINKEDTABLEDATACOLUMN_BEGIN";
constexpr const KvChar* kLinkedColumnEnd = u"LINKEDTABLEDATACOLUMN_END";
constexpr const KvChar* kFormattedColumnBegin = u"FORMATTEDTABLEDATACOLUMN_BEGIN";
constexpr const KvChar* kFormattedColumnEnd = u"FORMATTEDTABLEDATACOLUMN_END";
constexpr const KvChar* kTableColumnBegin = u"TABLECOLUMN_BEGIN";
constexpr const KvChar* kTableColumnEnd = u"TABLECOLUMN_END";
constexpr const KvChar* kLinkedRowBegin = u"LINKEDTABLEDATAROW_BEGIN";
constexpr const KvChar* kLinkedRowEnd = u"LINKEDTABLEDATAROW_END";
constexpr const KvChar* kFormattedRowBegin = u"FORMATTEDTABLEDATAROW_BEGIN";
constexpr const KvChar* kFormattedRowEnd = u"FORMATTEDTABLEDATAROW_END";
constexpr const KvChar* kTableRowBegin = u"TABLEROW_BEGIN";
constexpr const KvChar* kTableRowEnd = u"TABLEROW_END";
constexpr const KvChar* kLinkedCellBegin = u"LINKEDTABLEDATACELL_BEGIN";
constexpr const KvChar* kLinkedCellEnd = u"LINKEDTABLEDATACELL_END";
constexpr const KvChar* kFormattedCellBegin = u"FORMATTEDTABLEDATACELL_BEGIN";
constexpr const KvChar* kFormattedCellEnd = u"FORMATTEDTABLEDATACELL_END";
constexpr const KvChar* kTableCellBegin = u"TABLECELL_BEGIN";
constexpr const KvChar* kTableCellEnd = u"TABLECELL_END";
constexpr const KvChar* kCellContentBegin = u"CELLCONTENT_BEGIN";
constexpr const KvChar* kCellContentEnd = u"CELLCONTENT_END";
constexpr const KvChar* kFormattedContentBegin = u"FORMATTEDCELLCONTENT_BEGIN";
constexpr const KvChar* kFormattedContentEnd = u"FORMATTEDCELLCONTENT_END";

// The link kind of a data link is 3 in memory and in DWG, 1 in DXF.
constexpr int32_t kDataLinkKind = 3;
constexpr int32_t kDxfDataLinkKind = 1;

// Field ids of an embedded grid travel to files only after R2010.
constexpr KvDb::DwgVersion kLastWithoutEmbeddedFieldIds = KvDb::DwgVersion(29);

// The least bits of the main stream each record takes, for the counts checked against the bits
// left in the object.
constexpr int64_t kColumnBits = 12;
constexpr int64_t kRowBits = 12;
constexpr int64_t kCellBits = 16;
constexpr int64_t kContentBits = 6;
constexpr int64_t kAttributeBits = 2;
constexpr int64_t kMapEntryBits = 4;
constexpr int64_t kRangeBits = 8;
constexpr int64_t kContentGeometryBits = 22;

// The next element of a list that grows as a file's records arrive: a record beyond the count
// the file declared before it raises eInvalidIndex, as an index past a sized list would. Lists
// are not sized from the count first, so a count from a file allocates nothing and a list ends
// with the records that came (the grid is evened out after the read and the change reported).
template <class T>
T& nextRecord(KvArray<T>& list, int32_t declared) {
  if (list.length() >= declared) throw KvError_InvalidIndex();
  list.pushBack(T());
  return list.lastWritable();
}

void reportEvenedGrid(KvDbFiler& filer, const KvDbObject* self, int32_t changes) {
  if (changes == 0) return;
  KvDbAuditInfo* audit = filer.auditInfo();
  if (!audit) return;
  audit->printError(self, KvString(u"Table rows of unequal length"), KvString(u"Invalid"),
                    KvString(u"Evened out to the column count"));
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);
}

// --- DWG ---------------------------------------------------------------------------------------

void writeContentFormatDwg(KvDbDwgFiler& filer, const KvContentFormat& f) {
  filer.writeInt32(int32_t(f.overrideMask));
  filer.writeInt32(int32_t(f.propertyFlags));
  filer.writeInt32(f.dataType);
  filer.writeInt32(f.unitType);
  filer.writeString(f.formatString);
  filer.writeDouble(f.rotation);
  filer.writeDouble(f.blockScale);
  filer.writeInt32(f.alignment);
  f.color.writeDwgFullColor(filer);
  filer.writeHardPointerRef(f.textStyle);
  filer.writeDouble(f.textHeight);
}

void readContentFormatDwg(KvDbDwgFiler& filer, KvContentFormat& f) {
  f.overrideMask = uint32_t(filer.readInt32());
  f.propertyFlags = uint32_t(filer.readInt32());
  f.dataType = filer.readInt32();
  f.unitType = filer.readInt32();
  f.formatString = filer.readString();
  f.rotation = filer.readDouble();
  f.blockScale = filer.readDouble();
  f.alignment = filer.readInt32();
  // The colour reader mends an index outside 0-257 to by layer here too, as in the format
  // records: kept, a damaged index would reach the palette lookups and be written on.
  f.color.readDwgFullColor(filer);
  filer.readSoftPointerRef(f.textStyle);
  f.textHeight = filer.readDouble();
}

void writeContentDwg(KvDbDwgFiler& filer, const KvCellContentData& content) {
  filer.writeInt32(content.kind);
  if (content.kind == KvCellContentData::kValue) content.value.writeDwgFields(filer);
  if (content.kind == KvCellContentData::kField || content.kind == KvCellContentData::kBlock)
    filer.writeHardPointerRef(content.objectId);
  filer.writeInt32(content.attributes.length());
  for (int32_t i = 0; i < content.attributes.length(); ++i) {
    const KvCellContentAttribute& a = content.attributes[i];
    filer.writeSoftPointerRef(a.attributeDefinitionId);
    filer.writeString(a.text);
    filer.writeInt32(i + 1);
  }
  filer.writeInt16(int16_t(content.formatPresent));
  if (content.formatPresent) writeContentFormatDwg(filer, content.format.content);
}

void readContentDwg(KvDbDwgFiler& filer, KvCellContentData& content) {
  content.kind = filer.readInt32();
  if (content.kind == KvCellContentData::kValue) content.value.readDwgFields(filer);
  if (content.kind == KvCellContentData::kField || content.kind == KvCellContentData::kBlock)
    filer.readHardPointerRef(content.objectId);
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kAttributeBits);
  for (int32_t i = 0; i < count; ++i) {
    KvCellContentAttribute attribute;
    filer.readSoftPointerRef(attribute.attributeDefinitionId);
    attribute.text = filer.readString();
    attribute.index = filer.readInt32();
    content.attributes.pushBack(attribute);
  }
  content.formatPresent = filer.readInt16();
  if (content.formatPresent) readContentFormatDwg(filer, content.format.content);
}

void writeCellDwg(KvDbDwgFiler& filer, const KvTableCellData& cell) {
  filer.writeInt32(int32_t(cell.state));
  filer.writeString(cell.toolTip);
  filer.writeInt32(cell.customData);
  kvdbWriteDataMapDwg(filer, cell.customDataMap);
  filer.writeInt32(cell.linkKind);
  if (cell.linkKind != 0) {
    filer.writeHardPointerRef(cell.dataLinkId);
    filer.writeInt32(cell.linkedRowCount);
    filer.writeInt32(cell.linkedColumnCount);
    filer.writeInt32(cell.linkFlags);
  }
  filer.writeInt32(cell.contents.length());
  for (const KvCellContentData& content : cell.contents)
    writeContentDwg(filer, content);
  cell.format.writeDwg(filer);
  filer.writeInt32(cell.cellStyleId);
  filer.writeInt32(cell.geometryPresent);
  if (cell.geometryPresent == 0) return;
  filer.writeInt32(cell.geometryFlags);
  filer.writeDouble(cell.geometryExtents[0]);
  filer.writeDouble(cell.geometryExtents[1]);
  filer.writeInt32(cell.contentGeometries.length());
  filer.writeSoftPointerRef(cell.tableGeometryId);
  for (const KvTableContentGeometry& g : cell.contentGeometries) {
    filer.writeVector3d(g.firstVector);
    filer.writeVector3d(g.secondVector);
    for (double extent : g.extents)
      filer.writeDouble(extent);
    filer.writeInt32(g.contentNumber);
  }
}

void readCellDwg(KvDbDwgFiler& filer, KvTableCellData& cell) {
  cell.state = uint32_t(filer.readInt32());
  cell.toolTip = filer.readString();
  cell.customData = filer.readInt32();
  kvdbReadDataMapDwg(filer, cell.customDataMap);
  cell.linkKind = filer.readInt32();
  if (cell.linkKind != 0) {
    filer.readHardPointerRef(cell.dataLinkId);
    cell.linkedRowCount = filer.readInt32();
    cell.linkedColumnCount = filer.readInt32();
    cell.linkFlags = filer.readInt32();
  }
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kContentBits);
  for (int32_t i = 0; i < count; ++i) {
    KvCellContentData content;
    readContentDwg(filer, content);
    if (content.kind == KvCellContentData::kField) ++cell.fieldContentCount;
    cell.contents.pushBack(content);
  }
  cell.format.readDwg(filer);
  cell.cellStyleId = filer.readInt32();
  cell.geometryPresent = filer.readInt32();
  if (cell.geometryPresent == 0) return;
  cell.geometryFlags = filer.readInt32();
  cell.geometryExtents[0] = filer.readDouble();
  cell.geometryExtents[1] = filer.readDouble();
  const int32_t geometries = filer.readInt32();
  filer.readSoftPointerRef(cell.tableGeometryId);
  kvdbRequireDwgRecords(filer, geometries, kContentGeometryBits);
  for (int32_t i = 0; i < geometries; ++i) {
    KvTableContentGeometry g;
    g.firstVector = filer.readVector3d();
    g.secondVector = filer.readVector3d();
    for (double& extent : g.extents)
      extent = filer.readDouble();
    g.contentNumber = filer.readInt32();
    cell.contentGeometries.pushBack(g);
  }
}

// --- DXF ---------------------------------------------------------------------------------------

void writeContentDxf(KvDbDxfFiler& filer, const KvCellContentData& content) {
  filer.writeTagString(302, KvString(kContent));
  filer.writeTagString(1, KvString(kCellContentBegin));
  filer.writeInt32(90, content.kind);
  if (content.kind == KvCellContentData::kValue) {
    filer.writeTagString(300, KvString(kValue));
    content.value.writeDxfFields(filer);
  }
  if (content.kind == KvCellContentData::kField || content.kind == KvCellContentData::kBlock)
    filer.writeObjectId(340, content.objectId);
  filer.writeInt32(91, content.attributes.length());
  for (int32_t i = 0; i < content.attributes.length(); ++i) {
    const KvCellContentAttribute& a = content.attributes[i];
    filer.writeObjectId(330, a.attributeDefinitionId);
    filer.writeString(301, a.text);
    filer.writeInt32(92, i + 1);
  }
  filer.writeTagString(309, KvString(kCellContentEnd));
  filer.writeTagString(1, KvString(kFormattedContentBegin));
  filer.writeInt16(170, int16_t(content.formatPresent));
  if (content.formatPresent) content.format.writeDxfContent(filer);
  filer.writeTagString(309, KvString(kFormattedContentEnd));
}

// A 309 with that text ends the part; any other 309 is skipped.
bool atEnd(KvDbDxfFiler& filer, int code, const KvChar* endMarker) {
  return code == 309 && filer.readStringValue() == endMarker;
}

void readContentBodyDxf(KvDbDxfFiler& filer, KvCellContentData& content) {
  int32_t declared = 0;
  int32_t at = 0;
  auto attribute = [&]() -> KvCellContentAttribute& {
    if (at < content.attributes.length()) return content.attributes.writableAt(at);
    return nextRecord(content.attributes, declared);
  };
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 90:
        content.kind = filer.readInt32();
        break;
      case 91:
        declared = filer.readInt32();
        content.attributes.clear();
        at = 0;
        break;
      case 330:
        filer.readObjectId(attribute().attributeDefinitionId);
        break;
      case 301:
        filer.readString(attribute().text);
        break;
      case 92:
        attribute().index = filer.readInt32();
        ++at;
        break;
      case 300:
        if (filer.readStringValue() == kValue) content.value.readDxfFields(filer);
        break;
      case 340:
        filer.readObjectId(content.objectId);
        break;
      case 309:
        if (filer.readStringValue() == kCellContentEnd) return;
        break;
      default:
        break;
    }
  }
}

void readFormattedContentDxf(KvDbDxfFiler& filer, KvCellContentData& content) {
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 170:
        content.formatPresent = filer.readInt16();
        break;
      case 300:
        if (filer.readStringValue() == KvTableDxfMarkers::kContentFormat)
          content.format.readDxfContent(filer);
        break;
      case 309:
        if (filer.readStringValue() == kFormattedContentEnd) return;
        break;
      default:
        break;
    }
  }
}

void readContentDxf(KvDbDxfFiler& filer, KvCellContentData& content) {
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code == 1) {
      const KvString marker = filer.readStringValue();
      if (marker == kCellContentBegin) {
        readContentBodyDxf(filer, content);
      } else if (marker == kFormattedContentBegin) {
        readFormattedContentDxf(filer, content);
        return;
      }
    } else if (code == 300) {
      // A value outside the body belongs to no content.
      if (filer.readStringValue() == kValue) {
        KvValue dropped;
        dropped.readDxfFields(filer);
      }
    }
  }
}

void writeCellDxf(KvDbDxfFiler& filer, const KvTableCellData& cell) {
  filer.writeTagString(1, KvString(kLinkedCellBegin));
  filer.writeInt32(90, int32_t(cell.state));
  filer.writeString(300, cell.toolTip);
  filer.writeInt32(91, cell.customData);
  filer.writeTagString(301, KvString(kCustomData));
  kvdbWriteDataMapDxf(filer, cell.customDataMap);
  filer.writeInt32(92, cell.linkKind == kDataLinkKind ? kDxfDataLinkKind : cell.linkKind);
  if (cell.linkKind != 0) {
    filer.writeObjectId(340, cell.dataLinkId);
    filer.writeInt32(93, cell.linkedRowCount);
    filer.writeInt32(94, cell.linkedColumnCount);
    filer.writeInt32(96, cell.linkFlags);
  }
  filer.writeInt32(95, cell.contents.length());
  for (const KvCellContentData& content : cell.contents)
    writeContentDxf(filer, content);
  filer.writeTagString(309, KvString(kLinkedCellEnd));
  filer.writeTagString(1, KvString(kFormattedCellBegin));
  filer.writeTagString(300, KvString(kCellTableFormat));
  cell.format.writeDxf(filer);
  filer.writeTagString(309, KvString(kFormattedCellEnd));
  filer.writeTagString(1, KvString(kTableCellBegin));
  filer.writeInt32(90, cell.cellStyleId);
  filer.writeInt32(91, cell.geometryPresent);
  if (cell.geometryPresent != 0) {
    filer.writeInt32(91, cell.geometryFlags);
    filer.writeDouble(40, cell.geometryExtents[0]);
    filer.writeDouble(41, cell.geometryExtents[1]);
    filer.writeObjectId(330, cell.tableGeometryId);
    filer.writeInt32(92, cell.geometryCount);
  }
  filer.writeTagString(309, KvString(kTableCellEnd));
}

void readLinkedCellDxf(KvDbDxfFiler& filer, KvTableCellData& cell) {
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 90:
        cell.state = uint32_t(filer.readInt32());
        break;
      case 91:
        cell.customData = filer.readInt32();
        break;
      case 92: {
        const int32_t kind = filer.readInt32();
        cell.linkKind = kind == kDxfDataLinkKind ? kDataLinkKind : kind;
        break;
      }
      case 93:
        cell.linkedRowCount = filer.readInt32();
        break;
      case 94:
        cell.linkedColumnCount = filer.readInt32();
        break;
      case 96:
        cell.linkFlags = filer.readInt32();
        break;
      case 300:
        filer.readString(cell.toolTip);
        break;
      case 301:
        if (filer.readStringValue() == kCustomData) kvdbReadDataMapDxf(filer, cell.customDataMap);
        break;
      case 302:
        if (filer.readStringValue() == kContent) {
          cell.contents.pushBack(KvCellContentData());
          readContentDxf(filer, cell.contents.lastWritable());
        }
        break;
      case 340:
        filer.readObjectId(cell.dataLinkId);
        break;
      case 309:
        if (filer.readStringValue() == kLinkedCellEnd) return;
        break;
      default:
        break;
    }
  }
}

void readCellDxf(KvDbDxfFiler& filer, KvTableCellData& cell) {
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != 1) continue;
    const KvString marker = filer.readStringValue();
    if (marker == kLinkedCellBegin) {
      readLinkedCellDxf(filer, cell);
    } else if (marker == kFormattedCellBegin) {
      while (!filer.atSubclassDataEnd()) {
        const int code = filer.nextGroupCode();
        if (code == 300 && filer.readStringValue() == kCellTableFormat) {
          // The format block opens with its own begin marker, which its reader skips.
          cell.format.readDxf(filer);
        } else if (atEnd(filer, code, kFormattedCellEnd)) {
          break;
        }
      }
    } else if (marker == kTableCellBegin) {
      int32_t seen91 = 0;
      while (!filer.atSubclassDataEnd()) {
        const int code = filer.nextGroupCode();
        switch (code) {
          case 40:
            cell.geometryExtents[0] = filer.readDouble();
            break;
          case 41:
            cell.geometryExtents[1] = filer.readDouble();
            break;
          case 90:
            cell.cellStyleId = filer.readInt32();
            break;
          case 91:
            (seen91++ % 2 == 0 ? cell.geometryPresent : cell.geometryFlags) = filer.readInt32();
            break;
          case 92:
            cell.geometryCount = filer.readInt32();
            break;
          case 330:
            filer.readObjectId(cell.tableGeometryId);
            break;
          default:
            if (atEnd(filer, code, kTableCellEnd)) return;
            break;
        }
      }
      return;
    }
  }
}

void writeRowDxf(KvDbDxfFiler& filer, const KvTableRowData& row, int32_t width) {
  filer.writeTagString(1, KvString(kLinkedRowBegin));
  filer.writeInt32(90, width);
  for (int32_t c = 0; c < width; ++c) {
    filer.writeTagString(300, KvString(kCell));
    writeCellDxf(filer, row.cells.checkedAt(c));
  }
  filer.writeInt32(91, row.customData);
  filer.writeTagString(301, KvString(kCustomData));
  kvdbWriteDataMapDxf(filer, row.customDataMap);
  filer.writeTagString(309, KvString(kLinkedRowEnd));
  filer.writeTagString(1, KvString(kFormattedRowBegin));
  filer.writeTagString(300, KvString(kRowTableFormat));
  row.format.writeDxf(filer);
  filer.writeTagString(309, KvString(kFormattedRowEnd));
  filer.writeTagString(1, KvString(kTableRowBegin));
  filer.writeInt32(90, row.cellStyleId);
  filer.writeDouble(40, row.height);
  filer.writeTagString(309, KvString(kTableRowEnd));
}

void readRowDxf(KvDbDxfFiler& filer, KvTableRowData& row) {
  if (!kvdbEnterDxfBlock(filer, kLinkedRowBegin)) return;
  int32_t declared = 0;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 90:
        declared = filer.readInt32();
        row.cells.clear();
        break;
      case 91:
        row.customData = filer.readInt32();
        break;
      case 300:
        if (filer.readStringValue() == kCell) readCellDxf(filer, nextRecord(row.cells, declared));
        break;
      case 301:
        if (filer.readStringValue() == kCustomData) kvdbReadDataMapDxf(filer, row.customDataMap);
        break;
      case 1: {
        const KvString marker = filer.readStringValue();
        if (marker == kFormattedRowBegin) {
          while (!filer.atSubclassDataEnd()) {
            const int inner = filer.nextGroupCode();
            if (inner == 300 && filer.readStringValue() == kRowTableFormat) {
              row.format.readDxf(filer);
            } else if (atEnd(filer, inner, kFormattedRowEnd)) {
              break;
            }
          }
        } else if (marker == kTableRowBegin) {
          while (!filer.atSubclassDataEnd()) {
            const int inner = filer.nextGroupCode();
            if (inner == 40)
              row.height = filer.readDouble();
            else if (inner == 90)
              row.cellStyleId = filer.readInt32();
            else if (atEnd(filer, inner, kTableRowEnd))
              return;
          }
          return;
        }
        break;
      }
      default:
        break;
    }
  }
}

void writeColumnDxf(KvDbDxfFiler& filer, const KvTableColumnData& column) {
  filer.writeTagString(1, KvString(kLinkedColumnBegin));
  filer.writeString(300, column.name);
  filer.writeInt32(91, column.customData);
  filer.writeTagString(301, KvString(kCustomData));
  kvdbWriteDataMapDxf(filer, column.customDataMap);
  filer.writeTagString(309, KvString(kLinkedColumnEnd));
  filer.writeTagString(1, KvString(kFormattedColumnBegin));
  filer.writeTagString(300, KvString(kColumnTableFormat));
  column.format.writeDxf(filer);
  filer.writeTagString(309, KvString(kFormattedColumnEnd));
  filer.writeTagString(1, KvString(kTableColumnBegin));
  filer.writeInt32(90, column.cellStyleId);
  filer.writeDouble(40, column.width);
  filer.writeTagString(309, KvString(kTableColumnEnd));
}

void readColumnDxf(KvDbDxfFiler& filer, KvTableColumnData& column) {
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != 1) continue;
    const KvString marker = filer.readStringValue();
    if (marker == kLinkedColumnBegin) {
      while (!filer.atSubclassDataEnd()) {
        const int code = filer.nextGroupCode();
        if (code == 91) {
          column.customData = filer.readInt32();
        } else if (code == 300) {
          filer.readString(column.name);
        } else if (code == 301) {
          if (filer.readStringValue() == kCustomData)
            kvdbReadDataMapDxf(filer, column.customDataMap);
        } else if (atEnd(filer, code, kLinkedColumnEnd)) {
          break;
        }
      }
    } else if (marker == kFormattedColumnBegin) {
      if (filer.atSubclassDataEnd()) return;
      if (filer.nextGroupCode() != 300) {
        filer.pushBackItem();
        continue;
      }
      if (filer.readStringValue() != kColumnTableFormat) continue;
      while (!filer.atSubclassDataEnd()) {
        const int code = filer.nextGroupCode();
        if (code == 1 && filer.readStringValue() == KvTableDxfMarkers::kTableFormatBegin)
          column.format.readDxf(filer);
        else if (atEnd(filer, code, kFormattedColumnEnd))
          break;
      }
    } else if (marker == kTableColumnBegin) {
      while (!filer.atSubclassDataEnd()) {
        const int code = filer.nextGroupCode();
        if (code == 40)
          column.width = filer.readDouble();
        else if (code == 90)
          column.cellStyleId = filer.readInt32();
        else if (atEnd(filer, code, kTableColumnEnd))
          return;
      }
      return;
    }
  }
}

}  // namespace

// --- data maps ---------------------------------------------------------------------------------

void kvdbWriteDataMapDwg(KvDbDwgFiler& filer, const KvTableDataMap& map) {
  filer.writeInt32(map.length());
  for (const KvTableDataMapEntry& entry : map) {
    filer.writeString(entry.key);
    entry.value.writeDwgFields(filer);
  }
}

void kvdbReadDataMapDwg(KvDbDwgFiler& filer, KvTableDataMap& map) {
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kMapEntryBits);
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    KvTableDataMapEntry entry;
    entry.key = filer.readString();
    entry.value.readDwgFields(filer);
    map.pushBack(entry);
  }
}

void kvdbWriteDataMapDxf(KvDbDxfFiler& filer, const KvTableDataMap& map) {
  filer.writeTagString(1, KvString(kDataMapBegin));
  filer.writeInt32(90, map.length());
  for (const KvTableDataMapEntry& entry : map) {
    filer.writeString(300, entry.key);
    filer.writeTagString(301, KvString(kDataMapValue));
    entry.value.writeDxfFields(filer);
  }
  filer.writeTagString(309, KvString(kDataMapEnd));
}

void kvdbReadDataMapDxf(KvDbDxfFiler& filer, KvTableDataMap& map) {
  if (!kvdbEnterDxfBlock(filer, kDataMapBegin)) return;
  int32_t declared = 0;
  int32_t at = 0;
  auto entry = [&]() -> KvTableDataMapEntry& {
    if (at < map.length()) return map.writableAt(at);
    return nextRecord(map, declared);
  };
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 90:
        declared = filer.readInt32();
        map.clear();
        at = 0;
        break;
      case 300:
        filer.readString(entry().key);
        break;
      case 301:
        if (filer.readStringValue() == kDataMapValue) {
          entry().value.readDxfFields(filer);
          ++at;
        }
        break;
      case 309:
        if (filer.readStringValue() == kDataMapEnd) return;
        break;
      default:
        break;
    }
  }
}

// --- the grid ----------------------------------------------------------------------------------

void KvDbLinkedTableDataImpl::writeDwgData(KvDbDwgFiler& filer, bool embedded) const {
  filer.writeInt32(columns.length());
  for (const KvTableColumnData& column : columns) {
    filer.writeString(column.name);
    filer.writeInt32(column.customData);
    kvdbWriteDataMapDwg(filer, column.customDataMap);
    column.format.writeDwg(filer);
    filer.writeInt32(column.cellStyleId);
    filer.writeDouble(column.width);
  }
  const int32_t width = numColumns();
  filer.writeInt32(rows.length());
  for (const KvTableRowData& row : rows) {
    filer.writeInt32(width);
    for (int32_t c = 0; c < width; ++c)
      writeCellDwg(filer, row.cells.checkedAt(c));
    filer.writeInt32(row.customData);
    kvdbWriteDataMapDwg(filer, row.customDataMap);
    row.format.writeDwg(filer);
    filer.writeInt32(row.cellStyleId);
    filer.writeDouble(row.height);
  }
  const_cast<KvDbLinkedTableDataImpl*>(this)->collectFieldIds();
  const KvDb::FilerKind kind = filer.filerKind();
  const bool withIds =
      !embedded ||
      (filer.dwgVersion() > kLastWithoutEmbeddedFieldIds && kind == KvDb::kFileFiler) ||
      kind == KvDb::kDeepCloneFiler || kind == KvDb::kOtherDatabaseCopyFiler;
  filer.writeInt32(withIds ? fieldIds.length() : 0);
  if (withIds)
    for (const KvDbObjectId& id : fieldIds)
      filer.writeHardOwnerRef(id);
}

void KvDbLinkedTableDataImpl::readDwgData(KvDbDwgFiler& filer) {
  const int32_t columnCount = filer.readInt32();
  kvdbRequireDwgRecords(filer, columnCount, kColumnBits);
  columns.clear();
  for (int32_t i = 0; i < columnCount; ++i) {
    KvTableColumnData column;
    column.name = filer.readString();
    column.customData = filer.readInt32();
    kvdbReadDataMapDwg(filer, column.customDataMap);
    column.format.readDwg(filer);
    column.cellStyleId = filer.readInt32();
    column.width = filer.readDouble();
    columns.pushBack(column);
  }
  const int32_t rowCount = filer.readInt32();
  kvdbRequireDwgRecords(filer, rowCount, kRowBits);
  rows.clear();
  for (int32_t r = 0; r < rowCount; ++r) {
    KvTableRowData row;
    const int32_t cellCount = filer.readInt32();
    kvdbRequireDwgRecords(filer, cellCount, kCellBits);
    for (int32_t c = 0; c < cellCount; ++c) {
      KvTableCellData cell;
      readCellDwg(filer, cell);
      row.cells.pushBack(cell);
    }
    row.customData = filer.readInt32();
    kvdbReadDataMapDwg(filer, row.customDataMap);
    row.format.readDwg(filer);
    row.cellStyleId = filer.readInt32();
    row.height = filer.readDouble();
    rows.pushBack(row);
  }
  const int32_t idCount = filer.readInt32();
  if (idCount < 0) throw KvError(eDwgObjectImproperlyRead);
  fieldIds.clear();
  // Each reference takes bits of the handle data, whose end stops a count beyond it.
  for (int32_t i = 0; i < idCount; ++i) {
    KvDbObjectId id;
    filer.readHardOwnerRef(id);
    fieldIds.pushBack(id);
  }
}

void KvDbLinkedTableDataImpl::writeDxfData(KvDbDxfFiler& filer) const {
  filer.writeInt32(90, columns.length());
  for (const KvTableColumnData& column : columns) {
    filer.writeTagString(300, KvString(kColumn));
    writeColumnDxf(filer, column);
  }
  const int32_t width = numColumns();
  filer.writeInt32(91, rows.length());
  for (const KvTableRowData& row : rows) {
    filer.writeTagString(301, KvString(kRow));
    writeRowDxf(filer, row, width);
  }
  const_cast<KvDbLinkedTableDataImpl*>(this)->collectFieldIds();
  filer.writeInt32(92, fieldIds.length());
  for (const KvDbObjectId& id : fieldIds)
    filer.writeObjectId(360, id);
}

void KvDbLinkedTableDataImpl::readDxfData(KvDbDxfFiler& filer) {
  int32_t declaredColumns = 0;
  int32_t declaredRows = 0;
  int32_t declaredIds = 0;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 90:
        declaredColumns = filer.readInt32();
        columns.clear();
        break;
      case 91:
        declaredRows = filer.readInt32();
        rows.clear();
        break;
      case 92:
        declaredIds = filer.readInt32();
        fieldIds.clear();
        break;
      case 300:
        if (filer.readStringValue() == kColumn)
          readColumnDxf(filer, nextRecord(columns, declaredColumns));
        break;
      case 301:
        if (filer.readStringValue() == kRow) readRowDxf(filer, nextRecord(rows, declaredRows));
        break;
      case 360:
        filer.readObjectId(nextRecord(fieldIds, declaredIds));
        break;
      default:
        break;
    }
  }
  // Columns the file counted but gave no record of still stand in the grid: without them the
  // rows would be cut to the records and lose the cells beyond. The cells actually read bound
  // how many are added, not the count alone.
  int32_t widest = 0;
  for (const KvTableRowData& row : rows)
    widest = std::max(widest, row.cells.length());
  while (columns.length() < declaredColumns && columns.length() < widest) {
    KvTableColumnData column;
    column.format.recordKind = 3;
    columns.pushBack(column);
  }
}

void KvDbFormattedTableDataImpl::writeDwgFormatted(KvDbDwgFiler& filer) const {
  tableFormat.writeDwg(filer);
  filer.writeInt32(mergedRanges.length());
  for (const KvCellRange& range : mergedRanges) {
    filer.writeInt32(range.topRow);
    filer.writeInt32(range.leftColumn);
    filer.writeInt32(range.bottomRow);
    filer.writeInt32(range.rightColumn);
  }
}

void KvDbFormattedTableDataImpl::readDwgFormatted(KvDbDwgFiler& filer) {
  tableFormat.readDwg(filer);
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kRangeBits);
  mergedRanges.clear();
  for (int32_t i = 0; i < count; ++i) {
    KvCellRange range;
    range.topRow = filer.readInt32();
    range.leftColumn = filer.readInt32();
    range.bottomRow = filer.readInt32();
    range.rightColumn = filer.readInt32();
    mergedRanges.pushBack(range);
  }
}

void KvDbFormattedTableDataImpl::writeDxfFormatted(KvDbDxfFiler& filer) const {
  filer.writeTagString(300, KvString(kTableFormat));
  tableFormat.writeDxf(filer);
  filer.writeInt32(90, mergedRanges.length());
  for (const KvCellRange& range : mergedRanges) {
    filer.writeInt32(91, range.topRow);
    filer.writeInt32(92, range.leftColumn);
    filer.writeInt32(93, range.bottomRow);
    filer.writeInt32(94, range.rightColumn);
  }
}

void KvDbFormattedTableDataImpl::readDxfFormatted(KvDbDxfFiler& filer) {
  int32_t declared = 0;
  int32_t at = 0;
  auto range = [&]() -> KvCellRange& {
    if (at < mergedRanges.length()) return mergedRanges.writableAt(at);
    return nextRecord(mergedRanges, declared);
  };
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 90:
        declared = filer.readInt32();
        mergedRanges.clear();
        at = 0;
        break;
      case 91:
        range().topRow = filer.readInt32();
        break;
      case 92:
        range().leftColumn = filer.readInt32();
        break;
      case 93:
        range().bottomRow = filer.readInt32();
        break;
      case 94:
        range().rightColumn = filer.readInt32();
        ++at;
        break;
      case 300:
        if (filer.readStringValue() == kTableFormat) tableFormat.readDxf(filer);
        break;
      default:
        break;
    }
  }
}

// --- the four levels ---------------------------------------------------------------------------

void KvDbLinkedData::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbLinkedDataImpl* d = static_cast<KvDbLinkedDataImpl*>(impl());
  filer.writeString(d->name);
  filer.writeString(d->description);
}

void KvDbLinkedData::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbLinkedDataImpl* d = static_cast<KvDbLinkedDataImpl*>(impl());
  d->name = filer.readString();
  d->description = filer.readString();
}

void KvDbLinkedData::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbLinkedDataImpl* d = static_cast<KvDbLinkedDataImpl*>(impl());
  filer.writeSubclassMarker(KvString(kLinkedDataClass));
  filer.writeString(1, d->name);
  filer.writeString(300, d->description);
}

KvResult KvDbLinkedData::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kLinkedDataClass))) return eOk;
  KvDbLinkedDataImpl* d = static_cast<KvDbLinkedDataImpl*>(impl());
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code == 1)
      filer.readString(d->name);
    else if (code == 300)
      filer.readString(d->description);
  }
  return eOk;
}

void KvDbLinkedTableData::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbLinkedData::writeDwgFields(filer);
  tableDataImpl()->writeDwgData(filer, false);
}

void KvDbLinkedTableData::readDwgFields(KvDbDwgFiler& filer) {
  KvDbLinkedData::readDwgFields(filer);
  tableDataImpl()->readDwgData(filer);
  reportEvenedGrid(filer, this, tableDataImpl()->evenOutGrid());
}

void KvDbLinkedTableData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbLinkedData::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kLinkedTableDataClass));
  tableDataImpl()->writeDxfData(filer);
}

KvResult KvDbLinkedTableData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbLinkedData::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kLinkedTableDataClass))) return eOk;
  tableDataImpl()->readDxfData(filer);
  reportEvenedGrid(filer, this, tableDataImpl()->evenOutGrid());
  return eOk;
}

void KvDbFormattedTableData::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbLinkedTableData::writeDwgFields(filer);
  static_cast<KvDbFormattedTableDataImpl*>(impl())->writeDwgFormatted(filer);
}

void KvDbFormattedTableData::readDwgFields(KvDbDwgFiler& filer) {
  KvDbLinkedTableData::readDwgFields(filer);
  static_cast<KvDbFormattedTableDataImpl*>(impl())->readDwgFormatted(filer);
}

void KvDbFormattedTableData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbLinkedTableData::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kFormattedTableDataClass));
  static_cast<KvDbFormattedTableDataImpl*>(impl())->writeDxfFormatted(filer);
}

KvResult KvDbFormattedTableData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbLinkedTableData::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kFormattedTableDataClass))) return eOk;
  static_cast<KvDbFormattedTableDataImpl*>(impl())->readDxfFormatted(filer);
  return eOk;
}

void KvDbTableContent::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbFormattedTableData::writeDwgFields(filer);
  filer.writeHardPointerRef(tableDataImpl()->tableStyleId);
}

void KvDbTableContent::readDwgFields(KvDbDwgFiler& filer) {
  KvDbFormattedTableData::readDwgFields(filer);
  filer.readHardPointerRef(tableDataImpl()->tableStyleId);
}

void KvDbTableContent::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbFormattedTableData::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kTableContentClass));
  filer.writeObjectId(340, tableDataImpl()->tableStyleId);
}

KvResult KvDbTableContent::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbFormattedTableData::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kTableContentClass))) return eOk;
  if (filer.atSubclassDataEnd()) return eOk;
  if (filer.nextGroupCode() == 340) {
    filer.readObjectId(tableDataImpl()->tableStyleId);
  } else {
    // Left for the loader rather than consumed: a group this record does not know is the
    // loader's to skip or report, not this reader's to swallow.
    filer.pushBackItem();
  }
  return eOk;
}
