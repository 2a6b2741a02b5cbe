#include "KvGiClipClasses.h"

#include "KvGiClippedGeometryConnectorImpl.h"
#include "KvGiCollideProcImpl.h"
#include "KvGiConveyorClasses.h"
#include "KvGiHLRemoverImpl.h"
#include "KvGiModelSectionImpl.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiSelectorImpl.h"
#include "KvGiSpatialFilterImpl.h"

void kvgiInstallClipClasses() {
  kvgiInstallConstructor<KvGiOrthoClipper, KvGiOrthoClipperImpl>();
  kvgiInstallConstructor<KvGiOrthoPrismIntersector, KvGiOrthoPrismIntersectorImpl>();
  kvgiInstallConstructor<KvGiSpatialFilter, KvGiSpatialFilterImpl>();
  kvgiInstallConstructor<KvGiModelSection, KvGiModelSectionImpl>();
  kvgiInstallConstructor<KvGiPerspectivePreprocessor, KvGiPerspectivePreprocessorImpl>();
  kvgiInstallOrthoClipperEx();
  kvgiInstallClippedGeometryClasses();
  kvgiInstallModelToViewProc();
  kvgiInstallHiddenLineRemover();
  kvgiInstallSelectionNodes();
  kvgiInstallCollideProc();
}
