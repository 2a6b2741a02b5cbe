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

KvResult KvModelerGeometry::updateSolidHistory(std::vector<int32_t>, int32_t) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::attachBrepToSubentPath(KvBrEntity&, const KvDbSubentityPath&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationA() { return eNotImplementedYet; }

bool KvModelerGeometry::setDrawDeviation(double) { return false; }

bool KvModelerGeometry::drawWithRenderer(KvGiCommonDraw*, int32_t, const int32_t*) { return true; }

bool KvModelerGeometry::drawSilhouettes(KvGiViewportDraw*) { return true; }

KvResult KvModelerGeometry::copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationB() { return eNotImplementedYet; }

bool KvModelerGeometry::explodeToEntities(KvArray<KvDbEntityPtr>&) const { return false; }

bool KvModelerGeometry::getTransformation(KvGeMatrix3d&) const { return false; }

bool KvModelerGeometry::transform(const KvGeMatrix3d&) { return false; }

void KvModelerGeometry::makeBox(double, double, double) {}

void KvModelerGeometry::makeFrustum(double, double, double, double) {}

void KvModelerGeometry::makeSphere(double) {}

void KvModelerGeometry::makeTorus(double, double) {}

void KvModelerGeometry::makeWedge(double, double, double) {}

KvResult KvModelerGeometry::extrude(const KvDbEntity*, double, double, bool) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::revolve(const KvDbEntity*, const KvGePoint3d&, const KvGeVector3d&,
                                    double, bool) {
  return eNotImplementedYet;
}

void KvModelerGeometry::removeColors() {}

void KvModelerGeometry::removeMaterials(const std::vector<KvDbSubentId>*) {}

void KvModelerGeometry::removeMaterialMappers() {}

int32_t KvModelerGeometry::hasMaterials() const { return 0; }

bool KvModelerGeometry::hasTrueColors() const { return false; }

KvResult KvModelerGeometry::getPlane(KvGePlane&) const { return eNotImplementedYet; }

bool KvModelerGeometry::setUnitsScale(double) { return false; }

bool KvModelerGeometry::getUnitsScale(double&) const { return false; }

int32_t KvModelerGeometry::getBodyKind() const { return 0; }

KvResult KvModelerGeometry::booleanOper(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t,
                                        int32_t, KvModelerGeometryPtr&, KvArray<KvDbEntity*>*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::booleanOperInPlace(KvDbDatabase*, int32_t, KvModelerGeometry*, int32_t,
                                               int32_t) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::checkInterference(KvDbDatabase*, KvModelerGeometry*, bool, bool&,
                                              KvDbEntityPtr&) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getRegionArea(double&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::getTotalEdgeLength(double&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationC(const void*, const void*, const void*, void*,
                                                 void*, void*, void*, void*, void*, void*, void*,
                                                 void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::clear() { return eNotImplementedYet; }

KvResult KvModelerGeometry::sweepAlongPath(const KvDbEntity*, const KvDbEntity*, double, bool) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationD(const KvDbEntity*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationE(void*, void*, void*, void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationF(int32_t, KvRxObjectPtr&, int32_t) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationG(int32_t, int32_t, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationH(int32_t, int32_t, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationI() { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationJ(double) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationK(int32_t) { return eNotImplementedYet; }

KvResult KvModelerGeometry::extrudeAlongDirection(const KvDbEntity*, const KvGeVector3d&,
                                                  const KvDbSweepOptions&, bool) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationL(void*, void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationM(void*, void*, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::makePyramid(double, int32_t, double, double) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::revolveFromStartAngle(const KvDbEntity*, const KvGePoint3d&,
                                                  const KvGeVector3d&, double, double,
                                                  const KvDbRevolveOptions*, bool, const void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::sweepWithOptions(const KvDbEntity*, const KvDbEntity*,
                                             const KvDbSweepOptions&, bool, bool) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationN() { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationO() { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationP() { return eNotImplementedYet; }

KvResult KvModelerGeometry::checkSweepProfile(const KvDbEntity*, const void*) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::checkSweepPath(const KvDbEntity*, const void*) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationQ() { return eNotImplementedYet; }

KvResult KvModelerGeometry::createFromEntity(const KvDbEntity*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationR(int32_t) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationS(double, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationT(void*, void*, void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationU(void*, void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::copySubentity(const KvDbSubentId&, KvDbEntityPtr&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationV(void*, void*, void*, double) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationW(int32_t) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationX(int32_t, double) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationY(int32_t, double) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationZ(void*, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::subentPathsAtMarker(int32_t, int32_t, const void*, const void*,
                                                KvModelerSubentPathArray&,
                                                const KvModelerObjectIdArray&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getMarkersAtSubentPath(const KvDbSubentityPath&,
                                                   KvArray<int32_t>&) const {
  return eNotImplementedYet;
}

KvModelerTwoWords KvModelerGeometry::unprovidedOperationAA(int32_t) const {
  return KvModelerTwoWords{};
}

int32_t KvModelerGeometry::unprovidedOperationAB(int32_t) const { return 0; }

bool KvModelerGeometry::getEdgeCurves(KvArray<std::shared_ptr<KvGeCurve3d>>&) const {
  return false;
}

KvResult KvModelerGeometry::unprovidedOperationAC() { return eNotImplementedYet; }

const ACIS::ENTITY* KvModelerGeometry::firstBody() const { return nullptr; }

KvResult KvModelerGeometry::setSubentityColor(const KvDbSubentId&, const KvCmColor&) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getSubentityColor(const KvDbSubentId&, KvCmColor&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::setSubentityMaterial(const KvDbSubentId&, const KvDbObjectId&) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getSubentityMaterial(const KvDbSubentId&, uint64_t&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::setSubentityMaterialMapper(const KvDbSubentId&, const KvGeMatrix3d&,
                                                       uint8_t, uint8_t, uint8_t) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getSubentityMaterialMapper(const KvDbSubentId&, KvGeMatrix3d&, uint8_t&,
                                                       uint8_t&, uint8_t&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAD(void*, void*, double, double) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAE(void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAF(void*, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAG(void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAH(KvRxObjectPtr, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAI(void*, double, double) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAJ(void*, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::setDoubleSided(bool) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAK(int32_t) { return eNotImplementedYet; }

KvResult KvModelerGeometry::getNurbSurfaceData(int32_t&, int32_t&, uint8_t&, int32_t&, int32_t&,
                                               KvArray<KvGePoint3d>&, KvArray<double>&,
                                               KvGeKnotSequence&, KvGeKnotSequence&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::setNurbSurfaceData(int32_t, int32_t, uint8_t, int32_t, int32_t,
                                               const KvArray<KvGePoint3d>&, const KvArray<double>&,
                                               const KvGeKnotSequence&, const KvGeKnotSequence&) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::numControlPointsInU(int32_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::numControlPointsInV(int32_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::numKnotsInU(int32_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::numKnotsInV(int32_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::getKnotsInU(KvGeKnotSequence&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::getKnotsInV(KvGeKnotSequence&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::degreeInU(int32_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::degreeInV(int32_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::isClosedInU(uint8_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::isClosedInV(uint8_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::isPeriodicInU(uint8_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::isPeriodicInV(uint8_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::periodInU(double&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::periodInV(double&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAL(double, double, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAM(double, double, void*, void*, void*, void*, void*,
                                                  void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAN(double, double, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAO(double, double, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::isClosedInUVariant(uint8_t&) const { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAP(void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAQ(void*, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAR(double, double, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAS(void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAT(void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAU(double, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAV(double, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAW(double, void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationAX(double, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAY(double, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationAZ(void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationBA(void*) { return eNotImplementedYet; }

KvResult KvModelerGeometry::unprovidedOperationBB(void*, void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBC(double, double, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBD(void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getControlPoints(int32_t&, int32_t&, KvArray<KvGePoint3d>&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBE(void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getControlPointAt(int32_t, int32_t, KvGePoint3d&, double&,
                                              uint8_t&) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBF(void*, void*, void*, double) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::setColor(const KvCmColor&) { return eNotImplementedYet; }

KvResult KvModelerGeometry::setMaterial(const KvDbObjectId&) { return eNotImplementedYet; }

KvResult KvModelerGeometry::setMaterialMap(const KvModelerMaterialMap*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::setMaterialMapper(const KvGeMatrix3d&, uint8_t, uint8_t, uint8_t) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::fillSectionGeometry(KvDbSectionGeometryContext&, KvDbEntity*, bool*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBG(void*, void*, void*, void*, void*, void*, void*,
                                                  void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBH(void*, void*, void*, void*, void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBI(void*, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::createSculptedSolid(const KvArray<KvDbEntity*>&, const void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBJ(void*, void*, double, void*, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBK(void*, void*, void*, void*, double, void*,
                                                  void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBL(void*, double, void*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::generateMesh(const KvModelerMeshParameters*, KvArray<KvGePoint3d>&,
                                         KvArray<int32_t>&, KvGiFaceData*&) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBM(int32_t) { return eNotImplementedYet; }

KvResult KvModelerGeometry::generateSectionGeometry(
    const KvArray<KvDbEntityPtr>&, const KvArray<KvGePoint3d>&, const KvGeVector3d&,
    KvArray<KvDbEntityPtr>&, KvArray<KvDbEntityPtr>&, KvArray<KvDbEntityPtr>&,
    KvArray<KvDbEntityPtr>&, int32_t, int32_t) const {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::unprovidedOperationBN(int32_t) { return eNotImplementedYet; }

KvResult KvModelerGeometry::rebuildWithHistoryOf(const KvModelerGeometry*) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::getSubentityHistoryIds(int32_t, int32_t, int32_t, int32_t,
                                                   KvArray<int32_t>&) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometry::assignBuiltBodyToEntity(const void*, const void*, const void*,
                                                    const void*, const void*, const void*,
                                                    KvDbEntity*) {
  return eNotImplementedYet;
}

bool KvModelerGeometry::rendererMarkerQuery(void*, void*, void*) { return false; }

KvResult KvModelerGeometry::auditAndFix(KvAuditInfo*, KvDbObject*) { return eNotImplementedYet; }

void KvModelerGeometry::setReadFlag(int32_t) {}

KvResult KvModelerGeometry::invalidateDrawCache() { return eNotImplementedYet; }

size_t KvModelerGeometry::bytesTakenByLastRead() const { return 0; }

KvResult KvModelerGeometry::setAcisDocument(ACIS::File*) { return eNotImplementedYet; }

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

