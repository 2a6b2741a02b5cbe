#include "KvTableFormat.h"

#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvError.h"
#include "KvTableFormatDxf.h"

namespace {

bool isUndoFiler(const KvDbDwgFiler& filer) { return filer.filerKind() == KvDb::kUndoFiler; }

}  // namespace

// --- grid lines and margins -------------------------------------------------------------------

void KvGridFormat::writeDwg(KvDbDwgFiler& filer) const {
  filer.writeInt32(edgeKind);
  filer.writeInt32(int32_t(overrideMask));
  filer.writeInt32(lineStyle);
  color.writeDwgFullColor(filer);
  filer.writeInt32(lineweight);
  filer.writeHardPointerRef(linetype);
  filer.writeInt32(visibility ? 1 : 0);
  filer.writeDouble(spacing);
}

bool KvGridFormat::readDwg(KvDbDwgFiler& filer) {
  edgeKind = filer.readInt32();
  if (edgeKind == 0) return false;
  overrideMask = uint32_t(filer.readInt32());
  lineStyle = filer.readInt32();
  color.readDwgFullColor(filer);
  lineweight = filer.readInt32();
  filer.readSoftPointerRef(linetype);
  visibility = filer.readInt32() != 0 ? 1 : 0;
  spacing = filer.readDouble();
  return true;
}

int KvCellMargins::slotOf(int32_t kind) {
  for (int i = 0; i < 6; ++i)
    if (kind == (1 << i)) return i;
  return -1;
}

// --- the record --------------------------------------------------------------------------------

KvTableFormat::KvTableFormat() {
  for (int i = 0; i < kGridCount; ++i)
    grids[i].edgeKind = kEdgeKinds[i];
}

KvGridFormat* KvTableFormat::gridFormatFor(int32_t edgeKind) {
  for (KvGridFormat& grid : grids)
    if (grid.edgeKind == edgeKind) return &grid;
  return nullptr;
}

const KvGridFormat* KvTableFormat::gridFormatFor(int32_t edgeKind) const {
  return const_cast<KvTableFormat*>(this)->gridFormatFor(edgeKind);
}

int KvTableFormat::presentGridCount() const {
  int count = 0;
  for (const KvGridFormat& grid : grids)
    count += grid.present ? 1 : 0;
  return count;
}

void KvTableFormat::writeDwg(KvDbDwgFiler& filer) const {
  filer.writeInt32(recordKind);
  filer.writeInt16(hasData);
  const bool all = isUndoFiler(filer);
  if (hasData == 0 && !all) return;
  filer.writeInt32(int32_t(cellOverrideMask));
  filer.writeInt32(int32_t(tableFlags));
  backgroundColor.writeDwgFullColor(filer);
  filer.writeInt32(contentLayout);
  filer.writeInt32(int32_t(content.overrideMask));
  filer.writeInt32(int32_t(content.propertyFlags));
  filer.writeInt32(content.dataType);
  filer.writeInt32(content.unitType);
  filer.writeString(content.formatString);
  filer.writeDouble(content.rotation);
  filer.writeDouble(content.blockScale);
  filer.writeInt32(content.alignment);
  content.color.writeDwgFullColor(filer);
  filer.writeHardPointerRef(content.textStyle);
  filer.writeDouble(content.textHeight);
  filer.writeInt16(marginsPresent);
  if (marginsPresent == 1 || all)
    for (double margin : margins.values)
      filer.writeDouble(margin);
  filer.writeInt32(presentGridCount());
  for (const KvGridFormat& grid : grids)
    if (grid.present) grid.writeDwg(filer);
}

void KvTableFormat::readDwg(KvDbDwgFiler& filer) {
  recordKind = filer.readInt32();
  hasData = filer.readInt16();
  const bool all = isUndoFiler(filer);
  if (hasData == 0 && !all) return;
  cellOverrideMask = uint32_t(filer.readInt32());
  tableFlags = uint32_t(filer.readInt32());
  backgroundColor.readDwgFullColor(filer);
  // The flag follows the colour read both ways, so a record never claims a fill it has no
  // colour for.
  backgroundFill = backgroundColor.methodCode() != KvCmEntityColor::kNone;
  contentLayout = filer.readInt32();
  content.overrideMask = uint32_t(filer.readInt32());
  content.propertyFlags = uint32_t(filer.readInt32());
  content.dataType = filer.readInt32();
  content.unitType = filer.readInt32();
  content.formatString = filer.readString();
  content.rotation = filer.readDouble();
  content.blockScale = filer.readDouble();
  content.alignment = filer.readInt32();
  content.color.readDwgFullColor(filer);
  filer.readSoftPointerRef(content.textStyle);
  content.textHeight = filer.readDouble();
  marginsPresent = filer.readInt16();
  if (marginsPresent == 1 || all)
    for (double& margin : margins.values)
      margin = filer.readDouble();
  const int32_t count = filer.readInt32();
  // No grid records follow a count below one; the record read so far stands.
  if (count <= 0) return;
  // A grid record is at least a kind and a mask (2 bits each); nothing is sized from the count.
  kvdbRequireDwgRecords(filer, count, 4);
  for (int32_t i = 0; i < count; ++i) {
    KvGridFormat read;
    if (!read.readDwg(filer)) continue;
    if (KvGridFormat* slot = gridFormatFor(read.edgeKind)) {
      *slot = read;
      slot->present = true;
    }
  }
}

