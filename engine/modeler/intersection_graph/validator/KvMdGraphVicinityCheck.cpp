#include "KvMdIntersectionGraphValidator.h"

void KvMdIntersectionGraphValidator::checkPointVicinity() {
  // Filled by the collision/missed/vicinity family.
}
