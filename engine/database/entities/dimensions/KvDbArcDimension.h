// The two dimension classes of their own DXF record names: the arc length dimension
// ("ARC_DIMENSION") and the jogged radius dimension ("LARGE_RADIAL_DIMENSION"). Neither exists
// in Release 12: saved there, each is replaced by a block reference to its dimension block.
#ifndef KV_DB_ARC_DIMENSION_H
#define KV_DB_ARC_DIMENSION_H

#include "KvDbDimension.h"

class KvDbArcDimension : public KvDbDimension {
  KV_RX_DECLARE_MEMBERS(KvDbArcDimension)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbArcDimension> createInstance();
  KvDbArcDimension();

  // A point on the dimension arc (the definition point).
  KvGePoint3d fetchArcPoint() const;
  void putArcPoint(const KvGePoint3d& point);
  KvGePoint3d fetchXLine1Point() const;
  void putXLine1Point(const KvGePoint3d& point);
  KvGePoint3d fetchXLine2Point() const;
  void putXLine2Point(const KvGePoint3d& point);
  KvGePoint3d fetchCenter() const;
  void putCenter(const KvGePoint3d& point);
  bool isPartial() const;
  void putPartial(bool partial);
  double fetchArcStartParam() const;
  void putArcStartParam(double param);
  double fetchArcEndParam() const;
  void putArcEndParam(double param);
  bool hasLeader() const;
  void putHasLeader(bool leader);
  KvGePoint3d fetchLeader1Point() const;
  void putLeader1Point(const KvGePoint3d& point);
  KvGePoint3d fetchLeader2Point() const;
  void putLeader2Point(const KvGePoint3d& point);
  // DIMARCSYM of this dimension.
  int16_t arcSymbolType() const;

  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

class KvDbRadialDimensionLarge : public KvDbDimension {
  KV_RX_DECLARE_MEMBERS(KvDbRadialDimensionLarge)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRadialDimensionLarge> createInstance();
  KvDbRadialDimensionLarge();

  // The centre of the measured arc (the definition point).
  KvGePoint3d fetchCenter() const;
  void putCenter(const KvGePoint3d& point);
  KvGePoint3d fetchChordPoint() const;
  void putChordPoint(const KvGePoint3d& point);
  // Where the displayed dimension line starts.
  KvGePoint3d fetchOverrideCenter() const;
  void putOverrideCenter(const KvGePoint3d& point);
  KvGePoint3d fetchJogPoint() const;
  void putJogPoint(const KvGePoint3d& point);
  // DIMJOGANG of this dimension.
  double jogAngle() const;
  // The extension arc ("ACAD_DSTYLE_DIMRADIAL_EXTENSION"); angles 0 without it.
  bool isExtArcOn() const;
  double extArcStartAngle() const;
  double extArcEndAngle() const;

  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_ARC_DIMENSION_H
