// The 3DSOLID entity: a closed solid kept as solid-model data (KvDbModelerGeometry.h gives
// access to them), with the link to its solid-history object, which files of the 2007 format
// and later carry in the record.
#ifndef KV_DB3D_SOLID_H
#define KV_DB3D_SOLID_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvDbSubentPath.h"
#include "KvModelerGeometry.h"

class KvCmColor;
class KvDbRegion;
class KvDbSweepOptions;
struct KvDbLoftOptions;
struct KvDbRevolveOptions;
class KvGeExtents3d;
class KvGeMatrix3d;
class KvGeVector3d;
class KvGiMapper;
class KvStreamBuf;
class KvBrBrep;

class KvDb3dSolid : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb3dSolid)

  KvDb3dSolid();

  KvDbObjectId historyId() const;
  void setHistoryId(const KvDbObjectId& id);
  // The flags of the solid's history, kept by the solid-history service (none is part of the
  // program): false without a service or a history. The setters make the history when there is
  // none yet; eNotInitializedYet without a service.
  bool historyRecording() const;
  bool historyShown() const;
  KvResult setHistoryRecording(bool recording);
  KvResult setHistoryShown(bool shown);

  // Without a modeller the data cannot be moved: eNotImplementedYet, and nothing changes. A
  // history moves with the solid only through a service that records it; otherwise a moved
  // solid drops its history link.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // Appends the solid-model data to the stream through the modeller at the version (0: their
  // own): eOk, also without data.
  KvResult writeAcisData(KvStreamBuf* stream, int32_t version) const;
  // SAT or SAB data from the stream's position replace the solid's (write access; a change);
  // a null stream only asks the modeller (read access). word receives the data's
  // format-and-version word when given. eOk and nothing read without a modeller.
  KvResult readAcisData(KvStreamBuf* stream, int32_t* word = nullptr);
  // True when the solid holds no solid-model data.
  bool isEmpty() const;
  // Points the B-rep handle at the body (read access); without data it stays as it was.
  void attachBrep(KvBrBrep& brep) const;

  // The modeller of the data as held (null without data; no reference of the caller's) and its
  // replacement (null removes the data), a change of the data.
  KvModelerGeometry* modelerGeometry() const;
  KvResult setModelerGeometry(const KvSmartPtr<KvModelerGeometry>& modeler);
  // The area of the solid's faces through the modeller: 0 and eOk without data.
  KvResult fetchArea(double& area) const;
  // The modelling changes since the solid was made or read.
  int32_t changeCount() const;
  // Queries a modeller may answer: the empty value and 0 without one.
  KvModelerTwoWords subentQueryA(int32_t value) const;
  int32_t subentQueryB(int32_t value) const;

  // The modelling operations. Each needs the solid open for write (the queries for read) and
  // checks its arguments before anything changes (eInvalidInput, eOutOfRange); a solid-history
  // service that records this solid takes over the operations it keeps, the others go to the
  // modeller, whose answer comes back. Operations no modeller here provides answer
  // eNotImplementedYet with data and mostly eOk without.

  // Primitives centred on the origin: a non-finite value, and a frustum base radius of at most
  // 1e-6 in size (the template scales the ellipse by yRadius / xRadius), give eOutOfRange.
  KvResult makeBox(double x, double y, double z);
  KvResult makeFrustum(double height, double xRadius, double yRadius, double topXRadius);
  KvResult makeSphere(double radius);
  KvResult makeTorus(double majorRadius, double minorRadius);
  KvResult makeWedge(double x, double y, double z);
  // 3 to 32 sides; the modeller checks the sizes.
  KvResult makePyramid(double height, int32_t sides, double radius, double topRadius);

  // Solids from a region with data (else eInvalidInput): |height| must exceed 1e-6 and |taper|
  // stay below a right angle less 1e-6 (eOutOfRange); the path must not be null.
  KvResult extrudeRegion(const KvSmartPtr<KvDbRegion>& region, double height, double taperAngle);
  KvResult revolveRegion(const KvSmartPtr<KvDbRegion>& region, const KvGePoint3d& axisPoint,
                         const KvGeVector3d& axisDirection, double angle);
  KvResult extrudeRegionAlongPath(const KvSmartPtr<KvDbRegion>& region, const KvDbEntity* path,
                                  double taperAngle);

  // Booleans in place with another solid (0 unite, 1 intersect, 2 subtract), which a successful
  // operation empties unless it is this one; a null other gives eInvalidInput before anything
  // changes. Both must be open for write.
  KvResult applyBoolean(int32_t operation, KvDb3dSolid* other);
  // Whether the two solids share volume; with createSolid, common receives a solid of what they
  // share. A null other gives eInvalidInput.
  KvResult checkInterference(const KvDb3dSolid* other, bool createSolid, bool& interferes,
                             KvSmartPtr<KvDbEntity>& common) const;
  // Volume, centroid, moments and products of inertia, principal moments and axes, radii of
  // gyration and extents; the zero defaults (world axes) and eOk without data.
  KvResult massProperties(double& volume, KvGePoint3d& centroid, double momentsOfInertia[3],
                          double productsOfInertia[3], double principalMoments[3],
                          KvGeVector3d principalAxes[3], double radiiOfGyration[3],
                          KvGeExtents3d& extents) const;

  // Bodies from profiles; the two taking sweep options mark them as making a solid. The face
  // forms take the face (subentity type 1) of another 3D solid as the profile (eInvalidInput
  // for anything else); the one by distance extrudes along the face's normal.
  KvResult makeExtrudedSolid(const KvDbEntity* profile, const KvGeVector3d& direction,
                             KvDbSweepOptions& options);
  KvResult makeExtrudedSolidFromFace(const KvDbEntity* solid, const KvDbFullSubentPath& face,
                                     const KvGeVector3d& direction, KvDbSweepOptions& options);
  KvResult makeExtrudedSolidFromFaceByDistance(const KvDbEntity* solid,
                                               const KvDbFullSubentPath& face, double distance,
                                               KvDbSweepOptions& options);
  KvResult makeLoftedSolid(const KvArray<KvSmartPtr<KvDbEntity>>& crossSections,
                           const KvArray<KvSmartPtr<KvDbEntity>>& guides, const KvDbEntity* path,
                           const KvDbLoftOptions& options);
  KvResult makeRevolvedSolid(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                             const KvGeVector3d& axisDirection, double revolveAngle,
                             double startAngle, const KvDbRevolveOptions& options);
  KvResult makeRevolvedSolidFromFace(const KvDbEntity* solid, const KvDbFullSubentPath& face,
                                     const KvGePoint3d& axisPoint,
                                     const KvGeVector3d& axisDirection, double revolveAngle,
                                     double startAngle, const KvDbRevolveOptions& options);
  // A solid made takes the defaults of its drawing, or else of the profile's or the path's.
  KvResult makeSweptSolid(const KvDbEntity* profile, const KvDbEntity* path,
                          KvDbSweepOptions& options);
  KvResult makeSweptSolidFromFace(const KvDbEntity* solid, const KvDbFullSubentPath& face,
                                  const KvDbEntity* path, KvDbSweepOptions& options);
  // Replaces the data by a body made from a 3D solid, a 2D solid or a closed curve.
  KvResult createFromEntity(const KvDbEntity* entity);

  // The STL form of the solid through the optional module "VZ_STLExport": eFileNotFound
  // without it, and then no file is created or emptied. A deviation of exactly 0 becomes a
  // hundredth of the diagonal of the solid's extents.
  KvResult exportStlToFile(const KvString& fileName, bool asciiFormat, double deviation) const;
  KvResult exportStl(KvStreamBuf* stream, bool asciiFormat, double deviation) const;

  // A new entity of one edge (type 2) or face (type 1); eInvalidInput for another type or a
  // solid without data.
  KvResult edgeAsEntity(const KvDbSubentId& id, KvSmartPtr<KvDbEntity>& entity) const;
  KvResult faceAsEntity(const KvDbSubentId& id, KvSmartPtr<KvDbEntity>& entity) const;

  // Colours of faces and edges (type 1 or 2), materials and mappers of faces (type 1); another
  // type gives eInvalidInput before the modeller is asked. subentMaterial needs the solid in a
  // drawing.
  KvResult setSubentColor(const KvDbSubentId& id, const KvCmColor& color);
  KvResult subentColor(const KvDbSubentId& id, KvCmColor& color) const;
  KvResult setSubentMaterial(const KvDbSubentId& id, const KvDbObjectId& material);
  KvResult subentMaterial(const KvDbSubentId& id, KvDbObjectId& material) const;
  KvResult setSubentMaterialMapper(const KvDbSubentId& id, const KvGiMapper& mapper);
  KvResult subentMaterialMapper(const KvDbSubentId& id, KvGiMapper& mapper) const;

  // Requests a modeller may answer; no modeller here does. Without data the queries, splits and
  // the edits B to M answer eOk (the outputs released); the edit with an entity needs one
  // (eInvalidInput), as edit E needs a distance above 1e-10 in size. A split that keeps the
  // other part gives it this solid's extended data and common properties.
  KvResult solidQueryA(int32_t value, KvRxObjectPtr& entity) const;
  KvResult solidSplitA(int32_t value, bool keepOther, KvSmartPtr<KvDb3dSolid>& other);
  KvResult solidSplitB(int32_t value, bool keepOther, KvSmartPtr<KvDb3dSolid>& other);
  KvResult solidEditA(const KvSmartPtr<KvDbEntity>& entity);
  KvResult solidEditB();
  KvResult solidEditC(double value);
  KvResult solidEditD(int32_t value);
  KvResult solidEditE(void* value, double distance, double value2);
  KvResult solidEditF(void* value1, void* value2);
  KvResult solidEditG(void* value1, void* value2, void* value3, double value4);
  KvResult solidEditH(void* value1, void* value2);
  KvResult solidEditI(int32_t value);
  KvResult solidEditJ(int32_t value1, double value2);
  KvResult solidEditK(int32_t value1, double value2);
  KvResult solidEditL(void* value1, void* value2, double value3, double value4);
  KvResult solidEditM(void* value1, void* value2, void* value3, void* value4);
  // The last request of the solid's table: eNotImplementedYet always.
  KvResult solidEditN(void* value);

  // A copy of another 3D solid (of this class or one derived from it): its solid-model data and
  // fields; the solid keeps its own extended data.
  void assignFrom(const KvRxObject* other) override;
  // A solid of a drawing changed while it was open gets a change GUID at the close.
  void beforeClose() override;
  // Solid-model entities are sectionable; their attribute flags carry 0x40.
  uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const override;
  // Drawn by the modeller through the B-rep renderer, or from the wires cached with the data
  // when nothing can draw the body.
  bool drawWorldDefault(KvGiWorldDraw* worldDraw) const override;
  // Read access; the drawing for a file version that cannot hold the entity.
  bool drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
  // Files of Release 12 and older get the entity's explosion in its place: a mesh of its faces
  // with the host's "AcisSaveAsMode" 0, its face outlines with 1.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;
  // The pieces the modeller splits the solid into (bodies, regions, curves), each with the
  // solid's common properties; eNotApplicable without data.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // Markers are the modeller's: the paths it finds for one, and the markers of a path.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // A new entity made from the path's face, edge or vertex; null when the modeller makes none.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 DXF cannot hold the entity; it is left out with a warning to the host.
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB3D_SOLID_H
