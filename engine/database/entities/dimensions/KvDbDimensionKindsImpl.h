// The data of the seven classic dimension kinds.
#ifndef KV_DB_DIMENSION_KINDS_IMPL_H
#define KV_DB_DIMENSION_KINDS_IMPL_H

#include "KvDbDimensionImpl.h"

class KvDbAlignedDimensionImpl : public KvDbDimensionImpl {
 public:
  // The dimension line point of the scale.
  void copyFromContextData(const KvDbDimensionObjectContextData& context) override;
  int16_t dimensionTypeCode() const override { return 1; }
  KvGePoint3d fetchContextPoint(const KvDbDimensionObjectContextData* context) const override {
    return perScaleDefinitionPoint(context);
  }
  void putContextPoint(KvDbDimensionObjectContextData* context,
                       const KvGePoint3d& point) override {
    putPerScaleDefinitionPoint(context, point);
  }
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override;
  void applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                      const KvGeMatrix3d& toWorld) override;
  KvGePoint3d* r12Point(int32_t index) override;
  // 52 is the oblique angle; 50 is read and dropped.
  bool readR12KindValue(KvDbDxfFiler& filer, int32_t code) override;

  KvGePoint3d xLine1Point_;
  KvGePoint3d xLine2Point_;
};

class KvDbRotatedDimensionImpl : public KvDbAlignedDimensionImpl {
 public:
  int16_t dimensionTypeCode() const override { return 0; }
  // Turns the rotation and the oblique angle with the plane; an oblique angle that comes out as
  // a right angle is stored as 0 (perpendicular extension lines).
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override;
  bool readR12KindValue(KvDbDxfFiler& filer, int32_t code) override;

  double rotation_ = 0.0;
};

class KvDb3PointAngularDimensionImpl : public KvDbDimensionImpl {
 public:
  // The arc point of the scale.
  void copyFromContextData(const KvDbDimensionObjectContextData& context) override;
  int16_t dimensionTypeCode() const override { return 5; }
  KvGePoint3d fetchContextPoint(const KvDbDimensionObjectContextData* context) const override {
    return perScaleDefinitionPoint(context);
  }
  void putContextPoint(KvDbDimensionObjectContextData* context,
                       const KvGePoint3d& point) override {
    putPerScaleDefinitionPoint(context, point);
  }
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override;
  void applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                      const KvGeMatrix3d& toWorld) override;
  KvGePoint3d* r12Point(int32_t index) override;

  // Groups 13, 14, 15: for the 2-line kind the start and end of the first line and the start of
  // the second.
  KvGePoint3d xLine1Point_;
  KvGePoint3d xLine2Point_;
  KvGePoint3d centerPoint_;
};

class KvDb2LineAngularDimensionImpl : public KvDb3PointAngularDimensionImpl {
 public:
  void copyFromContextData(const KvDbDimensionObjectContextData& context) override;
  int16_t dimensionTypeCode() const override { return 2; }
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override;
  KvGePoint3d* r12Point(int32_t index) override;
  void finishR12Read() override { arcPointFromPlane(); }

  KvGePoint3d arcPointToPlane() const;
  // The arc point read in the plane of the normal made a world point.
  void arcPointFromPlane();

  // World coordinates.
  KvGePoint3d arcPoint_;
};

class KvDbRadialDimensionImpl : public KvDbDimensionImpl {
 public:
  // The chord point of the scale.
  void copyFromContextData(const KvDbDimensionObjectContextData& context) override;
  int16_t dimensionTypeCode() const override { return 4; }
  // The radius' definition point is the centre, one for every scale.
  KvGePoint3d fetchContextPoint(const KvDbDimensionObjectContextData*) const override {
    return definitionPoint_;
  }
  void putContextPoint(KvDbDimensionObjectContextData*, const KvGePoint3d& point) override {
    definitionPoint_ = point;
  }
  // The leader end moves with the chord point; its length keeps its sign.
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override;
  void applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                      const KvGeMatrix3d& toWorld) override;
  KvGePoint3d* r12Point(int32_t index) override;
  bool readR12KindValue(KvDbDxfFiler& filer, int32_t code) override;
  void takeR12LeaderLength(double length) override { leaderLength_ = length; }

  KvGePoint3d chordPoint_;
  double leaderLength_ = 0.0;
};

class KvDbDiametricDimensionImpl : public KvDbRadialDimensionImpl {
 public:
  // The chord and far chord points of the scale.
  void copyFromContextData(const KvDbDimensionObjectContextData& context) override;
  int16_t dimensionTypeCode() const override { return 3; }
  KvGePoint3d fetchContextPoint(const KvDbDimensionObjectContextData* context) const override {
    return perScaleDefinitionPoint(context);
  }
  void putContextPoint(KvDbDimensionObjectContextData* context,
                       const KvGePoint3d& point) override {
    putPerScaleDefinitionPoint(context, point);
  }
};

class KvDbOrdinateDimensionImpl : public KvDbDimensionImpl {
 public:
  int16_t dimensionTypeCode() const override { return 6; }
  KvGePoint3d fetchContextPoint(const KvDbDimensionObjectContextData* context) const override {
    return perScaleDefinitionPoint(context);
  }
  void putContextPoint(KvDbDimensionObjectContextData* context,
                       const KvGePoint3d& point) override {
    putPerScaleDefinitionPoint(context, point);
  }
  KvResult transformImpl(const KvGeMatrix3d& matrix, bool alsoHorizontalRotation) override;
  void applyElevation(double elevation, const KvGeMatrix3d& toPlane,
                      const KvGeMatrix3d& toWorld) override;
  KvGePoint3d* r12Point(int32_t index) override;

  KvGePoint3d definingPoint_;
  KvGePoint3d leaderEndPoint_;
};

#endif  // KV_DB_DIMENSION_KINDS_IMPL_H
