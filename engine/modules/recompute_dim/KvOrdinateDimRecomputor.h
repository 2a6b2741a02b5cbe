// The recomputor of ordinate dimensions: the x or y distance of a feature from the origin in the
// system of the dimension's horizontal direction, and the block: a leader from the feature
// towards the text, jogged when the two are not level, the text beside the leader end, and the
// three definition points.
#ifndef KV_ORDINATE_DIM_RECOMPUTOR_H
#define KV_ORDINATE_DIM_RECOMPUTOR_H

#include "KvDimRecomputor.h"

class KvOrdinateDimRecomputor : public KvDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData) override;
  void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) override;
  void preprocessDimPoints(const KvDbDimStyleTableRecord&) override {}
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  int16_t dimensionTypeCode() const override { return 6; }

  KvGePoint3d featureLocation;
  KvGePoint3d leaderEndPoint;
  bool useXAxis = false;
};

#endif  // KV_ORDINATE_DIM_RECOMPUTOR_H
