#include "KvDbMTextObjectContextData.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbMText.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbMTextObjectContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbMTextObjectContextData")

namespace {

bool countFits(int64_t count) { return count >= 0 && count <= MTextColumnData::kMaxColumns; }

}  // namespace

void KvDbMTextObjectContextDataImpl::copyOwnFields(
    const KvDbAnnotScaleObjectContextDataImpl& from) {
  const auto& other = static_cast<const KvDbMTextObjectContextDataImpl&>(from);
  layout = other.layout;
  columns = other.columns;
}

KvDbMTextObjectContextData::KvDbMTextObjectContextData()
    : KvDbAnnotScaleObjectContextData(new KvDbMTextObjectContextDataImpl()) {}

double KvDbMTextObjectContextData::fetchWidth() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.referenceWidth;
}
void KvDbMTextObjectContextData::putWidth(double width) {
  requireOpenForWrite();
  mtextDataImpl()->layout.referenceWidth = width;
}
double KvDbMTextObjectContextData::fetchDefinedHeight() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.definedHeight;
}
void KvDbMTextObjectContextData::putDefinedHeight(double height) {
  requireOpenForWrite();
  mtextDataImpl()->layout.definedHeight = height;
}
double KvDbMTextObjectContextData::fetchActualHeight() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.actualHeight;
}
void KvDbMTextObjectContextData::putActualHeight(double height) {
  requireOpenForWrite();
  mtextDataImpl()->layout.actualHeight = height;
}
double KvDbMTextObjectContextData::fetchActualWidth() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.actualWidth;
}
void KvDbMTextObjectContextData::putActualWidth(double width) {
  requireOpenForWrite();
  mtextDataImpl()->layout.actualWidth = width;
}
KvGePoint3d KvDbMTextObjectContextData::fetchLocation() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.location;
}
void KvDbMTextObjectContextData::putLocation(const KvGePoint3d& location) {
  requireOpenForWrite();
  mtextDataImpl()->layout.location = location;
}
KvGeVector3d KvDbMTextObjectContextData::fetchDirection() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.xDirection;
}
void KvDbMTextObjectContextData::putDirection(const KvGeVector3d& direction) {
  requireOpenForWrite();
  mtextDataImpl()->layout.xDirection = direction;
}
KvGeVector3d KvDbMTextObjectContextData::fetchNormal() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.normal;
}
uint8_t KvDbMTextObjectContextData::fetchAttachment() const {
  requireOpenForRead();
  return mtextDataImpl()->layout.attachment;
}
void KvDbMTextObjectContextData::putAttachment(uint8_t attachment) {
  requireOpenForWrite();
  mtextDataImpl()->layout.attachment = attachment;
}
int32_t KvDbMTextObjectContextData::fetchColumnType() const {
  requireOpenForRead();
  return mtextDataImpl()->columns.columnType;
}
void KvDbMTextObjectContextData::putColumnType(int32_t type) {
  requireOpenForWrite();
  mtextDataImpl()->columns.columnType = type;
}
int32_t KvDbMTextObjectContextData::fetchColumnCount() const {
  requireOpenForRead();
  return mtextDataImpl()->columns.columnCount;
}
void KvDbMTextObjectContextData::putColumnCount(int32_t count) {
  if (!countFits(count)) throw KvError(eInvalidInput);
  requireOpenForWrite();
  MTextColumnData& columns = mtextDataImpl()->columns;
  // The array may hold more heights than columns; those past the old count are stale.
  const int32_t kept = columns.columnCount > 0 ? columns.columnCount : 0;
  columns.columnHeights.resize(count, 0.0);
  for (int32_t i = kept; i < count; ++i)
    columns.columnHeights.writableAt(i) = 0.0;
  columns.columnCount = count;
}
bool KvDbMTextObjectContextData::fetchColumnAutoHeight() const {
  requireOpenForRead();
  return mtextDataImpl()->columns.autoHeight != 0;
}
void KvDbMTextObjectContextData::putColumnAutoHeight(bool autoHeight) {
  requireOpenForWrite();
  mtextDataImpl()->columns.autoHeight = autoHeight ? 1 : 0;
}
bool KvDbMTextObjectContextData::fetchColumnFlowReversed() const {
  requireOpenForRead();
  return mtextDataImpl()->columns.flowReversed != 0;
}
void KvDbMTextObjectContextData::putColumnFlowReversed(bool reversed) {
  requireOpenForWrite();
  mtextDataImpl()->columns.flowReversed = reversed ? 1 : 0;
}
double KvDbMTextObjectContextData::fetchColumnWidth() const {
  requireOpenForRead();
  return mtextDataImpl()->columns.columnWidth;
}
void KvDbMTextObjectContextData::putColumnGutter(double gutter) {
  requireOpenForWrite();
  mtextDataImpl()->columns.gutter = gutter;
}
double KvDbMTextObjectContextData::fetchColumnHeight(int32_t index) const {
  requireOpenForRead();
  return mtextDataImpl()->columns.columnHeights.checkedAt(index);
}
void KvDbMTextObjectContextData::putColumnHeight(int32_t index, double height) {
  requireOpenForWrite();
  mtextDataImpl()->columns.columnHeights.writableAt(index) = height;
}

void KvDbMTextObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  const KvSmartPtr<KvDbMText> mtext = KvSmartPtr<KvDbMText>::queryFrom(source);
  if (!mtext) return;
  const KvDbMTextImpl* from = KvDbMTextImpl::of(mtext.get());
  mtextDataImpl()->layout = from->data_;
  mtextDataImpl()->columns = from->columns_;
}

