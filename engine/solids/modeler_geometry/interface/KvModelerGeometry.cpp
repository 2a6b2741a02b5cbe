#include "KvModelerGeometry.h"

#include "KvBrBrep.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvModelerGeometry, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvModelerGeometryCreator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvModelerTools, KvRxObject, nullptr)

KvResult KvModelerGeometry::readAcis(const uint8_t*, size_t, int32_t*, int32_t) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::writeAcis(std::vector<uint8_t>&, int32_t, int32_t) const {
  return eNotImplementedYet;
}

bool KvModelerGeometry::attachBrep(KvBrBrep&) const { return false; }

int32_t KvModelerGeometry::heldWord() const {
  int32_t word = -1;
  // readAcis without data changes nothing; it is not const only because reading with data is not.
  if (const_cast<KvModelerGeometry*>(this)->readAcis(nullptr, 0, &word, 0) != eOk) return -1;
  return word;
}

std::vector<uint8_t> KvModelerGeometry::heldBytes() const {
  std::vector<uint8_t> out;
  const int32_t word = heldWord();
  if (word < 0 || writeAcis(out, word & ~kVersionMask, 1) != eOk) out.clear();
  return out;
}

