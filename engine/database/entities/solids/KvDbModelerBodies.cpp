// Bodies made from profiles. The modeller interface (KvModelerGeometry) has no extrusion, loft,
// revolution or sweep yet; until it offers them these answer as a modeller without them does,
// and the solid-model data stay as they were.
#include "KvDbModelerGeometryImpl.h"

KvResult KvDbModelerGeometryImpl::makeExtrudedBody(const KvDbEntity*, const KvGeVector3d&,
                                                   const KvDbSweepOptions&, bool) {
  return eNotImplementedYet;
}

KvResult KvDbModelerGeometryImpl::makeLoftedBody(const KvArray<KvSmartPtr<KvDbEntity>>&,
                                                 const KvArray<KvSmartPtr<KvDbEntity>>&,
                                                 const KvDbEntity*, const KvDbLoftOptions&, bool) {
  return eNotImplementedYet;
}

KvResult KvDbModelerGeometryImpl::makeLoftedBodyFromTwo(const KvDbEntity*, const KvDbEntity*,
                                                        bool) {
  return eNotImplementedYet;
}

KvResult KvDbModelerGeometryImpl::makeRevolvedBody(const KvDbEntity*, const KvGePoint3d&,
                                                   const KvGeVector3d&, double, double,
                                                   const KvDbRevolveOptions&, bool) {
  return eNotImplementedYet;
}

KvResult KvDbModelerGeometryImpl::makeSweptBody(const KvDbEntity*, const KvDbEntity*,
                                                const KvDbSweepOptions&, bool) {
  return eNotImplementedYet;
}
