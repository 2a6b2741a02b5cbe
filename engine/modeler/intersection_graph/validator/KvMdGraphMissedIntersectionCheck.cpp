#include "KvMdIntersectionGraphValidator.h"

void KvMdIntersectionGraphValidator::checkMissedFaceIntersections() {
  // Filled by the collision/missed/vicinity family.
}
