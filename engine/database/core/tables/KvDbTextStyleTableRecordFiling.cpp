// What a text style record writes to and reads from DWG and DXF filers after the record base.
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"

namespace {

const KvChar kRecordMarker[] = u"AcDbTextStyleTableRecord";

void setFlag(KvDbTextStyleTableRecordImpl* r, uint8_t bit, bool on) {
  r->flags_ = on ? uint8_t(r->flags_ | bit) : uint8_t(r->flags_ & ~bit);
}

void writeStyleGroups(KvDbDxfFiler& filer, const KvDbTextStyleTableRecordImpl* r) {
  filer.writeDouble(40, r->textHeight());
  filer.writeDouble(41, r->widthFactor());
  filer.writeAngle(50, r->slantAngle());
  filer.writeInt16(71, int16_t(r->generationFlags()));
  filer.writeDouble(42, r->priorSize_);
  filer.writeString(3, r->fontFileName());
  filer.writeString(4, r->bigFontFileName());
}

// One group of the style's DXF fields; unknown groups are skipped.
void readStyleGroup(KvDbDxfFiler& filer, KvDbTextStyleTableRecord* self) {
  KvDbTextStyleTableRecordImpl* r = self->styleImpl();
  switch (filer.nextGroupCode()) {
    case 2:
      r->assignName(filer.readStringValue());
      break;
    case 3:
      self->putFileName(filer.readStringValue());
      break;
    case 4:
      self->putBigFontFileName(filer.readStringValue());
      break;
    case 40:
      r->assignTextHeight(filer.readDouble());
      break;
    case 41:
      r->assignWidthFactor(filer.readDouble());
      break;
    case 42:
      r->priorSize_ = filer.readDouble();
      break;
    case 50:
      r->assignSlantAngle(filer.readAngle());
      break;
    case 70:
      r->putFlagBits(uint8_t(filer.readInt16()));
      break;
    case 71:
      r->putGenerationFlags(uint8_t(filer.readInt16()));
      break;
    default:
      break;
  }
}

}  // namespace

// --- DWG ----------------------------------------------------------------------------------------

void KvDbTextStyleTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSymbolTableRecord::writeDwgFields(filer);
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  r->applyPendingTrueTypeXData(this);
  filer.writeBool(r->isShapeFile());
  filer.writeBool((r->flags_ & KvDbTextStyleFlags::kVertical) != 0);
  filer.writeDouble(r->textHeight());
  filer.writeDouble(r->widthFactor());
  filer.writeDouble(r->slantAngle());
  filer.writeUInt8(r->generationFlags());
  filer.writeDouble(r->priorSize_);
  filer.writeString(r->fontFileName());
  filer.writeString(r->bigFontFileName());
  if (filer.filerKind() != KvDb::kFileFiler) {
    filer.writeInt32(int32_t(r->descriptor_));
    filer.writeString(r->typeface_);
  }
}

void KvDbTextStyleTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTableRecord::readDwgFields(filer);
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  // An undo brings back other fonts or metrics as a change does.
  if (filer.filerKind() == KvDb::kUndoFiler) r->noteMetricsBefore(this);
  setFlag(r, KvDbTextStyleFlags::kShapeFile, filer.readBool());
  setFlag(r, KvDbTextStyleFlags::kVertical, filer.readBool());
  r->assignTextHeight(filer.readDouble());
  r->assignWidthFactor(filer.readDouble());
  r->assignSlantAngle(filer.readDouble());
  r->putGenerationFlags(filer.readUInt8());
  r->priorSize_ = filer.readDouble();
  r->assignFontFile(filer.readString());
  r->assignBigFontFile(filer.readString());
  if (filer.filerKind() != KvDb::kFileFiler) {
    r->descriptor_ = uint32_t(filer.readInt32());
    r->typeface_ = filer.readString();
    r->trueTypeXDataPending_ = false;
  } else {
    r->typeface_.clear();
    r->descriptor_ = 0;
    r->trueTypeXDataPending_ = true;
  }
  // Every reader keeps the list in step, undo and copies included: a file's TrueType typeface
  // follows in extended data and updates the list again once it is applied.
  r->updateFontDependencies(r->database_);
}

// --- DXF ----------------------------------------------------------------------------------------

void KvDbTextStyleTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeDxfFields(filer);
  writeStyleGroups(filer, styleImpl());
}

KvResult KvDbTextStyleTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  while (!filer.atSubclassDataEnd())
    readStyleGroup(filer, this);
  return eOk;
}

void KvDbTextStyleTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
  writeStyleGroups(filer, styleImpl());
}

KvResult KvDbTextStyleTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  while (!filer.atEndOfObject() && !filer.atExtendedData())
    readStyleGroup(filer, this);
  return eOk;
}

KvResult KvDbTextStyleTableRecord::readDxf(KvDbDxfFiler& filer) {
  const KvResult result = KvDbSymbolTableRecord::readDxf(filer);
  if (result == eOk && filer.filerKind() == KvDb::kFileFiler) {
    KvDbTextStyleTableRecordImpl* r = styleImpl();
    r->applyTrueTypeXData(this);
    r->updateFontDependencies(r->database_);
  }
  return result;
}
