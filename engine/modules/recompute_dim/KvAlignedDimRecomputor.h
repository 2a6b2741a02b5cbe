// The recomputors of aligned and rotated dimensions: the measurement from the two definition
// points, the dimension-line point moved to where the line really lies, and the block: dimension
// line (whole, halved, jogged, with a leader to moved text), extension lines, arrowheads or
// ticks, the texts and their frame, and the three definition points.
#ifndef KV_ALIGNED_DIM_RECOMPUTOR_H
#define KV_ALIGNED_DIM_RECOMPUTOR_H

#include "KvDimRecomputor.h"

class KvAlignedDimRecomputor : public KvDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData) override;
  void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) override;
  void preprocessDimPoints(const KvDbDimStyleTableRecord& style) override;
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  int16_t dimensionTypeCode() const override { return 1; }
  // p := b, q := c, r := a; corner := a - c + b.
  virtual void fourthCorner(KvGePoint3d& p, KvGePoint3d& corner, KvGePoint3d& q, KvGePoint3d& r,
                            const KvGePoint3d& a, const KvGePoint3d& b,
                            const KvGePoint3d& c) const;

  KvGePoint3d xLine1Point;
  KvGePoint3d xLine2Point;
  double obliqueAngle = 0.0;
  bool jogSymbolOn = false;
  KvGePoint3d jogSymbolPosition;
  double jogSymbolHeight = 0.0;

 protected:
  // Oblique angles beyond this magnitude read as 0.
  virtual double obliqueLimit() const { return 1e17; }
  virtual bool rotated() const { return false; }
  virtual double rotationAngle() const { return 0.0; }
};

class KvRotatedDimRecomputor : public KvAlignedDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void preprocessDimPoints(const KvDbDimStyleTableRecord& style) override;
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  int16_t dimensionTypeCode() const override { return 0; }
  void fourthCorner(KvGePoint3d& p, KvGePoint3d& corner, KvGePoint3d& q, KvGePoint3d& r,
                    const KvGePoint3d& a, const KvGePoint3d& b,
                    const KvGePoint3d& c) const override;

  double rotation = 0.0;

 protected:
  double obliqueLimit() const override { return 1e10; }
  bool rotated() const override { return true; }
  double rotationAngle() const override { return rotation; }
};

#endif  // KV_ALIGNED_DIM_RECOMPUTOR_H
