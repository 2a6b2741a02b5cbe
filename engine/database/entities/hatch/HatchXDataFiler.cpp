#include "HatchXDataFiler.h"

#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

namespace {

constexpr int32_t kInt16 = 1070;
constexpr int32_t kInt32 = 1071;
constexpr int32_t kReal = 1040;
constexpr int32_t kHandle = 1005;

}  // namespace

KV_RX_DEFINE_MEMBERS(HatchXDataFiler, KvDbDwgFiler, nullptr)

KvResult HatchXDataFiler::status() const { kvThrowError(eNotApplicable); }
void HatchXDataFiler::clearStatus() { kvThrowError(eNotApplicable); }

// The newest layout, so that the loop filing writes everything it knows; the spline filing
// leaves fit data out on this filer all the same.
KvDb::DwgVersion HatchXDataFiler::dwgVersion(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = 55;
  return KvDb::kDwgAC1032;
}

KvResBuf* HatchXDataFiler::advance(int32_t code, int32_t otherCode) {
  current_ = current_ ? current_->nextInChain() : KvResBufPtr();
  if (!current_ || (current_->groupCode() != code && current_->groupCode() != otherCode))
    throw KvError_InvalidResBuf();
  return current_.get();
}

void HatchXDataFiler::append(KvResBufPtr item) {
  if (current_) current_->linkNext(item.get());
  current_ = item;
}

bool HatchXDataFiler::readBool() { return advance(kInt16)->int16Value() != 0; }

int16_t HatchXDataFiler::readInt16() {
  const KvResBuf* item = advance(kInt16, kInt32);
  return item->groupCode() == kInt16 ? item->int16Value() : int16_t(item->intValue());
}

int32_t HatchXDataFiler::readInt32() { return advance(kInt32)->intValue(); }
int64_t HatchXDataFiler::readInt64() { kvThrowError(eNotApplicable); }
double HatchXDataFiler::readDouble() { return advance(kReal)->doubleValue(); }

KvDbHandle HatchXDataFiler::readHandle() {
  current_ = current_ ? current_->nextInChain() : KvResBufPtr();
  if (!current_) throw KvError_InvalidResBuf();
  return current_->handleValue();
}

void HatchXDataFiler::readReference(KvDbObjectId& id) {
  current_ = current_ ? current_->nextInChain() : KvResBufPtr();
  if (!current_) throw KvError_InvalidResBuf();
  // A handle resolves through a database, which this filer has not: eNoDatabase.
  id = current_->objectIdValue(nullptr);
}

void HatchXDataFiler::setController(KvDbFilerController*) { kvThrowError(eNotApplicable); }

KvGePoint2d HatchXDataFiler::readPoint2d() {
  const double x = readDouble();
  return KvGePoint2d(x, readDouble());
}

KvGePoint3d HatchXDataFiler::readPoint3d() {
  const double x = readDouble();
  const double y = readDouble();
  return KvGePoint3d(x, y, readDouble());
}

KvGeVector2d HatchXDataFiler::readVector2d() {
  const double x = readDouble();
  return KvGeVector2d(x, readDouble());
}

KvGeVector3d HatchXDataFiler::readVector3d() {
  const double x = readDouble();
  const double y = readDouble();
  return KvGeVector3d(x, y, readDouble());
}

KvGeScale3d HatchXDataFiler::readScale3d() { return KvGeScale3d(1.0, 1.0, 1.0); }

void HatchXDataFiler::writeBool(bool value) {
  append(KvResBuf::createWithInt16(kInt16, value ? 1 : 0));
}

void HatchXDataFiler::writeInt16(int16_t value) {
  append(KvResBuf::createWithInt16(kInt16, value));
}

void HatchXDataFiler::writeInt32(int32_t value) { append(KvResBuf::newWithInt32(kInt32, value)); }
void HatchXDataFiler::writeInt64(int64_t) { kvThrowError(eNotApplicable); }
void HatchXDataFiler::writeDouble(double value) {
  append(KvResBuf::createWithReal(kReal, value));
}

void HatchXDataFiler::writeHandle(KvDbHandle value) {
  KvResBufPtr item = KvResBuf::create(kHandle);
  item->storeHandle(value);
  append(item);
}

void HatchXDataFiler::writePoint2d(const KvGePoint2d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
}

void HatchXDataFiler::writePoint3d(const KvGePoint3d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
  writeDouble(value.z);
}

void HatchXDataFiler::writeVector2d(const KvGeVector2d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
}

void HatchXDataFiler::writeVector3d(const KvGeVector3d& value) {
  writeDouble(value.x);
  writeDouble(value.y);
  writeDouble(value.z);
}
