#include "KvMdIntersectionGraphValidator.h"

void KvMdIntersectionGraphValidator::checkCollisions() {
  // Filled by the collision/missed/vicinity family.
}
