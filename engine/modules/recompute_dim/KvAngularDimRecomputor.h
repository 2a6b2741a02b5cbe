// The recomputors of three-point and two-line angular dimensions: the measured angle (the
// arc point chooses which of the angles between the sides is meant), its text in degrees,
// degrees/minutes/seconds, grads or radians, and the block: the dimension arc (whole, broken at
// the text, one side only or none), outside arcs, an arc to moved text, extension lines,
// arrowheads, the text, leaders and the definition points.
#ifndef KV_ANGULAR_DIM_RECOMPUTOR_H
#define KV_ANGULAR_DIM_RECOMPUTOR_H

#include "KvDimRecomputor.h"

class KvAngularRecomputorEngine;
class Kv2LineAngularRecomputorEngine;

class Kv3PointAngularDimRecomputor : public KvDimRecomputor {
 public:
  using KvDimRecomputor::composeDimensionText;
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData) override;
  void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) override;
  void preprocessDimPoints(const KvDbDimStyleTableRecord&) override {}
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  void composeDimensionText(KvString& out, const KvDbDimVarSet& vars) const override;
  int16_t dimensionTypeCode() const override { return 5; }
  // The angle (radians) in DIMAUNIT 0 degrees, 1 degrees/minutes/seconds, 2 grads, 3 radians,
  // 4 (surveyor's) as degrees; any other unit leaves out as it was.
  void formatMeasurement(KvString& out, double value, int16_t unitMode, int16_t precision,
                         double roundoff, uint8_t zeroSuppression, KvChar decimalSeparator,
                         int16_t fractionFormat, bool escapedInlineFractions, bool inlineFractions,
                         double stackHeightFactor) const override;

  KvGePoint3d sidePoint1, sidePoint2, vertexPoint;
  bool arcExtensionOn = false;

 protected:
  // The steps both kinds share once the engine holds its inputs; the arc point the build
  // settles is handed back through arcPointOut (world).
  void buildCommon(KvAngularRecomputorEngine& engine, Kv2LineAngularRecomputorEngine* twoLine,
                   KvDbEntityArray& entities, KvDbDimStyleTableRecord& style,
                   KvGePoint3d& arcPointOut, bool arcExtension);
};

class Kv2LineAngularDimRecomputor : public Kv3PointAngularDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData) override;
  void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) override;
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  int16_t dimensionTypeCode() const override { return 2; }

  // The vertex where the two lines meet (plane), the two side directions, the arc radius and
  // how often the sides were exchanged on the way.
  void findVertexAndSides(KvGePoint3d& vertex, KvGeVector3d& sideA, KvGeVector3d& sideB,
                          double& arcRadius, int& swaps) const;

  KvGePoint3d arcPoint;
  bool arcExtensionOn2 = false;
};

#endif  // KV_ANGULAR_DIM_RECOMPUTOR_H