KvResult KvDbMTextObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextData::readDwgData(filer);
  KvMTextRendererData& layout = mtextDataImpl()->layout;
  MTextColumnData& columns = mtextDataImpl()->columns;
  layout.attachment = uint8_t(filer.readInt32());
  layout.xDirection = filer.readVector3d();
  layout.location = filer.readPoint3d();
  layout.referenceWidth = filer.readDouble();
  layout.definedHeight = filer.readDouble();
  layout.actualWidth = filer.readDouble();
  layout.actualHeight = filer.readDouble();
  columns.columnType = filer.readInt32();
  if (columns.columnType == 0) return eOk;
  // The count travels in the low 16 bits, sign-extended.
  const int32_t count = int16_t(filer.readInt32() & 0xFFFF);
  if (!countFits(count)) throw KvError(eDwgObjectImproperlyRead);
  columns.columnCount = count;
  columns.columnWidth = filer.readDouble();
  columns.gutter = filer.readDouble();
  columns.autoHeight = filer.readBool() ? 1 : 0;
  columns.flowReversed = filer.readBool() ? 1 : 0;
  if (columns.columnType == 2 && !columns.autoHeight) {
    KvArray<double> heights;
    for (int32_t i = 0; i < count; ++i)
      heights.pushBack(filer.readDouble());
    columns.columnHeights = heights;
  }
  return eOk;
}

void KvDbMTextObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  const KvMTextRendererData& layout = mtextDataImpl()->layout;
  const MTextColumnData& columns = mtextDataImpl()->columns;
  filer.writeInt32(layout.attachment);
  filer.writeVector3d(layout.xDirection);
  filer.writePoint3d(layout.location);
  filer.writeDouble(layout.referenceWidth);
  filer.writeDouble(layout.definedHeight);
  filer.writeDouble(layout.actualWidth);
  filer.writeDouble(layout.actualHeight);
  filer.writeInt32(columns.columnType);
  if (columns.columnType == 0) return;
  filer.writeInt32(columns.columnCount);
  filer.writeDouble(columns.columnWidth);
  filer.writeDouble(columns.gutter);
  filer.writeBool(columns.autoHeight != 0);
  filer.writeBool(columns.flowReversed != 0);
  if (columns.columnType == 2 && !columns.autoHeight) {
    if (columns.columnHeights.length() < columns.columnCount) throw KvError(eInvalidIndex);
    for (int32_t i = 0; i < columns.columnCount; ++i)
      filer.writeDouble(columns.columnHeights[i]);
  }
}

void KvDbMTextObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  writeMTextGroups(filer);
}

void KvDbMTextObjectContextData::writeEmbeddedDxf(KvDbDxfFiler& filer) const {
  writeContextDxfGroups(filer);
  writeMTextGroups(filer);
}

void KvDbMTextObjectContextData::writeMTextGroups(KvDbDxfFiler& filer) const {
  const KvMTextRendererData& layout = mtextDataImpl()->layout;
  const MTextColumnData& columns = mtextDataImpl()->columns;
  filer.writeInt16(70, int16_t(layout.attachment));
  filer.writeVector3d(10, layout.xDirection);
  filer.writePoint3d(11, layout.location);
  filer.writeDouble(40, layout.referenceWidth);
  filer.writeDouble(41, layout.definedHeight);
  filer.writeDouble(42, layout.actualWidth);
  filer.writeDouble(43, layout.actualHeight);
  filer.writeInt16(71, int16_t(columns.columnType));
  if (columns.columnType == 0) return;
  filer.writeInt16(72, int16_t(columns.columnCount));
  filer.writeDouble(44, columns.columnWidth);
  filer.writeDouble(45, columns.gutter);
  filer.writeInt16(73, columns.autoHeight ? 1 : 0);
  filer.writeInt16(74, columns.flowReversed ? 1 : 0);
  if (!columns.autoHeight)
    for (double height : columns.columnHeights)
      filer.writeDouble(46, height);
}

KvResult KvDbMTextObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  KvMTextRendererData& layout = mtextDataImpl()->layout;
  MTextColumnData& columns = mtextDataImpl()->columns;
  KvArray<double> heights;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 70:
        layout.attachment = uint8_t(filer.readInt16());
        break;
      case 10:
        filer.readVector3d(layout.xDirection);
        break;
      case 11:
        filer.readPoint3d(layout.location);
        break;
      case 40:
        layout.referenceWidth = filer.readDouble();
        break;
      case 41:
        layout.definedHeight = filer.readDouble();
        break;
      case 42:
        layout.actualWidth = filer.readDouble();
        break;
      case 43:
        layout.actualHeight = filer.readDouble();
        break;
      case 71:
        columns.columnType = filer.readInt16();
        break;
      case 72: {
        const int32_t count = filer.readInt16();
        if (!countFits(count)) return eBadDxfSequence;
        columns.columnCount = count;
        break;
      }
      case 44:
        columns.columnWidth = filer.readDouble();
        break;
      case 45:
        columns.gutter = filer.readDouble();
        break;
      case 73:
        columns.autoHeight = filer.readInt16() == 1 ? 1 : 0;
        break;
      case 74:
        columns.flowReversed = filer.readInt16() == 1 ? 1 : 0;
        break;
      case 46:
        // A surplus beyond the most columns there can be is dropped on reading already.
        if (heights.length() <= MTextColumnData::kMaxColumns) heights.pushBack(filer.readDouble());
        break;
      default:
        break;
    }
  }
  if (columns.columnType != 0 && !columns.autoHeight && heights.length() != columns.columnCount)
    heights.resize(columns.columnCount, layout.definedHeight);
  columns.columnHeights = heights;
  return eOk;
}
