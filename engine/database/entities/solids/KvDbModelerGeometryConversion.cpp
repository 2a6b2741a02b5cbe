// The change GUID of the solid-model entities in files before the 2013 format: those hold it
// in extended data of the application "ACAD_OBJECT_CHANGE_GUID" (the flag, the 32-bit field, the
// two 16-bit fields, then the eight final bytes, one 1070 item each), which a save for such a
// file adds and the load after it takes back and removes.
#include "KvDbDatabase.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

constexpr KvChar kChangeGuidApp[] = u"ACAD_OBJECT_CHANGE_GUID";

// The value of the next item when it has the code; false at the chain's end or another code.
bool nextValue(KvResBufPtr& item, int32_t code, int32_t& value) {
  item = item ? item->nextInChain() : KvResBufPtr();
  if (!item || item->groupCode() != code) return false;
  value = code == 1071 ? item->intValue() : item->int16Value();
  return true;
}

}  // namespace

void KvDbModelerGeometryImpl::writeChangeGuidXData(KvDbObject* self) {
  if (!self || !database_) return;
  database_->ensureRegApp(KvString(kChangeGuidApp));
  const KvResBufPtr head = KvResBuf::createWithString(1001, kChangeGuidApp);
  KvResBufPtr tail = head->linkNext(KvResBuf::createWithInt16(1070, changeGuidSet_ ? 1 : 0).get());
  tail = tail->linkNext(KvResBuf::newWithInt32(1071, int32_t(changeGuid_.data1())).get());
  tail = tail->linkNext(KvResBuf::createWithInt16(1070, int16_t(changeGuid_.data2())).get());
  tail = tail->linkNext(KvResBuf::createWithInt16(1070, int16_t(changeGuid_.data3())).get());
  for (int i = 0; i < 8; ++i)
    tail = tail->linkNext(KvResBuf::createWithInt16(1070, int16_t(changeGuid_.data4()[i])).get());
  // Replacing the application's data keeps its place among the object's other applications.
  self->setXData(head.get());
}

bool KvDbModelerGeometryImpl::readChangeGuidXData(KvDbObject* self) {
  changeGuid_ = KvGuid();
  changeGuidSet_ = false;
  const KvResBufPtr head = self ? self->xDataFor(KvString(kChangeGuidApp)) : KvResBufPtr();
  if (!head) return false;
  KvResBufPtr item = head;
  int32_t flag = 0, data1 = 0, data2 = 0, data3 = 0;
  if (!nextValue(item, 1070, flag) || !nextValue(item, 1071, data1) ||
      !nextValue(item, 1070, data2) || !nextValue(item, 1070, data3))
    return false;
  uint8_t data4[8];
  for (uint8_t& byte : data4) {
    int32_t value = 0;
    if (!nextValue(item, 1070, value)) return false;
    byte = uint8_t(value);
  }
  changeGuid_ = KvGuid::fromParts(uint32_t(data1), uint16_t(data2), uint16_t(data3), data4);
  changeGuidSet_ = flag != 0;
  // The application's name alone removes its data.
  self->setXData(KvResBuf::createWithString(1001, kChangeGuidApp).get());
  return true;
}