// --- DXF ---------------------------------------------------------------------------------------

void KvTableFormat::writeDxf(KvDbDxfFiler& filer) const {
  using namespace KvTableDxfMarkers;
  filer.writeTagString(1, KvStaticString(kTableFormatBegin));
  filer.writeInt32(90, recordKind);
  filer.writeInt16(170, hasData);
  if (hasData != 0) {
    filer.writeInt32(91, int32_t(cellOverrideMask));
    filer.writeInt32(92, int32_t(tableFlags));
    backgroundColor.writeDxfGroups(filer, 0);
    filer.writeInt32(93, contentLayout);
    writeDxfContent(filer);
    filer.writeInt16(171, marginsPresent);
    if (marginsPresent != 0) writeDxfMargins(filer);
    filer.writeInt32(94, presentGridCount());
    for (const KvGridFormat& grid : grids)
      if (grid.present) {
        filer.writeInt32(95, grid.edgeKind);
        writeDxfGrid(filer, grid);
      }
  }
  filer.writeTagString(309, KvStaticString(kTableFormatEnd));
}

void KvTableFormat::writeDxfContent(KvDbDxfFiler& filer) const {
  using namespace KvTableDxfMarkers;
  filer.writeTagString(300, KvStaticString(kContentFormat));
  filer.writeTagString(1, KvStaticString(kContentFormatBegin));
  filer.writeInt32(90, int32_t(content.overrideMask));
  filer.writeInt32(91, int32_t(content.propertyFlags));
  filer.writeInt32(92, content.dataType);
  filer.writeInt32(93, content.unitType);
  filer.writeTagString(300, content.formatString);
  filer.writeDouble(40, content.rotation);
  filer.writeDouble(140, content.blockScale);
  filer.writeInt32(94, content.alignment);
  content.color.writeDxfGroups(filer, 0);
  filer.writeObjectId(340, content.textStyle);
  filer.writeDouble(144, content.textHeight);
  filer.writeTagString(309, KvStaticString(kContentFormatEnd));
}

void KvTableFormat::writeDxfMargins(KvDbDxfFiler& filer) const {
  using namespace KvTableDxfMarkers;
  filer.writeTagString(301, KvStaticString(kMargin));
  filer.writeTagString(1, KvStaticString(kCellMarginBegin));
  for (double margin : margins.values)
    filer.writeDouble(40, margin);
  filer.writeTagString(309, KvStaticString(kCellMarginEnd));
}

void KvTableFormat::writeDxfGrid(KvDbDxfFiler& filer, const KvGridFormat& grid) const {
  using namespace KvTableDxfMarkers;
  filer.writeTagString(302, KvStaticString(kGridFormat));
  filer.writeTagString(1, KvStaticString(kGridFormatBegin));
  filer.writeInt32(90, int32_t(grid.overrideMask));
  filer.writeInt32(91, grid.lineStyle);
  grid.color.writeDxfGroups(filer, 0);
  filer.writeInt32(92, grid.lineweight);
  filer.writeObjectId(340, grid.linetype);
  filer.writeInt32(93, grid.visibility ? 1 : 0);
  filer.writeDouble(40, grid.spacing);
  filer.writeTagString(309, KvStaticString(kGridFormatEnd));
}

void KvTableFormat::writeDxfIdentity(KvDbDxfFiler& filer) const {
  using namespace KvTableDxfMarkers;
  filer.writeTagString(1, KvStaticString(kCellStyleBegin));
  filer.writeInt32(90, cellStyleId);
  filer.writeInt32(91, cellStyleClass);
  filer.writeTagString(300, cellStyleName);
  filer.writeTagString(309, KvStaticString(kCellStyleEnd));
}

bool kvdbEnterDxfBlock(KvDbDxfFiler& filer, const KvChar* beginMarker) {
  if (filer.atSubclassDataEnd()) return false;
  if (filer.nextGroupCode() != 1) {
    filer.pushBackItem();
    return false;
  }
  KvString marker;
  filer.readString(marker);
  return marker == beginMarker;
}

