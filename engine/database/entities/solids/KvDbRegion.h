// The REGION entity: a planar area kept as solid-model data (KvDbModelerGeometry.h gives access
// to them), measured and combined through the modeller.
#ifndef KV_DB_REGION_H
#define KV_DB_REGION_H

#include "KvArray.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvDbSubentPath.h"
#include "KvModelerGeometry.h"

class KvGeMatrix3d;
class KvGePoint2d;
class KvGeVector2d;
class KvStreamBuf;
class KvBrBrep;

class KvDbRegion : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbRegion)

  KvDbRegion();

  // Without a modeller the data cannot be moved: eNotImplementedYet, and nothing changes.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // A region is a planar area whatever its data.
  bool isPlanar() const override { return true; }
  // The common plane of the region's body (planarity 1); eInvalidInput without data.
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;
  // The plane's normal; on failure (0, 0, 1) and the plane query's result.
  KvResult normal(KvGeVector3d& normal) const;
  // The sum of the edge lengths and the area through the modeller: 0 and eOk without data.
  KvResult perimeter(double& perimeter) const;
  KvResult fetchArea(double& area) const;
  // The area properties in the plane of origin and axes, through the modeller. Without data:
  // zeros, the principal axes (1, 0) and (0, 1), and eOk.
  KvResult areaProperties(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                          const KvGeVector3d& yAxis, double& perimeter, double& area,
                          KvGePoint2d& centroid, double momentsOfInertia[2],
                          double& productOfInertia, double principalMoments[2],
                          KvGeVector2d principalAxes[2], double radiiOfGyration[2],
                          KvGePoint2d& extentsLow, KvGePoint2d& extentsHigh) const;
  // A region intersects only planar entities, through the modeller (eOk without data); any
  // other entity gives eNotImplementedYet.
  KvResult intersectWithDefault(const KvDbEntity* other, int32_t type, KvArray<KvGePoint3d>& points,
                                intptr_t thisMarker, intptr_t otherMarker) const override;
  KvResult intersectWithProjectedDefault(const KvDbEntity* other, int32_t type,
                                         const KvGePlane& plane, KvArray<KvGePoint3d>& points,
                                         intptr_t thisMarker, intptr_t otherMarker) const override;
  // The pieces the modeller splits the region into, each with its common properties;
  // eNotApplicable without data.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

  // SAT or SAB data from the stream's position replace the entity's (write access; a change);
  // a null stream only asks the modeller (read access). word receives the data's
  // format-and-version word when given. eOk and nothing read without a modeller.
  KvResult readAcisData(KvStreamBuf* stream, int32_t* word = nullptr);
  // Appends the data to the stream through the modeller at the version (0: their own): eOk,
  // also without data.
  KvResult writeAcisData(KvStreamBuf* stream, int32_t version) const;
  // True when the entity holds no solid-model data.
  bool isEmpty() const;
  // Points the B-rep handle at the body (read access); without data it stays as it was.
  void attachBrep(KvBrBrep& brep) const;
  // The modeller of the data as held (null without data; no reference of the caller's) and its
  // replacement (null removes the data), a change of the data.
  KvModelerGeometry* modelerGeometry() const;
  KvResult setModelerGeometry(const KvModelerGeometryPtr& modeler);
  // The modelling changes since the entity was made or read.
  int32_t changeCount() const;
  // Queries a modeller may answer: the empty value and 0 without one.
  KvModelerTwoWords subentQueryA(int32_t value) const;
  int32_t subentQueryB(int32_t value) const;

  // A copy of another entity of this class (or one derived from it): its solid-model data; the
  // entity keeps its own extended data.
  void assignFrom(const KvRxObject* other) override;
  // An entity of a drawing changed while it was open gets a change GUID at the close.
  void beforeClose() override;
  // Solid-model entities are sectionable; their attribute flags carry 0x40.
  uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const override;
  // Drawn by the modeller through the B-rep renderer, or from the wires cached with the data
  // when nothing can draw the body; standard display shows the face outlines. Always true: a
  // region has nothing to draw per viewport.
  bool drawWorldDefault(KvGiWorldDraw* worldDraw) const override;
  // Read access; the drawing for a file version that cannot hold the entity.
  bool drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const override;
  // Files of Release 12 and older get the entity's explosion in its place: a mesh of its faces
  // with the host's "AcisSaveAsMode" 0, its face outlines with 1.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;
  // Markers are the modeller's: the paths it finds for one, and the markers of a path.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // A new entity made from the path's face, edge or vertex; null when the modeller makes none.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;

  // One region per closed area the curve entities bound, built by the modeller's creator and
  // appended to regions; eInvalidInput for no curves or a null one, eNoInterface without a
  // creator, and the creator's failure as it gave it (nothing appended then). The program's
  // creator builds no regions from curves yet: eNotImplementedYet.
  static KvResult createFromCurves(const KvArray<KvDbEntity*>& curves,
                                   KvArray<KvDbObjectPtr>& regions);
  // 0 unite, 1 intersect, 2 subtract the other region, which a successful operation empties
  // (unless it is this one); both must be open for write. eInvalidInput for a null region (before
  // anything changes) or another operation; eNonCoplanarGeometry for regions in two planes.
  KvResult applyBoolean(int32_t operation, KvDbRegion* other);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 DXF cannot hold the entity; it is left out with a warning to the host.
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_REGION_H
