#include "KvModelerGeometry.h"

KvResult KvModelerGeometry::readAcis(const uint8_t*, size_t, int32_t*, int32_t) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::writeAcis(std::vector<uint8_t>&, int32_t, int32_t) const {
  return eNotImplementedYet;
}