void KvTableFormat::readDxf(KvDbDxfFiler& filer) {
  using namespace KvTableDxfMarkers;
  int32_t pendingEdge = 0;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 62:
        filer.pushBackItem();
        backgroundColor.readDxfGroups(filer, 0);
        // Cleared as well as set, as the DWG reader does, so the flag always matches the colour.
        backgroundFill = backgroundColor.methodCode() != KvCmEntityColor::kNone;
        break;
      case 90:
        recordKind = filer.readInt32();
        break;
      case 91:
        cellOverrideMask = uint32_t(filer.readInt32());
        break;
      case 92:
        tableFlags = uint32_t(filer.readInt32());
        break;
      case 93:
        contentLayout = filer.readInt32();
        break;
      case 95:
        pendingEdge = filer.readInt32();
        break;
      case 170:
        hasData = filer.readInt16();
        break;
      case 171:
        marginsPresent = filer.readInt16();
        break;
      case 300:
        if (filer.readStringValue() == kContentFormat) readDxfContent(filer);
        break;
      case 301:
        if (filer.readStringValue() == kMargin) readDxfMargins(filer);
        break;
      case 302:
        if (filer.readStringValue() == kGridFormat) {
          if (KvGridFormat* slot = gridFormatFor(pendingEdge)) {
            readDxfGrid(filer, *slot);
            slot->edgeKind = pendingEdge;
            slot->present = true;
          } else {
            KvGridFormat scratch;
            readDxfGrid(filer, scratch);
          }
        }
        break;
      case 309:
        filer.readStringValue();
        return;
      default:
        // Group 1 (the begin marker when the caller left it), 94 (the grid count) and groups
        // this record does not know.
        break;
    }
  }
}

void KvTableFormat::readDxfContent(KvDbDxfFiler& filer) {
  if (!kvdbEnterDxfBlock(filer, KvTableDxfMarkers::kContentFormatBegin)) return;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 40:
        content.rotation = filer.readDouble();
        break;
      case 62:
        filer.pushBackItem();
        content.color.readDxfGroups(filer, 0);
        break;
      case 90:
        content.overrideMask = uint32_t(filer.readInt32());
        break;
      case 91:
        content.propertyFlags = uint32_t(filer.readInt32());
        break;
      case 92:
        content.dataType = filer.readInt32();
        break;
      case 93:
        content.unitType = filer.readInt32();
        break;
      case 94:
        content.alignment = filer.readInt32();
        break;
      case 140:
        content.blockScale = filer.readDouble();
        break;
      case 144:
        content.textHeight = filer.readDouble();
        break;
      case 300:
        filer.readString(content.formatString);
        break;
      case 340:
        filer.readObjectId(content.textStyle);
        break;
      case 309:
        filer.readStringValue();
        return;
      default:
        break;
    }
  }
}

void KvTableFormat::readDxfMargins(KvDbDxfFiler& filer) {
  if (!kvdbEnterDxfBlock(filer, KvTableDxfMarkers::kCellMarginBegin)) return;
  size_t next = 0;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 40: {
        const double value = filer.readDouble();
        if (next < margins.values.size()) margins.values[next++] = value;
        break;
      }
      case 309:
        filer.readStringValue();
        return;
      default:
        break;
    }
  }
}

void KvTableFormat::readDxfGrid(KvDbDxfFiler& filer, KvGridFormat& grid) {
  if (!kvdbEnterDxfBlock(filer, KvTableDxfMarkers::kGridFormatBegin)) return;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 40:
        grid.spacing = filer.readDouble();
        break;
      case 62:
        filer.pushBackItem();
        grid.color.readDxfGroups(filer, 0);
        break;
      case 90:
        grid.overrideMask = uint32_t(filer.readInt32());
        break;
      case 91:
        grid.lineStyle = filer.readInt32();
        break;
      case 92:
        grid.lineweight = filer.readInt32();
        break;
      case 93:
        grid.visibility = filer.readInt32() != 0 ? 1 : 0;
        break;
      case 340:
        filer.readObjectId(grid.linetype);
        break;
      case 309:
        filer.readStringValue();
        return;
      default:
        break;
    }
  }
}

void KvTableFormat::readDxfIdentity(KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 90:
        cellStyleId = filer.readInt32();
        break;
      case 91:
        cellStyleClass = filer.readInt32();
        break;
      case 300:
        filer.readString(cellStyleName);
        break;
      case 309:
        filer.readStringValue();
        return;
      default:
        break;
    }
  }
}
