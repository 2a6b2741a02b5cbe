// The ACIS builder whose result is the built document as a raw pointer in a KvRxVoidStore; the
// caller who unpacks it owns the document.
#ifndef ACIS_BREP_BUILDER_RX_H
#define ACIS_BREP_BUILDER_RX_H

#include "AcisBrepBuilderBase.h"

class AcisBrepBuilderRX : public AcisBrepBuilderBase {
 public:
  explicit AcisBrepBuilderRX(int32_t constructionFlag) : AcisBrepBuilderBase(constructionFlag) {}

  KvResult setFaceMaterialMapping(const KvBrepBuilderId& face, const KvGiMapper& mapping) override;
  // Pen, layer off and layer frozen are refused with eInvalidInput, the edge left unchanged.
  KvResult setEdgeColor(const KvBrepBuilderId& edge, const KvCmEntityColor& color) override;
  KvResult setFaceColor(const KvBrepBuilderId& face, const KvCmEntityColor& color) override;
  KvResult makeResult(ACIS::File* document, KvRxObjectPtr& result) override;
};

#endif  // ACIS_BREP_BUILDER_RX_H
