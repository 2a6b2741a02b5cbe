#include "KvGiClipClasses.h"

#include "KvGiClippedGeometryConnectorImpl.h"
#include "KvGiCollideProcImpl.h"
#include "KvGiHLRemoverImpl.h"
#include "KvGiModelSectionImpl.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiSelectorImpl.h"
#include "KvGiSpatialFilterImpl.h"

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

void kvgiInstallClipClasses() {
  install<KvGiOrthoClipper, KvGiOrthoClipperImpl>();
  install<KvGiOrthoPrismIntersector, KvGiOrthoPrismIntersectorImpl>();
  install<KvGiSpatialFilter, KvGiSpatialFilterImpl>();
  install<KvGiModelSection, KvGiModelSectionImpl>();
  install<KvGiPerspectivePreprocessor, KvGiPerspectivePreprocessorImpl>();
  kvgiInstallOrthoClipperEx();
  kvgiInstallClippedGeometryClasses();
  kvgiInstallModelToViewProc();
  kvgiInstallHiddenLineRemover();
  kvgiInstallSelectionNodes();
  kvgiInstallCollideProc();
}
