#include "KvMdIntersectionGraphValidator.h"

void KvMdIntersectionGraphValidator::checkDeviations() {}
