#include "KvDbEntitiesModule.h"

#include "KvGeCurve3d.h"

KvResult KvDbEntitiesModule::entityToGeCurve(const KvDbEntity*, std::unique_ptr<KvGeCurve3d>&) {
  return eNotImplementedYet;
}
