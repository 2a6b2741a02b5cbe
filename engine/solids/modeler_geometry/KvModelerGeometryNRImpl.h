// The ACIS modeller object: holds one solid-model document and gives its data back as SAT or
// SAB of any supported version. No modelling operation is provided here.
#ifndef KV_MODELER_GEOMETRY_NRIMPL_H
#define KV_MODELER_GEOMETRY_NRIMPL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvGeNurbCurve3d.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"

namespace ACIS {
class ENTITY;
class File;
}
class KvAuditInfo;
class KvBrepRendererImpl;
class KvDbHostAppServices;
class KvModelerGeometryNRImpl;

class KvModelerGeometryNRImpl : public KvModelerGeometry {
 public:
  KvModelerGeometryNRImpl();
  ~KvModelerGeometryNRImpl() override;

  // Silhouettes and booleans belong to the drawing modeller: this class is never made by itself.
  KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const override = 0;
  KvResult booleanOper(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                       int32_t kind, int32_t otherKind, KvModelerGeometryPtr& result,
                       KvArray<KvDbEntity*>* pieces) override = 0;
  KvResult booleanOperInPlace(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                              int32_t kind, int32_t otherKind) override = 0;
  // Without a renderer no silhouettes are drawn: false.
  bool drawSilhouettes(KvGiViewportDraw* draw) override;

  // The operations this class adds, in their slot order after those of the interface.
  // 0 when the document holds a body, else 1.
  virtual int32_t hasNoBody() const { return firstBody() ? 0 : 1; }
  // Takes the document (null for none); the previous one is dropped.
  virtual void setDocument(std::unique_ptr<ACIS::File> document);
  // The document whose records the next read may carry names of faces and edges over from
  // (null for none). Not owned: whoever sets it clears it after the read.
  virtual void setHistorySource(const ACIS::File* source) { historySource_ = source; }
  // The renderer's cache of drawn data: there is no renderer here, so it is never on.
  virtual void enableRendererCache() {}
  virtual void disableRendererCache(bool deleteData) { (void)deleteData; }
  virtual bool isRendererCacheEnabled() const { return false; }
  // Receives the failures of reads and writes (null for none; not owned).
  virtual void setAuditReporter(KvAuditInfo* reporter) { auditReporter_ = reporter; }
  // Takes the body another modeller built: eNotImplementedYet here (the reference is let go);
  // the drawing modeller takes its document.
  virtual KvResult adoptBuiltBody(KvModelerGeometryPtr built);
  // The bodies of the 3D solids, regions, bodies and surfaces united by the sculpt and adopted
  // (KvModelerGeometryOperations.cpp): eInvalidInput for no entities or one of another kind, a
  // conversion's code, the sculpt's failure mapped as the boolean's, eNoIntersections when it
  // leaves nothing.
  KvResult createSculptedSolid(const KvArray<KvDbEntity*>& entities, const void* unused) override;


