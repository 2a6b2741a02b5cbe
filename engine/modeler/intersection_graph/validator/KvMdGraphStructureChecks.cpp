#include "KvMdIntersectionGraphValidator.h"

void KvMdIntersectionGraphValidator::checkStructure() {}
void KvMdIntersectionGraphValidator::checkElementHeader(KvMdIntersectionElement*, char, int32_t&) {}
void KvMdIntersectionGraphValidator::checkPointParams(KvMdIntersectionPoint*) {}
void KvMdIntersectionGraphValidator::checkCurveParams(KvMdIntersectionCurve*) {}
void KvMdIntersectionGraphValidator::checkCurve3dOwnership(KvMdIntersectionCurve*) {}
