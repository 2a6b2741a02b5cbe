#include "AcisBrepBuilderRX.h"

#include "AcisFile.h"
#include "KvCmEntityColor.h"
#include "KvGiMapper.h"
#include "KvRxVoidStore.h"

KvResult AcisBrepBuilderRX::setFaceMaterialMapping(const KvBrepBuilderId& face,
                                                   const KvGiMapper& mapping) {
  return applyFaceMaterialMapping(face, mapping);
}

KvResult AcisBrepBuilderRX::setEdgeColor(const KvBrepBuilderId& edge,
                                         const KvCmEntityColor& color) {
  switch (color.colorMethod()) {
    case KvCmEntityColor::kByLayer:
    case KvCmEntityColor::kByBlock:
    case KvCmEntityColor::kByColor:
    case KvCmEntityColor::kByACI:
    case KvCmEntityColor::kForeground:
    case KvCmEntityColor::kNone:
      return applyEdgeColor(edge, color);
    default:
      return eInvalidInput;
  }
}

KvResult AcisBrepBuilderRX::setFaceColor(const KvBrepBuilderId& face,
                                         const KvCmEntityColor& color) {
  return applyFaceColor(face, color);
}

KvResult AcisBrepBuilderRX::makeResult(ACIS::File* document, KvRxObjectPtr& result) {
  result = kvrxCreateVoidStore(document);
  return eOk;
}
