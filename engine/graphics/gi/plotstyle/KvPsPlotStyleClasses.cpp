#include "KvPsPlotStyleClasses.h"

#include "KvGiPlotGeneratorImpl.h"

void kvgiInstallPlotStyleClasses() {
  if (KvRxClass* c = KvGiPlotGenerator::staticClass())
    c->assignConstructor([]() -> KvRxObjectPtr {
      return KvRxObjectImpl<KvGiPlotGeneratorImpl>::createObject();
    });
}
