#include "KvMdIntersectionGraphValidator.h"

void KvMdIntersectionGraphValidator::checkIncidence() {}
