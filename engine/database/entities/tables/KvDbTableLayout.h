// What measuring a cell gives: the entity that shows the cell's content in the table's block,
// the size the content needs and where the entity goes inside the cell. The cell's own frame has
// its origin at the cell's top-left corner, x to the right and y upwards (points inside a cell
// have negative y).
#ifndef KV_DB_TABLE_LAYOUT_H
#define KV_DB_TABLE_LAYOUT_H

#include <vector>

#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvRxObject.h"

struct KvCellContentGeometry {
  // An entity was made; false for an empty or estimated result.
  bool produced = false;
  double height = 0.0;
  double width = 0.0;
  // The uniform block scale to apply; 0 asks the placer to fit the block.
  double scale = 1.0;
  // Not in any database container yet.
  KvSmartPtr<KvDbEntity> entity;
  // The entity's insertion point relative to the cell's top-left corner.
  KvGePoint3d offset;
};

// One row of records per table row, one record per column; it exists during one regeneration.
using KvTableLayoutGrid = std::vector<std::vector<KvCellContentGeometry>>;

#endif  // KV_DB_TABLE_LAYOUT_H
