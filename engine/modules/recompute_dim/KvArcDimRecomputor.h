// The recomputor of arc-length dimensions: the length of the measured arc and the block: the
// dimension arc (concentric, or moved along the bisector with parallel extension lines below a
// quarter turn), extension lines, arrowheads, the text with the arc symbol, an optional leader
// to the measured arc and four definition points.
#ifndef KV_ARC_DIM_RECOMPUTOR_H
#define KV_ARC_DIM_RECOMPUTOR_H

#include "KvDimRecomputor.h"

class KvArcDimRecomputor : public KvDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData) override;
  void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) override;
  void preprocessDimPoints(const KvDbDimStyleTableRecord&) override {}
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  int16_t dimensionTypeCode() const override { return 8; }

  KvGePoint3d dimArcPoint;
  KvGePoint3d extOrigin1, extOrigin2;
  KvGePoint3d arcCentre;
  bool leaderFlag = false;
  int16_t arcSymbolKind = 0;
};

#endif  // KV_ARC_DIM_RECOMPUTOR_H