  // eOk; eInvalidInput for data the reader refuses; eCannotRestoreFromAcisFile when the
  // consistency check rejects them; eGeneralModelingFailure for other failures. A failed read
  // keeps the previous document.
  KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option) override;
  // Without data: the word of what was read, format bit and version (eGeneralModelingFailure
  // without a document).
  // Any format-and-version word; a failed write leaves the document and out as they were. The
  // bytes read go out as they came while the document is unchanged and the word asks for their
  // form (SAB by the binary bit, text otherwise) and their version (or 0), so that a loaded
  // modeller rewrites nothing it need not (its header date among them).
  KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const override;
  int32_t hasMaterials() const override;
  KvResult clear() override;
  int32_t getBodyKind() const override;
  bool getUnitsScale(double& scale) const override;
  bool setUnitsScale(double scale) override;
  // Composes the matrix into the first body's placement; false without a body or when the
  // body's placement is damaged (the document then stays as it was).
  bool transform(const KvGeMatrix3d& matrix) override;
  const ACIS::ENTITY* firstBody() const override;
  // Checks the document and turns the outcome into one line of the audit's report, whatever
  // number of defects it holds; with fixing on, an owner whose document cannot be repaired is
  // erased. Always eOk.
  KvResult auditAndFix(KvAuditInfo* audit, KvDbObject* owner) override;
  // eGeneralModelingFailure without a document.
  KvResult setDoubleSided(bool doubleSided) override;
  // Another ACIS modeller whose document has the same records within 1e-6; without documents,
  // only the same object.
  bool isEqualTo(const KvRxObject* other) const override;
  using KvModelerGeometry::isEqualTo;
  size_t bytesTakenByLastRead() const override { return bytesTaken_; }
  // The handle gets this modeller's view, or nothing without a document; true.
  bool attachBrep(KvBrBrep& brep) const override;

  // Each primitive drops the document and builds a new one from the dimensions; a failure
  // leaves the new, possibly empty, document.
  void makeBox(double x, double y, double z) override;
  void makeFrustum(double height, double xRadius, double yRadius, double topXRadius) override;
  void makeSphere(double radius) override;
  void makeTorus(double majorRadius, double minorRadius) override;
  void makeWedge(double x, double y, double z) override;
  // eOutOfRange (document left empty) or eNotImplementedYet: no builder of pyramids here yet.
  KvResult makePyramid(double height, int32_t sides, double radius, double topRadius) override;
  // setDocument through the interface: always takes the document, eOk.
  KvResult setAcisDocument(ACIS::File* document) override;
  // Moves the source's document here, leaving the source without one; eInvalidInput when the
  // source is missing or holds none.
  KvResult takeDocumentOf(KvModelerGeometryNRImpl* source);
  // Kept only: the document numbers its records in list order after every read, so the flag
  // has no renumbering left to steer.
  void setReadFlag(int32_t flag) override { readFlag_ = flag; }
  // Whether reads run the consistency check and refuse data it finds fault with (the default).
  // Without it every record read is kept as it came, so that data the check would refuse still
  // convert between the forms unchanged.
  void setStrictRead(bool strict) { strictRead_ = strict; }
  const ACIS::File* historySource() const { return historySource_; }
  // eInvalidInput without document; the document's answer; eInvalidFiler when the update
  // raises.
  KvResult updateSolidHistory(std::vector<int32_t> ids, int32_t mode) override;

  const ACIS::File* document() const { return document_.get(); }

  // Null empties the map; the object's own map changes nothing. eOk.
  KvResult setMaterialMap(const KvModelerMaterialMap* map) override;
  const KvModelerMaterialMap& materialMap() const { return materialMap_; }
  // While the renderer's cache is on, it is switched off with its data deleted and on again.
  // eOk.
  KvResult invalidateDrawCache() override;
  // Colours, materials and mappers (KvModelerGeometryColors.cpp). The whole-body removals drop
  // the draw cache first; the setters of faces too, those of edges not. A subentity the body
  // lacks: eInvalidInput for colours, eDeletedEntry for the setters of materials and mappers,
  // eOutOfRange (material) and eDeletedEntry (mapper) for the getters; getters of an edge or
  // vertex material answer eInvalidInput. Subentity operations pass the document's exceptions
  // on.
  void removeColors() override;
  void removeMaterials(const std::vector<KvDbSubentId>* ids) override;
  void removeMaterialMappers() override;
  bool hasTrueColors() const override;
  KvResult setColor(const KvCmColor& color) override;
  KvResult setMaterial(const KvDbObjectId& material) override;
  KvResult setMaterialMapper(const KvGeMatrix3d& transform, uint8_t projection, uint8_t tiling,
                             uint8_t autoTransform) override;
  // A face takes the colour with every edge of its loops (eInvalidInput when it has no loop,
  // its colour set all the same).
  KvResult setSubentityColor(const KvDbSubentId& id, const KvCmColor& color) override;
  KvResult getSubentityColor(const KvDbSubentId& id, KvCmColor& color) const override;
  // A null material only removes the face's material.
  KvResult setSubentityMaterial(const KvDbSubentId& id, const KvDbObjectId& material) override;
  // eKeyNotFound for a face without material.
  KvResult getSubentityMaterial(const KvDbSubentId& id, uint64_t& handle) const override;
  KvResult setSubentityMaterialMapper(const KvDbSubentId& id, const KvGeMatrix3d& transform,
                                      uint8_t projection, uint8_t tiling,
                                      uint8_t autoTransform) override;
  KvResult getSubentityMaterialMapper(const KvDbSubentId& id, KvGeMatrix3d& transform,
                                      uint8_t& projection, uint8_t& tiling,
                                      uint8_t& autoTransform) const override;

  // Subentities and markers (KvModelerGeometrySubentities.cpp). Every one catches what the
  // document and the handles raise and answers its failure value, except that a path whose
  // last object is no entity raises the class error.
  KvResult attachBrepToSubentPath(KvBrEntity& entity, const KvDbSubentityPath& path) const override;
  bool getTransformation(KvGeMatrix3d& matrix) const override;
  KvResult subentPathsAtMarker(int32_t type, int32_t marker, const void* ignored1,
                               const void* ignored2, KvModelerSubentPathArray& paths,
                               const KvModelerObjectIdArray& objectIds) const override;
  // On a failure the markers keep what they held.
  KvResult getMarkersAtSubentPath(const KvDbSubentityPath& path,
                                  KvArray<int32_t>& markers) const override;
  // Without a document: true and nothing appended; a failure appends nothing.
  bool getEdgeCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const override;
  KvResult getSubentityHistoryIds(int32_t kind, int32_t ignored, int32_t type, int32_t index,
                                  KvArray<int32_t>& ids) override;

  // Body queries and the one-face NURBS access (KvModelerGeometryQueries.cpp). The NURBS
  // queries answer eInvalidInput unless the document holds exactly one face on a spline.
  KvResult getPlane(KvGePlane& plane) const override;
  KvResult getTotalEdgeLength(double& length) const override;
  KvResult getNurbSurfaceData(int32_t& degreeU, int32_t& degreeV, uint8_t& rational,
                              int32_t& countU, int32_t& countV,
                              KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                              KvGeKnotSequence& knotsU, KvGeKnotSequence& knotsV) const override;
  // Replaces the document by one face on the surface, bounded by its iso-curves at the end
  // knots, built by the creator's builder and taken through adoptBuiltBody (eNotImplementedYet
  // here, the drawing modeller takes it). eInvalidInput for a definition whose counts do not
  // agree; any failure leaves no document.
  KvResult setNurbSurfaceData(int32_t degreeU, int32_t degreeV, uint8_t rational, int32_t countU,
                              int32_t countV, const KvArray<KvGePoint3d>& controlPoints,
                              const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                              const KvGeKnotSequence& knotsV) override;
  KvResult numControlPointsInU(int32_t& count) const override;
  KvResult numControlPointsInV(int32_t& count) const override;
  KvResult numKnotsInU(int32_t& count) const override;
  KvResult numKnotsInV(int32_t& count) const override;
  KvResult getKnotsInU(KvGeKnotSequence& knots) const override;
  KvResult getKnotsInV(KvGeKnotSequence& knots) const override;
  KvResult degreeInU(int32_t& degree) const override;
  KvResult degreeInV(int32_t& degree) const override;
  KvResult isClosedInU(uint8_t& flag) const override;
  KvResult isClosedInV(uint8_t& flag) const override;
  KvResult isPeriodicInU(uint8_t& flag) const override;
  KvResult isPeriodicInV(uint8_t& flag) const override;
  KvResult periodInU(double& period) const override;
  KvResult periodInV(double& period) const override;
  KvResult isClosedInUVariant(uint8_t& flag) const override;
  KvResult getControlPoints(int32_t& countU, int32_t& countV,
                            KvArray<KvGePoint3d>& controlPoints) const override;
  // An index past the control points raises KvError eInvalidIndex.
  KvResult getControlPointAt(int32_t indexU, int32_t indexV, KvGePoint3d& point, double& weight,
                             uint8_t& flag) const override;

  // Explode and entity creation (KvModelerGeometryExplode.cpp). The entities made belong to no
  // database.
  bool explodeToEntities(KvArray<KvDbEntityPtr>& entities) const override;
  KvResult copySubentity(const KvDbSubentId& id, KvDbEntityPtr& entity) const override;
  // A failure leaves an empty document.
  KvResult createFromEntity(const KvDbEntity* entity) override;
  KvResult checkInterference(KvDbDatabase* database, KvModelerGeometry* other, bool createSolid,
                             bool& interferes, KvDbEntityPtr& common) override;
  // The body the creator's buildBody makes (a solid for a 3D solid target, else a sheet) given
  // to the 3D solid or surface; a body built for any other target clears this modeller and
  // answers eInvalidInput. eNotInitializedYet without the creator service.
  KvResult assignBuiltBodyToEntity(const void* input1, const void* input2, const void* input3,
                                   const void* options, const void* input5, const void* input6,
                                   KvDbEntity* target) override;
  // The 3D solid's data read in place of the document, every face double-sided.
  KvResult copyFrom3dSolid(const KvDbEntity* solid, bool doubleSided);
  // The face of a 2D solid's corners, built at z = 0 on its plane.
  KvResult makeFaceFromSolidCorners(const KvDbEntity* solid);
  // The planar face the closed curve entity bounds; flag as buildPlanarRegion's coplanarity
  // check.
  KvResult makeFaceFromCurve(const KvArray<const KvDbEntity*>& entities, bool flag);
  KvAuditInfo* auditReporter() const { return auditReporter_; }

  // Section geometry (KvModelerSectionGeometry.cpp). A two-vertex plane section (or the
  // generation's second pass) cuts the body by the section plane; the cut faces the caller
  // gathered become boundary curves and fill hatches.
  KvResult fillSectionGeometry(KvDbSectionGeometryContext& context, KvDbEntity* entity,
                               bool* produced) override;
  KvResult generateSectionGeometry(const KvArray<KvDbEntityPtr>& entities,
                                   const KvArray<KvGePoint3d>& sectionLine,
                                   const KvGeVector3d& verticalDirection,
                                   KvArray<KvDbEntityPtr>& background, KvArray<KvDbEntityPtr>& fill,
                                   KvArray<KvDbEntityPtr>& boundary,
                                   KvArray<KvDbEntityPtr>& emptied, int32_t kind,
                                   int32_t passOn) const override;
  // The faces where the plane cuts a solid, as a new sheet: eNoIntersections when the plane
  // misses it, eNotImplementedYet for a body that is no solid; the boolean's code on failure.
  KvResult sectionByPlane(const KvGePlane& plane, KvModelerGeometryPtr& section) const;
  // A solid parted by the plane: behind receives the part on the side the normal points to,
  // ahead the rest; a side the body does not reach stays null. eNotImplementedYet for a body
  // that is no solid; the boolean's code on failure, both sides null.
  KvResult splitByPlane(const KvGePlane& plane, KvModelerGeometryPtr& behind,
                        KvModelerGeometryPtr& ahead) const;

  // The sweep placed by the drawing's sweep options (KvModelerGeometrySweeps.cpp): the profile
  // and the path are copied first, since the preparation moves them, and the body built is
  // taken through adoptBuiltBody. eNotImplementedYet when reserved is set, before anything is
  // copied; eInvalidInput for a missing profile or path.
  KvResult sweepWithOptions(const KvDbEntity* profile, const KvDbEntity* path,
                            const KvDbSweepOptions& options, bool solid, bool reserved) override;


 protected:
  // Where new documents come from; null when memory runs out.
  virtual std::unique_ptr<ACIS::File> newDocument() const;

 public:
  // The text of the first problem the last failed read or write met ("" when none).
  const std::string& lastFailure() const { return lastFailure_; }

 private:
  std::unique_ptr<ACIS::File> document_;
  // The bytes last read, given back by a write of the same form, version and option, so that
  // data pass a conversion byte for byte even once the real modeller has been loaded.
  std::vector<uint8_t> readBytes_;
  int32_t readWord_ = 0;
  uint8_t readOption_ = 1;
  int32_t readFlag_ = 0;
  bool strictRead_ = true;
  const ACIS::File* historySource_ = nullptr;
  KvAuditInfo* auditReporter_ = nullptr;
  mutable std::string lastFailure_;
  size_t bytesTaken_ = 0;
  KvModelerMaterialMap materialMap_;

  // The face, edge or vertex of the id; null without document or for an id the body lacks.
  ACIS::ENTITY* subentityRecord(const KvDbSubentId& id) const;
  // After attributes changed in place: the bytes read no longer stand for the document, and
  // records added or deleted moved the places the subentity lists hold.
  void attributesChanged();
  // Replaces the document by a new one that the builder fills.
  void replaceByPrimitive(const std::function<void(ACIS::File&)>& build);
  // Takes the document as setDocument does, leaving the drawing cache to the caller: every path
  // that replaces the data drops it once, before anything of the old document goes.
  void resetDocument(std::unique_ptr<ACIS::File> document);
};

