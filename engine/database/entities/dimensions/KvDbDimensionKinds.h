// The seven classic dimension kinds, all filed under the DXF record name "DIMENSION": each adds
// the points that locate its geometry to the common dimension and gives DXF group 70 its type
// number. The definition point of the base (DXF group 10) takes a meaning of its own per kind.
#ifndef KV_DB_DIMENSION_KINDS_H
#define KV_DB_DIMENSION_KINDS_H

#include <memory>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbDimension.h"
#include "KvDbEntityResolvers.h"

// Linear dimension along the line through its two extension-line points (entry 22, type 1).
// The definition point lies on the dimension line.
class KvDbAlignedDimension : public KvDbDimension {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbAlignedDimension)

  KvDbAlignedDimension();

  KvGePoint3d fetchXLine1Point() const;
  void putXLine1Point(const KvGePoint3d& point);
  KvGePoint3d fetchXLine2Point() const;
  void putXLine2Point(const KvGePoint3d& point);
  KvGePoint3d fetchDimLinePoint() const;
  void putDimLinePoint(const KvGePoint3d& point);
  // Extension-line angle against the dimension line; 0 means perpendicular.
  double fetchOblique() const;
  void putOblique(double radians);
  // The jog symbol ("ACAD_DSTYLE_DIMJAG_POSITION") and its height factor: the dimension's own
  // when not negative, else its style's, else 1.5.
  bool isJogSymbolOn() const;
  KvGePoint3d fetchJogSymbolPosition() const;
  void putJogSymbolPosition(const KvGePoint3d& position);
  double jogSymbolHeight() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// Linear dimension measured along a fixed direction (entry 21, type 0).
class KvDbRotatedDimension : public KvDbDimension {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbRotatedDimension)

  KvDbRotatedDimension();

  KvGePoint3d fetchXLine1Point() const;
  void putXLine1Point(const KvGePoint3d& point);
  KvGePoint3d fetchXLine2Point() const;
  void putXLine2Point(const KvGePoint3d& point);
  KvGePoint3d fetchDimLinePoint() const;
  void putDimLinePoint(const KvGePoint3d& point);
  double fetchOblique() const;
  void putOblique(double radians);
  double fetchRotation() const;
  void putRotation(double radians);
  // The jog symbol ("ACAD_DSTYLE_DIMJAG_POSITION") and its height factor: the dimension's own
  // when not negative, else its style's, else 1.5.
  bool isJogSymbolOn() const;
  KvGePoint3d fetchJogSymbolPosition() const;
  void putJogSymbolPosition(const KvGePoint3d& position);
  double jogSymbolHeight() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// Angle at a vertex between two points (entry 23, type 5). The definition point lies on the
// dimension arc.
class KvDb3PointAngularDimension : public KvDbDimension {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb3PointAngularDimension)

  KvDb3PointAngularDimension();

  KvGePoint3d fetchXLine1Point() const;
  void putXLine1Point(const KvGePoint3d& point);
  KvGePoint3d fetchXLine2Point() const;
  void putXLine2Point(const KvGePoint3d& point);
  KvGePoint3d fetchCenterPoint() const;
  void putCenterPoint(const KvGePoint3d& point);
  KvGePoint3d fetchArcPoint() const;
  void putArcPoint(const KvGePoint3d& point);
  // The extension arc ("ACAD_DSTYLE_DIMANGULAR_EXTENSION").
  bool isExtArcOn() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// Angle between two lines (entry 24, type 2): the first line from xLine1Start to xLine1End, the
// second from xLine2Start (the "center point" slot) to the definition point. The arc point is
// kept in world coordinates and filed in the plane of the normal.
class KvDb2LineAngularDimension : public KvDbDimension {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb2LineAngularDimension)

  KvDb2LineAngularDimension();

  KvGePoint3d fetchXLine1Start() const;
  void putXLine1Start(const KvGePoint3d& point);
  KvGePoint3d fetchXLine1End() const;
  void putXLine1End(const KvGePoint3d& point);
  KvGePoint3d fetchXLine2Start() const;
  void putXLine2Start(const KvGePoint3d& point);
  KvGePoint3d fetchXLine2End() const;
  void putXLine2End(const KvGePoint3d& point);
  KvGePoint3d fetchArcPoint() const;
  void putArcPoint(const KvGePoint3d& point);
  // The extension arc ("ACAD_DSTYLE_DIMANGULAR_EXTENSION").
  bool isExtArcOn() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// Radius of a circle or arc (entry 25, type 4). The definition point is the centre.
class KvDbRadialDimension : public KvDbDimension {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbRadialDimension)

  KvDbRadialDimension();

  KvGePoint3d fetchCenter() const;
  void putCenter(const KvGePoint3d& point);
  KvGePoint3d fetchChordPoint() const;
  void putChordPoint(const KvGePoint3d& point);
  double fetchLeaderLength() const;
  void putLeaderLength(double length);
  // The extension arc ("ACAD_DSTYLE_DIMRADIAL_EXTENSION"); angles 0 without it.
  bool isExtArcOn() const;
  double extArcStartAngle() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// Diameter (entry 26, type 3). The definition point is the far chord point.
class KvDbDiametricDimension : public KvDbDimension {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbDiametricDimension)

  KvDbDiametricDimension();

  KvGePoint3d fetchChordPoint() const;
  void putChordPoint(const KvGePoint3d& point);
  KvGePoint3d fetchFarChordPoint() const;
  void putFarChordPoint(const KvGePoint3d& point);
  double fetchLeaderLength() const;
  void putLeaderLength(double length);
  // The extension arc ("ACAD_DSTYLE_DIMRADIAL_EXTENSION"); angles 0 without it.
  bool isExtArcOn() const;
  double extArcStartAngle() const;
  double extArcEndAngle() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// The x or y distance of a feature from an origin (entry 20, type 6). The definition point is
// the origin.
class KvDbOrdinateDimension : public KvDbDimension {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbOrdinateDimension)

  KvDbOrdinateDimension();

  bool isUsingXAxis() const;
  void useXAxis();
  void useYAxis();
  KvGePoint3d fetchOrigin() const;
  void putOrigin(const KvGePoint3d& point);
  KvGePoint3d fetchDefiningPoint() const;
  void putDefiningPoint(const KvGePoint3d& point);
  KvGePoint3d fetchLeaderEndPoint() const;
  void putLeaderEndPoint(const KvGePoint3d& point);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// Gives a dimension read from a Release 12 DXF file the block of its group 2 once the whole file
// is read (the file may define the block after the dimension).
class DxfLoadResolverForDimension : public DxfLoadResolver {
 public:
  DxfLoadResolverForDimension(KvDbObjectId dimension, KvString blockName)
      : dimension_(dimension), blockName_(std::move(blockName)) {}
  static std::unique_ptr<DxfLoadResolver> create(KvDbObjectId dimension, const KvString& name);
  // A dimension erased meanwhile is skipped; another class raises KvError_NotThatKindOfClass.
  void resolve(KvDbDatabase* database) override;

 private:
  KvDbObjectId dimension_;
  KvString blockName_;
};

#endif  // KV_DB_DIMENSION_KINDS_H
