// The geographic location of a drawing (DXF "GEODATA"): a design point of the drawing tied to a
// reference point of a coordinate system, with units, the up and north directions, the scale
// estimation settings, the coordinate system's definition text and an optional mesh of point
// pairs with triangles. It lives in the model space block record's extension dictionary under
// "ACAD_GEOGRAPHICDATA".
//
// Coordinate systems themselves are computed by an outside service that this program does not
// have: every step that needs one (definition conversion, the local frame) is skipped when the
// service answers eNullPtr, and reading and writing never need it.
#ifndef KV_DB_GEO_DATA_H
#define KV_DB_GEO_DATA_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbGeoDataAccess.h"
#include "KvDbObject.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

// One triangle of the mesh: three indices into the source (and destination) points.
struct KvDbGeoMeshFace {
  int32_t index[3] = {0, 0, 0};
  bool operator==(const KvDbGeoMeshFace& other) const = default;
};

// A face of the mesh with the circles through its source and through its destination points.
struct KvDbGeoMeshFaceCircles {
  KvDbGeoMeshFace face;
  KvGePoint2d sourceCentre;
  KvGePoint2d destinationCentre;
  double sourceRadiusSqrd = 0.0;
  double destinationRadiusSqrd = 0.0;
};

class KvDbGeoData : public KvDbObject {
 public:
  // Registered as "AcDbGeoData" (DXF "GEODATA", "ObjectDBX Classes", version 27/45, proxy flags
  // 4095, class flags 384).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbGeoData> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbGeoData>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbGeoData> createInstance();

  KvDbGeoData();
  ~KvDbGeoData() override;

  // Getters need the object open for read, setters open for write.
  KvDbObjectId blockTableRecordId() const;
  void setBlockTableRecordId(KvDbObjectId id);
  int16_t coordinateType() const;
  KvResult putCoordinateType(int16_t type);
  KvGePoint3d designPoint() const;
  void setDesignPoint(const KvGePoint3d& point);
  KvGePoint3d referencePoint() const;
  void putReferencePoint(const KvGePoint3d& point);
  double horizontalUnitScale() const;
  int32_t horizontalUnits() const;
  double verticalUnitScale() const;
  int32_t verticalUnits() const;
  void setHorizontalUnits(int32_t units, double scale);
  void setVerticalUnits(int32_t units, double scale);
  KvGeVector3d upDirection() const;
  void setUpDirection(const KvGeVector3d& up);
  KvGeVector2d northDirection() const;
  // eInvalidInput for a vector of zero length (nothing stored); else stored normalised.
  KvResult putNorthDirection(const KvGeVector2d& north);
  int32_t scaleEstimationMethod() const;
  double userScaleFactor() const;
  bool seaLevelCorrection() const;
  double seaLevelElevation() const;
  double coordinateProjectionRadius() const;
  void setScaleEstimation(int32_t method, double userScale, bool seaLevelCorrection,
                          double seaLevelElevation, double projectionRadius);
  KvString coordinateSystem() const;
  void setCoordinateSystem(const KvString& definition);
  KvString geoRssTag() const;
  KvString observationFromTag() const;
  KvString observationToTag() const;
  KvString observationCoverageTag() const;
  void setTags(const KvString& geoRss, const KvString& from, const KvString& to,
               const KvString& coverage);
  KvArray<KvGePoint2d> sourceMeshPoints() const;
  KvArray<KvGePoint2d> destinationMeshPoints() const;
  KvArray<KvDbGeoMeshFace> meshFaces() const;
  // eInvalidInput when the point arrays differ in length or a face names a point outside them.
  KvResult setMesh(const KvArray<KvGePoint2d>& source, const KvArray<KvGePoint2d>& destination,
                   const KvArray<KvDbGeoMeshFace>& faces);
  // The maintenance version of the file last read (55 for an object made here).
  int32_t fileMaintenanceVersion() const;

  // The design-to-geographic approximation and its inverse, the local-frame alignment and its
  // inverse, and the mesh with its face circles, as the last updateTransforms left them.
  KvGeMatrix3d approximationMatrix() const;
  KvGeMatrix3d inverseApproximationMatrix() const;
  KvGeMatrix3d localFrameMatrix() const;
  KvGeMatrix3d inverseLocalFrameMatrix() const;
  KvArray<KvDbGeoMeshFaceCircles> meshFaceCircles() const;
  // Recomputes the matrices and the mesh cache (open for write). The answer is the coordinate
  // service's: eNullPtr while there is none, or eOk without a definition.
  KvResult updateTransforms();

  // DWG: object version 1 for files up to AC1021, 2 for AC1024, 3 after; DXF likewise, the
  // version-1 layout with its "CIVIL3D_DATA_BEGIN" block. Other object versions read as
  // eMakeMeProxy.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12 DXF has no objects: nothing is written, reading answers eNotApplicable.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

// The interface under which outside modules may attach geographic services to the class;
// nothing here implements or asks for it.
class KvDbGeoDataPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoDataPE)
};

// For the library's load and unload: the core's reading of the coordinate-system text.
void kvdbProvideGeoDataCoordinateSystem();
void kvdbWithdrawGeoDataCoordinateSystem();

// Degrees and metres per drawing unit of a unit code (6 metres; other codes use the scale).
void kvdbGeoUnitFactors(int32_t units, double scale, double& degreesPerUnit, double& metresPerUnit);

// The circle through three points: its centre and squared radius (centre a, radius 0 when the
// points lie on a line).
void kvGeCircumcircle2d(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                        KvGePoint2d& centre, double& radiusSqrd);

#endif  // KV_DB_GEO_DATA_H
