#include "KvGiMaterialClasses.h"

#include "KvGiNoiseGeneratorImpl.h"

namespace {

KvRxObjectPtr constructNoiseGenerator() {
  return KvRxObjectImpl<KvGiNoiseGeneratorImpl>::createObject();
}

}  // namespace

void kvgiInstallMaterialClasses() {
  if (KvRxClass* c = KvGiNoiseGenerator::staticClass()) c->assignConstructor(&constructNoiseGenerator);
}