// The drawing implementation the creator makes, one per document; created through its registered
// class. It draws its body through a B-rep renderer of its own, which it hands the module's draw
// settings, the document's B-rep view and the drawing's facet resolution.
class KvModelerGeometryImpl : public KvModelerGeometryNRImpl {
  KV_RX_DECLARE_MEMBERS(KvModelerGeometryImpl)

 public:
  KvModelerGeometryImpl();
  ~KvModelerGeometryImpl() override;

  KvResult rebuildWithHistoryOf(const KvModelerGeometry* other) override;
  // eBadObjType for anything but a drawing modeller; otherwise takeDocumentOf.
  KvResult adoptBuiltBody(KvModelerGeometryPtr built) override;
  // Appends a new copy of each NURBS curve the last successful exact silhouette pass drew, in
  // order (nothing when none did); what curves held stays. eOk.
  KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const override;
  // Modelling operations (KvModelerGeometryOperations.cpp). Each refuses a null profile, and
  // extrude and revolve a solid-model profile without data, with eInvalidInput; the solid
  // operations' checks and builds answer the rest, and only a body built and adopted replaces
  // the document. revolve projects the axis onto the profile's plane, revolveFromStartAngle
  // takes it as given; extrudeAlongDirection extrudes by the direction's length and answers
  // eNotImplementedYet for draft distances beyond 1e-6.
  KvResult extrude(const KvDbEntity* profile, double height, double taperAngle,
                   bool solid) override;
  KvResult extrudeAlongDirection(const KvDbEntity* profile, const KvGeVector3d& direction,
                                 const KvDbSweepOptions& options, bool solid) override;
  KvResult revolve(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                   const KvGeVector3d& axisDirection, double revolveAngle, bool solid) override;
  KvResult revolveFromStartAngle(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                 const KvGeVector3d& axisDirection, double revolveAngle,
                                 double startAngle, const KvDbRevolveOptions* options, bool solid,
                                 const void* unused) override;
  // eNullPtr for none; eOk for a curve, region or plane surface (profile) or for a line, arc,
  // ellipse, spline, circle, helix, 3D or lightweight polyline (path); eInvalidInput otherwise.
  KvResult checkSweepProfile(const KvDbEntity* entity, const void* unused) const override;
  KvResult checkSweepPath(const KvDbEntity* entity, const void* unused) const override;
  // The boolean's own code on failure; eNoIntersections when nothing is left (booleanOper then
  // empties result; in place the document stays). Where the bodies merely touch, the pieces
  // get the curves and points, one reference each for the list's owner, and result stays as it
  // was.
  KvResult booleanOper(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                       int32_t kind, int32_t otherKind, KvModelerGeometryPtr& result,
                       KvArray<KvDbEntity*>* pieces) override;
  KvResult booleanOperInPlace(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                              int32_t kind, int32_t otherKind) override;
  // A region's area from the curves of its loops, holes subtracted (KvModelerGeometryQueries.cpp).
  // eNotImplementedYet for any other body kind, eInvalidInput without a document; the boundary
  // collection's and the area routine's failures as they come. The area is written on eOk only.
  KvResult getRegionArea(double& area) const override;

