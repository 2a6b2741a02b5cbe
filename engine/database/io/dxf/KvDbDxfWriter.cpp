#include "KvDbDxfWriter.h"

#include "KvRaise.h"

namespace {
KvRxObjectPtr newWriter() { return KvDbDxfWriter::createInstance(); }
}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDxfWriter, KvDbFilerController, newWriter)

KvSmartPtr<KvDbDxfWriter> KvDbDxfWriter::createInstance() {
  return KvSmartPtr<KvDbDxfWriter>(new KvRxObjectImpl<KvDbDxfWriter>(), kvAdopt);
}

void KvDbDxfWriter::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDbDxfWriter::setFiler(KvDbDxfFiler* filer) {
  if (filer_) filer_->setController(nullptr);
  filer_ = KvSmartPtr<KvDbDxfFiler>(filer);
  if (filer_) filer_->setController(this);
}

void KvDbDxfWriter::writeFile(KvDbDatabase*) { kvThrowError(eNotImplementedYet); }
void KvDbDxfWriter::writeClassesSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfWriter::writeTablesSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfWriter::writeBlocksSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfWriter::writeEntitiesSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfWriter::writeObjectsSection() { kvThrowError(eNotImplementedYet); }

void KvDbDxfWriter::writeHeaderInt8(const KvString& name, int code, int8_t value) {
  filer_->writeTagString(9, name);
  filer_->writeInt8(code, value);
}
void KvDbDxfWriter::writeHeaderBool(const KvString& name, int code, bool value) {
  filer_->writeTagString(9, name);
  filer_->writeBool(code, value);
}
void KvDbDxfWriter::writeHeaderString(const KvString& name, int code, const KvString& text) {
  filer_->writeTagString(9, name);
  filer_->writeString(code, text);
}
void KvDbDxfWriter::writeHeaderTagString(const KvString& name, int code, const KvString& text) {
  filer_->writeTagString(9, name);
  filer_->writeTagString(code, text);
}
void KvDbDxfWriter::writeHeaderInt16(const KvString& name, int code, int16_t value) {
  filer_->writeTagString(9, name);
  filer_->writeInt16(code, value);
}
void KvDbDxfWriter::writeHeaderInt32(const KvString& name, int code, int32_t value) {
  filer_->writeTagString(9, name);
  filer_->writeInt32(code, value);
}
void KvDbDxfWriter::writeHeaderReal(const KvString& name, double value, int precision) {
  filer_->writeTagString(9, name);
  filer_->writeDouble(40, value, precision);
}
void KvDbDxfWriter::writeHeaderPoint(const KvString& name, int code, const KvGePoint3d& point,
                                     int precision) {
  filer_->writeTagString(9, name);
  filer_->writePoint3d(code, point, precision);
}
void KvDbDxfWriter::writeHeaderAngle(const KvString& name, double radians) {
  filer_->writeTagString(9, name);
  filer_->writeAngle(50, radians);
}
void KvDbDxfWriter::writeHeaderInt16Code70(const KvString& name, int16_t value) {
  writeHeaderInt16(name, 70, value);
}
void KvDbDxfWriter::writeHeaderPoint2d(const KvString& name, int code, const KvGePoint2d& point) {
  filer_->writeTagString(9, name);
  filer_->writePoint2d(code, point);
}
void KvDbDxfWriter::writeHeaderObjectId(const KvString& name, int code, const KvDbObjectId& id) {
  filer_->writeTagString(9, name);
  filer_->writeObjectId(code, id);
}
