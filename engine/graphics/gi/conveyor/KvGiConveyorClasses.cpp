#include "KvGiConveyorClasses.h"

#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiLinetypeRedirImpl.h"
#include "KvGiTranslationXformImpl.h"
#include "KvGiXformImpl.h"

namespace {

template <class Impl>
KvRxObjectPtr construct() {
  return KvRxObjectImpl<Impl>::createObject();
}

template <class Interface, class Impl>
void install() {
  if (KvRxClass* c = Interface::staticClass()) c->assignConstructor(&construct<Impl>);
}

}  // namespace

void kvgiInstallConveyorClasses() {
  install<KvGiXform, KvGiXformImpl>();
  install<KvGiTranslationXform, KvGiTranslationXformImpl>();
  install<KvGiExtAccum, KvGiExtAccumImpl>();
  install<KvGiConveyorEmbranchment, KvGiConveyorEmbranchmentImpl>();
  install<KvGiLinetypeRedir, KvGiLinetypeRedirImpl>();
}
