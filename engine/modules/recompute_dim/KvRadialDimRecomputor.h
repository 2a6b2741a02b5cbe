// The recomputors of radius, diameter and jogged radius dimensions: the measurement from the
// centre (or the far chord point) to the chord point, the "R" or "%%c" prefix, and the blocks:
// dimension-line pieces inside and outside the circle, arrowheads or ticks, the text, centre
// marks and centre lines, the extension arc, the jog, and the definition points.
#ifndef KV_RADIAL_DIM_RECOMPUTOR_H
#define KV_RADIAL_DIM_RECOMPUTOR_H

#include "KvDimRecomputor.h"

class KvRadialDimRecomputor : public KvDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData) override;
  void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) override;
  void preprocessDimPoints(const KvDbDimStyleTableRecord&) override {}
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  int16_t dimensionTypeCode() const override { return 4; }
  // The base text, prefixed with "R" (radial) or "%%c" (diametric) unless the post-format holds
  // the measurement placeholder.
  void buildMeasurementText(KvString& out, bool limits, bool tolerance, double value,
                            int16_t unitMode, double minusTolerance, double plusTolerance,
                            uint8_t toleranceZeroSuppression, double toleranceHeightFactor,
                            int16_t tolerancePrecision, double roundoff, KvChar decimalSeparator,
                            int16_t fractionFormat, double textHeight, uint8_t zeroSuppression,
                            int16_t precision, const KvString& postfix, bool isPrimary,
                            bool alternateOn) const override;

  KvGePoint3d chordPoint;
  double leaderLength = 0.0;
  bool hasExtensionArc = false;
  double extArcStartAngle = 0.0, extArcEndAngle = 0.0;
  bool geometryModified = false;
};

class KvDiametricDimRecomputor : public KvRadialDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void setDimParams(KvDbDimension* dimension, KvDbDimensionObjectContextData* contextData) override;
  int16_t dimensionTypeCode() const override { return 3; }
};

class KvRadialDimLargeRecomputor : public KvDimRecomputor {
 public:
  void getDimParams(const KvDbDimension* dimension,
                    const KvDbDimensionObjectContextData* contextData) override;
  void buildDimBlock(KvDbEntityArray& entities, KvDbDimStyleTableRecord& style) override;
  void preprocessDimPoints(const KvDbDimStyleTableRecord&) override {}
  void computeMeasurement(const KvDbDimStyleTableRecord& style) override;
  int16_t dimensionTypeCode() const override { return 9; }
  void buildMeasurementText(KvString& out, bool limits, bool tolerance, double value,
                            int16_t unitMode, double minusTolerance, double plusTolerance,
                            uint8_t toleranceZeroSuppression, double toleranceHeightFactor,
                            int16_t tolerancePrecision, double roundoff, KvChar decimalSeparator,
                            int16_t fractionFormat, double textHeight, uint8_t zeroSuppression,
                            int16_t precision, const KvString& postfix, bool isPrimary,
                            bool alternateOn) const override;

  KvGePoint3d centre, chordPoint, overrideCentre, jogLocation;
  double jogAngle = 0.0;
  bool hasExtensionArc = false;
  double extArcStartAngle = 0.0, extArcEndAngle = 0.0;
};

// "R" or "%%c" in front of text unless postfix holds the placeholder of its units.
void kvPrefixRadialText(KvString& text, const KvString& postfix, bool isPrimary,
                        const char16_t* prefix);

#endif  // KV_RADIAL_DIM_RECOMPUTOR_H
