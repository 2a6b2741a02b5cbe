// The records of a table's grid: columns, rows, cells and cell contents, their custom data and
// merged ranges. Every row, column, cell and content carries its own format record.
#ifndef KV_TABLE_DATA_H
#define KV_TABLE_DATA_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvDbTableGeometry.h"
#include "KvString.h"
#include "KvTableFormat.h"
#include "KvValue.h"

// A rectangle of cells, inclusive; -1 in all four fields means none.
struct KvCellRange {
  int32_t topRow = -1;
  int32_t leftColumn = -1;
  int32_t bottomRow = -1;
  int32_t rightColumn = -1;

  bool operator==(const KvCellRange& other) const = default;
  bool holds(int32_t row, int32_t column) const {
    return topRow <= row && row <= bottomRow && leftColumn <= column && column <= rightColumn;
  }
};

// Several grid properties of an edge at once; the mask names those that count (the grid
// override bits: 0x1 line style, 0x2 lineweight, 0x4 linetype, 0x8 colour, 0x10 visibility,
// 0x20 double-line spacing).
struct KvGridProperty {
  uint32_t propertyMask = 0;
  int32_t lineStyle = 1;
  int32_t lineweight = -2;
  KvDbObjectId linetype;
  KvCmColor color{KvCmEntityColor::kByBlock};
  int32_t visibility = 0;
  double spacing = 0.045;
};

struct KvTableDataMapEntry {
  KvString key;
  KvValue value;
};

// Custom data in insertion order; lookups compare keys exactly and take the first match.
using KvTableDataMap = KvArray<KvTableDataMapEntry>;

struct KvCellContentAttribute {
  KvString text;
  KvDbObjectId attributeDefinitionId;
  // 1-based order in which the block's attribute definitions were met.
  int32_t index = 0;
};

struct KvCellContentData {
  enum Kind : int32_t { kValue = 1, kField = 2, kBlock = 4 };

  int32_t kind = kValue;
  KvValue value;
  // The field of a field content, the block table record of a block content.
  KvDbObjectId objectId;
  int32_t formatPresent = 1;
  KvTableFormat format;
  KvArray<KvCellContentAttribute> attributes;
};

struct KvTableCellData {
  // Bits: 0x1, 0x2 content locks; 0x4 linked; 0x8 changed since linked; 0x10, 0x20 format
  // locks; 0x40 format changed since linked.
  uint32_t state = 0;
  KvString toolTip;
  int32_t customData = 0;
  KvTableDataMap customDataMap;
  // Nonzero only on the anchor of a linked range (3 for a data link).
  int32_t linkKind = 0;
  KvDbObjectId dataLinkId;
  int32_t linkedRowCount = 0;
  int32_t linkedColumnCount = 0;
  int32_t linkFlags = 0;
  // Counted when the cell is read from DWG; not filed.
  int32_t fieldContentCount = 0;
  KvArray<KvCellContentData> contents;
  KvTableFormat format;
  int32_t geometryPresent = 0;
  int32_t geometryFlags = 0;
  // Carried by DXF only.
  int32_t geometryCount = 0;
  double geometryExtents[2] = {0.0, 0.0};
  KvDbObjectId tableGeometryId;
  int32_t cellStyleId = 0;
  KvArray<KvTableContentGeometry> contentGeometries;
  // 3 while a circular formula reference is being reported.
  int16_t evaluationState = 0;
};

struct KvTableRowData {
  KvArray<KvTableCellData> cells;
  KvTableFormat format;
  int32_t customData = 0;
  KvTableDataMap customDataMap;
  int32_t cellStyleId = 0;
  double height = 0.0;
};

struct KvTableColumnData {
  KvString name;
  int32_t customData = 0;
  KvTableDataMap customDataMap;
  KvTableFormat format;
  int32_t cellStyleId = 0;
  double width = 1.0;
};

#endif  // KV_TABLE_DATA_H