  // The sweep of a region along a path (KvModelerGeometrySweeps.cpp): eInvalidInput for a
  // missing path or a profile without solid-model data; the sweep's codes as they come.
  KvResult sweepAlongPath(const KvDbEntity* profile, const KvDbEntity* path, double draftAngle,
                          bool solid) override;

  // The module's deviation angle from the facet resolution, 12.342 - 8.8289 log10(r) degrees.
  // False without renderer, for r outside [0.01, 10], and while the settings do not follow the
  // facet resolution or take it from the database at every draw (the default): then each draw
  // works the deviation out itself.
  bool setDrawDeviation(double facetResolution) override;
  // True with nothing drawn without renderer; false when the renderer raises.
  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t* isolinePair) override;
  // By the host's silhouette mode: 0 the renderer's view-dependent outline (false without
  // renderer or when the renderer raises); 1 the silhouettes traced exactly on the faces of a
  // solid or sheet, drawn as circles, arcs, elliptical arcs, polylines and NURBS curves, whose
  // NURBS curves are kept on success (false, the kept curves unchanged, for any other body kind
  // or when the conversion, the repair or the drawing fails); false in any other mode. A draw
  // that reaches no drawing has no host to ask and is taken as mode 0.
  bool drawSilhouettes(KvGiViewportDraw* draw) override;
  // The cached drawing moves with the body.
  bool transform(const KvGeMatrix3d& matrix) override;
  // Kept as the ACIS modeller keeps it; face materials resolve in the drawing being drawn.
  KvResult setMaterialMap(const KvModelerMaterialMap* map) override;
  // The body drawn shaded into a collector and welded; eDegenerateGeometry when it cannot be
  // drawn. Parameters replace the module settings for the draw only, also when it fails.
  KvResult generateMesh(const KvModelerMeshParameters* parameters, KvArray<KvGePoint3d>& vertices,
                        KvArray<int32_t>& faces, KvGiFaceData*& faceData) override;
  // The renderer answers no per-marker query: false.
  bool rendererMarkerQuery(void* value1, void* value2, void* value3) override;
  // The B-rep view is taken afresh at the next draw, and a cache that was on is emptied.
  KvResult invalidateDrawCache() override;
  void enableRendererCache() override;
  void disableRendererCache(bool deleteData) override;
  bool isRendererCacheEnabled() const override;

  // The renderer with the document's B-rep view attached; null without renderer.
  KvBrepRendererImpl* syncRendererBrep();
  // Element 3 (the deviation) of the settings becomes the draw's deviation of kind 4 divided by
  // the drawing's facet resolution, unless that deviation is 0; the body's extents serve as the
  // point asked at when fromExtents is set.
  void applyFacetScale(KvGiCommonDraw& draw, KvModelerGeometryDrawSettings& settings,
                       bool fromExtents);
  KvBrepRendererImpl* renderer() const { return renderer_.get(); }

 private:
  // Keeps the class object alive while this object lives, past the module's unload.
  const KvSmartPtr<KvRxClass> ownClass_{staticClass()};
  std::unique_ptr<KvBrepRendererImpl> renderer_;
  std::unique_ptr<KvBrBrep> brep_;
  // The NURBS curves of the last successful exact silhouette pass.
  KvArray<KvGeNurbCurve3d> silhouetteCurves_;

  bool drawRendererSilhouettes(KvGiViewportDraw& draw);
  bool drawExactSilhouettes(KvGiViewportDraw& draw, const KvDbHostAppServices& host);
};

// The entity a detached document makes: a region (body kind 3), a surface (kind 4, unless the
// owner is itself a sheet on a sphere or torus), else a body. Null without a creator service or
// when the document reads as nothing. The owner lends its audit reporter and its first face.
KvDbEntityPtr kvmdEntityFromDocument(const KvModelerGeometryNRImpl& owner, ACIS::File& detached);
// The one-face body of a 2D solid's corners on the plane, each corner at z = 0: a triangle when
// the fourth corner is the third, two triangles meeting where an outline of first, second,
// fourth and third corner crosses itself, else the quadrilateral. Null without a creator that
// builds bodies; fewer than four corners raise eInvalidIndex.
KvModelerGeometryPtr kvmdBuildPlanarFaceBody(const KvGePlane& plane,
                                             const std::vector<KvGePoint3d>& corners);
// The curve entity of the geometry curve; null for null or a curve no entity holds.
KvDbEntityPtr kvmdCurveEntityFromGeCurve(const KvGeCurve3d* curve);

#endif  // KV_MODELER_GEOMETRY_NRIMPL_H
