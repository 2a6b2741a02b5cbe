// The modeller interface of the database's solids: what a 3D solid, region or body asks of the
// solid-model data it holds. Implementations: the placeholder that only keeps the bytes
// (KvDummyModelerGeometry), the on-demand modeller over it, and the ACIS modeller of the
// "ModelerGeometry" module, reached through its creator service (KvModelerGeometryCreator).
// Each is a counted runtime object of a registered class. Operations that no implementation
// here provides answer eNotImplementedYet, false or 0.
#ifndef KV_MODELER_GEOMETRY_H
#define KV_MODELER_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

class AcisBrepBuilderVZ;
class KvAuditInfo;
class KvBrBrep;
class KvBrEntity;
class KvCmColor;
class KvDbDatabase;
class KvDbEntity;
class KvDbObject;
class KvDbObjectId;
struct KvDbRevolveOptions;
struct KvDbSectionGeometryContext;
struct KvDbSubentId;
struct KvDbFullSubentPath;
class KvDbSweepOptions;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeKnotSequence;
class KvGeMatrix3d;
class KvGePlane;
class KvGeSurface;
class KvGeVector3d;
class KvGiFaceData;
class KvGiCommonDraw;
class KvGiViewportDraw;
class KvStreamBuf;
namespace ACIS {
class ENTITY;
class File;
}
class KvModelerGeometry;

using KvDbEntityPtr = KvSmartPtr<KvDbEntity>;
using KvDbSubentityPath = KvDbFullSubentPath;
// Arrays of database values, spelled out because the values are only declared here: object ids
// are moved as bytes, paths are copied one by one.
using KvModelerObjectIdArray = KvArray<KvDbObjectId, KvMemoryAllocator>;
using KvModelerSubentPathArray = KvArray<KvDbFullSubentPath, KvObjectsAllocator>;
// Entities hold their modeller by reference: the on-demand modeller hands its entity's slot the
// real modeller it builds, while a caller may still be working through the on-demand object.
using KvModelerGeometryPtr = KvSmartPtr<KvModelerGeometry>;

// What the mesh of a body is made with: p1 is the deviation angle in degrees, count the limit
// of the renderer's elements; the others go to the renderer as they are.
struct KvModelerMeshParameters {
  double p0 = 0.0;
  double p1 = 0.0;
  double p2 = 0.0;
  double p3 = 0.0;
  uint16_t count = 0;
};

// A value of two 32-bit words, empty when both are 0.
struct KvModelerTwoWords {
  int32_t first = 0;
  int32_t second = 0;
  bool operator==(const KvModelerTwoWords&) const = default;
};

// The materials a drawing hands the modeller: the renderer's default entry (opaque here, not
// owned) and, by the handle a face of the data names, the handle of the drawing's material.
struct KvModelerMaterialMap {
  const void* defaultEntry = nullptr;
  std::map<uint64_t, uint64_t> entries;

  bool operator==(const KvModelerMaterialMap& other) const {
    return defaultEntry == other.defaultEntry && entries == other.entries;
  }
};

class KvModelerGeometry : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvModelerGeometry)

 public:
  // Format-and-version word: low 24 bits the ACIS version (0: the data's own), plus one format
  // bit.
  static constexpr int32_t kSatText = 0x1000000;
  static constexpr int32_t kSabBinary = 0x2000000;
  static constexpr int32_t kVersionMask = 0xFFFFFF;

  ~KvModelerGeometry() override = default;

  // Equality of modellers: identity unless an implementation compares what it holds.
  bool isEqualTo(const KvRxObject* other) const override { return this == other; }
  bool isEqualTo(const KvModelerGeometry* other) const {
    return isEqualTo(static_cast<const KvRxObject*>(other));
  }

  // The operations in their slot order. What this class answers is the answer of a modeller that
  // provides none of them: eNotImplementedYet for a result code, false for a query (true for the
  // two drawing operations, which then have nothing to draw), 0 or null, or nothing; no argument
  // is touched. The operations named unprovidedOperation... have that answer from every
  // implementation here; they keep their places for a modeller that provides them.

  // Reads SAT or SAB data; word (when given) receives the format and version read. Without
  // data (null) only the word of what is held is reported.
  virtual KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option);
  // Appends the data in the word's format and version: SAB for the binary bit, else text.
  virtual KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const;
  // Points the handle at the data's B-rep view (at nothing without data); false when no view
  // can be given.
  virtual bool attachBrep(KvBrBrep& brep) const;
  // Updates the solid-history records of the data from the ids, as the mode asks.
  virtual KvResult updateSolidHistory(std::vector<int32_t> ids, int32_t mode);
  // Gives a brep, face, edge or vertex handle its place in the body by the path.
  virtual KvResult attachBrepToSubentPath(KvBrEntity& entity, const KvDbSubentityPath& path) const;
  virtual KvResult unprovidedOperationA();
  // Turns the drawing's facet resolution into the renderer's deviation; false when nothing
  // draws here.
  virtual bool setDrawDeviation(double facetResolution);
  // Draws the body through the B-rep renderer with the renderer's draw flags; isolinePair is
  // null or two isoline counts. True when there is nothing to draw with.
  virtual bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t* isolinePair);
  // The view-dependent silhouettes of the body; true when nothing draws here.
  virtual bool drawSilhouettes(KvGiViewportDraw* draw);
  // Appends copies of the silhouette curves the last exact pass kept.
  virtual KvResult copySilhouetteCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const;
  virtual KvResult unprovidedOperationB();
  // Appends the entities the body splits into.
  virtual bool explodeToEntities(KvArray<KvDbEntityPtr>& entities) const;
  // The body's transformation; false when it has none.
  virtual bool getTransformation(KvGeMatrix3d& matrix) const;
  // Places the shape by the matrix; true when it was placed (false: nothing changed, no
  // modeller holds the data).
  virtual bool transform(const KvGeMatrix3d& matrix);
  // Primitives replace the data by a solid centred on the origin with z as its axis. Without a
  // modeller nothing changes.
  virtual void makeBox(double x, double y, double z);
  virtual void makeFrustum(double height, double xRadius, double yRadius, double topXRadius);
  virtual void makeSphere(double radius);
  virtual void makeTorus(double majorRadius, double minorRadius);
  virtual void makeWedge(double x, double y, double z);
  // Modelling operations: each builds a new body from entities and takes it in place of the
  // data.
  virtual KvResult extrude(const KvDbEntity* profile, double height, double taperAngle, bool solid);
  virtual KvResult revolve(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                           const KvGeVector3d& axisDirection, double revolveAngle, bool solid);
  // Colours, materials and mappers of the body's faces and edges. A subentity id is {1 face or
  // 2 edge, index from 1}. The removals change nothing without data and raise nothing; the
  // whole-body setters give faces and edges without a value of their own the value
  // (eInvalidInput without data).
  virtual void removeColors();
  // The material records of the faces the ids name (null: of every face); other ids are passed
  // over.
  virtual void removeMaterials(const std::vector<KvDbSubentId>* ids);
  virtual void removeMaterialMappers();
  // 1 when the data hold a material, 0 when they hold none, 2 without data.
  virtual int32_t hasMaterials() const;
  // Whether a face, or else an edge, carries a true colour.
  virtual bool hasTrueColors() const;
  // The common plane of a planar body.
  virtual KvResult getPlane(KvGePlane& plane) const;
  // Positive, or exactly -1; false for another value or without data (nothing changes then).
  virtual bool setUnitsScale(double scale);
  // The size of one model unit in millimetres (1.0 unless the data say otherwise); false, and
  // scale untouched, without data.
  virtual bool getUnitsScale(double& scale) const;
  // 0 none, 1 wire or empty, 2 solid, 3 region, 4 sheet.
  virtual int32_t getBodyKind() const;
  // Booleans by operation 0 unite, 1 intersect, 2 subtract; the kinds are those of
  // getBodyKind. booleanOper leaves the combined body in result (pieces, when given, receive
  // what splits off); booleanOperInPlace takes it in place of the data.
  virtual KvResult booleanOper(KvDbDatabase* database, int32_t operation, KvModelerGeometry* other,
                               int32_t kind, int32_t otherKind, KvModelerGeometryPtr& result,
                               KvArray<KvDbEntity*>* pieces);
  virtual KvResult booleanOperInPlace(KvDbDatabase* database, int32_t operation,
                                      KvModelerGeometry* other, int32_t kind, int32_t otherKind);
  // Whether two solids share volume; with createSolid, common receives a 3D solid of it.
  virtual KvResult checkInterference(KvDbDatabase* database, KvModelerGeometry* other,
                                     bool createSolid, bool& interferes, KvDbEntityPtr& common);
  virtual KvResult getRegionArea(double& area) const;
  virtual KvResult getTotalEdgeLength(double& length) const;
  virtual KvResult unprovidedOperationC(const void* input1, const void* input2, const void* input3,
                                        void* output1, void* output2, void* output3, void* output4,
                                        void* output5, void* output6, void* output7, void* output8,
                                        void* output9, void* output10);
  virtual KvResult clear();
  virtual KvResult sweepAlongPath(const KvDbEntity* profile, const KvDbEntity* path,
                                  double draftAngle, bool solid);
  // An edit with another entity; the caller keeps its reference to it.
  virtual KvResult unprovidedOperationD(const KvDbEntity* entity);
  virtual KvResult unprovidedOperationE(void* value1, void* value2, void* value3, void* value4,
                                        void* value5, void* value6, void* value7);
  virtual KvResult unprovidedOperationF(int32_t value1, KvRxObjectPtr& output, int32_t value2);
  virtual KvResult unprovidedOperationG(int32_t value1, int32_t value2, void* output);
  virtual KvResult unprovidedOperationH(int32_t value1, int32_t value2, void* output);
  virtual KvResult unprovidedOperationI();
  virtual KvResult unprovidedOperationJ(double value);
  virtual KvResult unprovidedOperationK(int32_t value);
  virtual KvResult extrudeAlongDirection(const KvDbEntity* profile, const KvGeVector3d& direction,
                                         const KvDbSweepOptions& options, bool solid);
  virtual KvResult unprovidedOperationL(void* value1, void* value2, void* value3, void* value4,
                                        void* value5);
  virtual KvResult unprovidedOperationM(void* value1, void* value2, void* value3);
  // eOutOfRange for a height or base radius not above 1e-6, sides outside 3..32 or a negative
  // top radius.
  virtual KvResult makePyramid(double height, int32_t sides, double radius, double topRadius);
  // options and unused are not read.
  virtual KvResult revolveFromStartAngle(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                         const KvGeVector3d& axisDirection, double revolveAngle,
                                         double startAngle, const KvDbRevolveOptions* options,
                                         bool solid, const void* unused);
  // reserved must be false.
  virtual KvResult sweepWithOptions(const KvDbEntity* profile, const KvDbEntity* path,
                                    const KvDbSweepOptions& options, bool solid, bool reserved);
  virtual KvResult unprovidedOperationN();
  virtual KvResult unprovidedOperationO();
  virtual KvResult unprovidedOperationP();
  // Whether the entity can be swept (profile) or sweep along (path); unused is not read.
  virtual KvResult checkSweepProfile(const KvDbEntity* entity, const void* unused) const;
  virtual KvResult checkSweepPath(const KvDbEntity* entity, const void* unused) const;
  virtual KvResult unprovidedOperationQ();
  // Replaces the data by a body made from a 3D solid, a 2D solid or a closed curve.
  virtual KvResult createFromEntity(const KvDbEntity* entity);
  virtual KvResult unprovidedOperationR(int32_t value);
  virtual KvResult unprovidedOperationS(double value1, void* value2, void* value3);
  virtual KvResult unprovidedOperationT(void* value1, void* value2, void* value3, void* value4,
                                        void* value5, void* value6);
  virtual KvResult unprovidedOperationU(void* value1, void* value2, void* value3, void* value4,
                                        void* value5);
  // A new entity made from one face, edge or vertex.
  virtual KvResult copySubentity(const KvDbSubentId& id, KvDbEntityPtr& entity) const;
  virtual KvResult unprovidedOperationV(void* value1, void* value2, void* value3, double value4);
  virtual KvResult unprovidedOperationW(int32_t value);
  virtual KvResult unprovidedOperationX(int32_t value1, double value2);
  virtual KvResult unprovidedOperationY(int32_t value1, double value2);
  virtual KvResult unprovidedOperationZ(void* value1, void* value2);
  // Selection markers are index * 4 + type; marker 4 and below name no subentity.
  virtual KvResult subentPathsAtMarker(int32_t type, int32_t marker, const void* ignored1,
                                       const void* ignored2, KvModelerSubentPathArray& paths,
                                       const KvModelerObjectIdArray& objectIds) const;
  virtual KvResult getMarkersAtSubentPath(const KvDbSubentityPath& path,
                                          KvArray<int32_t>& markers) const;
  // Answers the empty value of two zero words.
  virtual KvModelerTwoWords unprovidedOperationAA(int32_t value) const;
  virtual int32_t unprovidedOperationAB(int32_t value) const;
  // Appends one curve per edge (null for an edge without curve).
  virtual bool getEdgeCurves(KvArray<std::shared_ptr<KvGeCurve3d>>& curves) const;
  virtual KvResult unprovidedOperationAC();
  // The data's first body record; null without one.
  virtual const ACIS::ENTITY* firstBody() const;
  virtual KvResult setSubentityColor(const KvDbSubentId& id, const KvCmColor& color);
  virtual KvResult getSubentityColor(const KvDbSubentId& id, KvCmColor& color) const;
  virtual KvResult setSubentityMaterial(const KvDbSubentId& id, const KvDbObjectId& material);
  virtual KvResult getSubentityMaterial(const KvDbSubentId& id, uint64_t& handle) const;
  virtual KvResult setSubentityMaterialMapper(const KvDbSubentId& id, const KvGeMatrix3d& transform,
                                              uint8_t projection, uint8_t tiling,
                                              uint8_t autoTransform);
  virtual KvResult getSubentityMaterialMapper(const KvDbSubentId& id, KvGeMatrix3d& transform,
                                              uint8_t& projection, uint8_t& tiling,
                                              uint8_t& autoTransform) const;
  virtual KvResult unprovidedOperationAD(void* value1, void* value2, double value3, double value4);
  virtual KvResult unprovidedOperationAE(void* value1, void* value2, void* value3, void* value4);
  virtual KvResult unprovidedOperationAF(void* value1, void* value2);
  virtual KvResult unprovidedOperationAG(void* value1, void* value2, void* value3, void* value4);
  virtual KvResult unprovidedOperationAH(KvRxObjectPtr object, void* value1, void* value2,
                                         void* value3);
  virtual KvResult unprovidedOperationAI(void* value1, double value2, double value3);
  virtual KvResult unprovidedOperationAJ(void* value1, void* value2);
  // Makes every face of the data double-sided or single-sided.
  virtual KvResult setDoubleSided(bool doubleSided);
  virtual KvResult unprovidedOperationAK(int32_t value);
  // A one-face body as a NURBS surface; eInvalidInput unless the data hold exactly one face on a
  // spline surface.
  virtual KvResult getNurbSurfaceData(int32_t& degreeU, int32_t& degreeV, uint8_t& rational,
                                      int32_t& countU, int32_t& countV,
                                      KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                                      KvGeKnotSequence& knotsU, KvGeKnotSequence& knotsV) const;
  // Replaces the data by a one-face body on the surface.
  virtual KvResult setNurbSurfaceData(int32_t degreeU, int32_t degreeV, uint8_t rational,
                                      int32_t countU, int32_t countV,
                                      const KvArray<KvGePoint3d>& controlPoints,
                                      const KvArray<double>& weights,
                                      const KvGeKnotSequence& knotsU,
                                      const KvGeKnotSequence& knotsV);
  virtual KvResult numControlPointsInU(int32_t& count) const;
  virtual KvResult numControlPointsInV(int32_t& count) const;
  virtual KvResult numKnotsInU(int32_t& count) const;
  virtual KvResult numKnotsInV(int32_t& count) const;
  virtual KvResult getKnotsInU(KvGeKnotSequence& knots) const;
  virtual KvResult getKnotsInV(KvGeKnotSequence& knots) const;
  virtual KvResult degreeInU(int32_t& degree) const;
  virtual KvResult degreeInV(int32_t& degree) const;
  virtual KvResult isClosedInU(uint8_t& flag) const;
  virtual KvResult isClosedInV(uint8_t& flag) const;
  virtual KvResult isPeriodicInU(uint8_t& flag) const;
  virtual KvResult isPeriodicInV(uint8_t& flag) const;
  virtual KvResult periodInU(double& period) const;
  virtual KvResult periodInV(double& period) const;
  virtual KvResult unprovidedOperationAL(double value1, double value2, void* value3, void* value4,
                                         void* value5);
  virtual KvResult unprovidedOperationAM(double value1, double value2, void* value3, void* value4,
                                         void* value5, void* value6, void* value7, void* value8);
  virtual KvResult unprovidedOperationAN(double value1, double value2, void* value3, void* value4,
                                         void* value5);
  virtual KvResult unprovidedOperationAO(double value1, double value2, void* value3);
  // The answer of isClosedInU.
  virtual KvResult isClosedInUVariant(uint8_t& flag) const;
  virtual KvResult unprovidedOperationAP(void* value1, void* value2, void* value3);
  virtual KvResult unprovidedOperationAQ(void* value1, void* value2);
  virtual KvResult unprovidedOperationAR(double value1, double value2, void* value3);
  virtual KvResult unprovidedOperationAS(void* value1);
  virtual KvResult unprovidedOperationAT(void* value1);
  virtual KvResult unprovidedOperationAU(double value1, void* value2);
  virtual KvResult unprovidedOperationAV(double value1, void* value2);
  virtual KvResult unprovidedOperationAW(double value1, void* value2);
  virtual KvResult unprovidedOperationAX(double value1, void* value2, void* value3);
  virtual KvResult unprovidedOperationAY(double value1, void* value2, void* value3);
  virtual KvResult unprovidedOperationAZ(void* value1);
  virtual KvResult unprovidedOperationBA(void* value1);
  virtual KvResult unprovidedOperationBB(void* value1, void* value2, void* value3, void* value4,
                                         void* value5);
  virtual KvResult unprovidedOperationBC(double value1, double value2, void* value3, void* value4,
                                         void* value5);
  virtual KvResult unprovidedOperationBD(void* value1, void* value2, void* value3);
  virtual KvResult getControlPoints(int32_t& countU, int32_t& countV,
                                    KvArray<KvGePoint3d>& controlPoints) const;
  virtual KvResult unprovidedOperationBE(void* value1, void* value2, void* value3);
  virtual KvResult getControlPointAt(int32_t indexU, int32_t indexV, KvGePoint3d& point,
                                     double& weight, uint8_t& flag) const;
  virtual KvResult unprovidedOperationBF(void* value1, void* value2, void* value3, double value4);
  virtual KvResult setColor(const KvCmColor& color);
  virtual KvResult setMaterial(const KvDbObjectId& material);
  // Keeps a copy of the map (null empties it).
  virtual KvResult setMaterialMap(const KvModelerMaterialMap* map);
  virtual KvResult setMaterialMapper(const KvGeMatrix3d& transform, uint8_t projection,
                                     uint8_t tiling, uint8_t autoTransform);
  // Adds the body's share to the section geometry of one cut; produced is null or the cut's
  // produced flag.
  virtual KvResult fillSectionGeometry(KvDbSectionGeometryContext& context, KvDbEntity* entity,
                                       bool* produced);
  virtual KvResult unprovidedOperationBG(void* value1, void* value2, void* value3, void* value4,
                                         void* value5, void* value6, void* value7, void* value8);
  virtual KvResult unprovidedOperationBH(void* value1, void* value2, void* value3, void* value4,
                                         void* value5, void* value6, void* value7);
  virtual KvResult unprovidedOperationBI(void* value1, void* value2, void* value3);
  // The solid the entities enclose; unused is not read.
  virtual KvResult createSculptedSolid(const KvArray<KvDbEntity*>& entities, const void* unused);
  virtual KvResult unprovidedOperationBJ(void* value1, void* value2, double value3, void* value4,
                                         void* value5);
  virtual KvResult unprovidedOperationBK(void* value1, void* value2, void* value3, void* value4,
                                         double value5, void* value6, void* value7);
  virtual KvResult unprovidedOperationBL(void* value1, double value2, void* value3);
  // One triangle mesh of the body: unique vertices, the face list (a count, then that many
  // vertex indices, per face) and a new per-face record the caller owns. Null parameters take
  // the module's draw settings.
  virtual KvResult generateMesh(const KvModelerMeshParameters* parameters,
                                KvArray<KvGePoint3d>& vertices, KvArray<int32_t>& faces,
                                KvGiFaceData*& faceData);
  virtual KvResult unprovidedOperationBM(int32_t value);
  // Cuts the entities by the section line; the three lists are appended to, emptied is
  // emptied at the end. The data held here are not touched.
  virtual KvResult generateSectionGeometry(
      const KvArray<KvDbEntityPtr>& entities, const KvArray<KvGePoint3d>& sectionLine,
      const KvGeVector3d& verticalDirection, KvArray<KvDbEntityPtr>& background,
      KvArray<KvDbEntityPtr>& fill, KvArray<KvDbEntityPtr>& boundary,
      KvArray<KvDbEntityPtr>& emptied, int32_t kind, int32_t passOn) const;
  virtual KvResult unprovidedOperationBN(int32_t value);
  virtual KvResult rebuildWithHistoryOf(const KvModelerGeometry* other);
  // Appends the history id pair of a subentity, made when missing.
  virtual KvResult getSubentityHistoryIds(int32_t kind, int32_t ignored, int32_t type,
                                          int32_t index, KvArray<int32_t>& ids);
  // Builds a body from the six builder inputs through the creator's buildBody and gives it to a
  // 3D solid or surface. The inputs are, in order, a std::vector of const KvGeSurface*, one of
  // const KvGeCurve3d* (the edge curves), one of const KvGeCurve2d* (the parameter curves, may
  // be null), a KvModelerBuildOptions (null: the defaults), a std::vector of
  // KvModelerBuiltFace and one of KvModelerBuiltLoop.
  virtual KvResult assignBuiltBodyToEntity(const void* input1, const void* input2,
                                           const void* input3, const void* options,
                                           const void* input5, const void* input6,
                                           KvDbEntity* target);
  // The renderer's per-marker query; false when nothing draws here.
  virtual bool rendererMarkerQuery(void* value1, void* value2, void* value3);
  // Checks the data and reports into the audit; with fixing on, an owner whose data cannot be
  // repaired is erased.
  virtual KvResult auditAndFix(KvAuditInfo* audit, KvDbObject* owner);
  virtual void setReadFlag(int32_t flag);
  // Drops what was cached for drawing the data; every change that replaces the data, or removes
  // or sets attributes of faces, asks for it first.
  virtual KvResult invalidateDrawCache();

  // How many bytes of its data the last successful readAcis took: SAB data end at their last
  // record even without an end marker, and whatever follows them is not theirs. 0 when the
  // implementation cannot tell.
  virtual size_t bytesTakenByLastRead() const;
  // Takes the document on eOk (the held one is dropped); on any other code the caller keeps it.
  virtual KvResult setAcisDocument(ACIS::File* document);

  // The word of what is held (readAcis without data); -1 when nothing is held.
  int32_t heldWord() const;
  // The held data in their own form and version; empty when nothing is held.
  std::vector<uint8_t> heldBytes() const;
};

// What the modeller's operations on these data measure with: vectors equal to 1e-10, points to
// 1e-6.
inline constexpr KvGeTolerance kvModelerGeometryTolerance{1e-10, 1e-6};

inline constexpr const KvChar* kvModelerGeometryModuleName = u"ModelerGeometry";
// The service under which the module publishes the class of its creator.
inline constexpr const KvChar* kvModelerGeometryCreatorService = u"KvModelerGeometryCreator";
// The service under which the module publishes the class of its tools.
inline constexpr const KvChar* kvModelerToolsService = u"KvModelerTools";

// The input the creator's body builder takes: faces on surfaces, each with its loops, the loops'
// coedges along edges on curves. Every index refers into the arrays handed in beside them; the
// geometry stays the caller's.
struct KvModelerBuiltCoedge {
  int32_t edge = 0;             // into the edge curves
  bool reversed = false;        // runs against its edge's curve
  int32_t parameterCurve = -1;  // into the parameter curves; -1 for none
};
struct KvModelerBuiltLoop {
  std::vector<KvModelerBuiltCoedge> coedges;
};
struct KvModelerBuiltFace {
  int32_t surface = 0;         // into the surfaces
  bool reversed = false;       // the face's normal against its surface's
  std::vector<int32_t> loops;  // into the loops, each loop of one face only
};
struct KvModelerBuildOptions {
  // The builder checks the body and refuses one that is not sound.
  bool validation = true;
};

// The creator of the module "ModelerGeometry": builds one modeller per document of the data.
// Reached through the class that the module stores under the service name.
class KvModelerGeometryCreator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvModelerGeometryCreator)

 public:
  // What readAcisBodies does to the colours of the documents it reads: nothing, the colour pass,
  // or the colour pass with its flag set.
  enum ColourMode : int32_t { kNoColourPass = 0, kColourPass = 1, kColourPassFlagged = 2 };

  // Appends the modellers built from the data; the count appended. Damaged data build none; with
  // auditSetting, neither do data the consistency check finds fault with. An entity's read keeps
  // this form: one modeller per document, whatever number of bodies it holds.
  virtual int32_t createFromStream(std::vector<KvModelerGeometryPtr>& out, const uint8_t* data,
                                   size_t size, KvAuditInfo* audit, bool readOption,
                                   bool auditSetting, int32_t flags) = 0;
  // Appends one modeller per body of the documents the stream holds, from its position on (the
  // stream is left after the last document read). Without a stream: one modeller holding an
  // empty document and eInvalidInput. eCannotRestoreFromAcisFile with the array unchanged when
  // nothing reads; a document the consistency check rejects raises it as KvError.
  virtual KvResult readAcisBodies(std::vector<KvModelerGeometryPtr>& geometries,
                                  KvStreamBuf* stream, KvAuditInfo* audit, bool readerFlag,
                                  bool auditFlag, int32_t colourMode) {
    (void)geometries, (void)stream, (void)audit, (void)readerFlag, (void)auditFlag,
        (void)colourMode;
    return eNotImplementedYet;
  }
  // The solids, bodies, regions and surfaces among the entities as one document written to the
  // stream, carrying each entity's colour. The version is a format-and-version word: the binary
  // bit asks for SAB, anything else for SAT, and version 0 for the merged document's own.
  virtual KvResult writeEntitiesAcis(const KvArray<KvDbEntity*>& entities, KvStreamBuf* stream,
                                     int32_t version, bool documentFlag) {
    (void)entities, (void)stream, (void)version, (void)documentFlag;
    return eNotImplementedYet;
  }
  // The documents of the modellers as one document written to the stream.
  virtual KvResult writeGeometriesAcis(const std::vector<KvModelerGeometryPtr>& geometries,
                                       KvStreamBuf* stream, int32_t version, bool documentFlag) {
    (void)geometries, (void)stream, (void)version, (void)documentFlag;
    return eNotImplementedYet;
  }
  // Appends one planar region's modeller per closed loop of the curves; eNotImplementedYet (and
  // nothing appended) from a creator that builds no bodies from curves.
  virtual KvResult createRegionsFromCurves(const KvArray<KvDbEntity*>& curves,
                                           std::vector<KvModelerGeometryPtr>& out) {
    (void)curves;
    (void)out;
    return eNotImplementedYet;
  }
  // A new B-rep builder with the construction flag (1 builds a solid), which the caller then
  // owns; eNotImplementedYet (builder left null) from a creator that builds no bodies.
  virtual KvResult createBrepBuilder(AcisBrepBuilderVZ*& builder, int32_t constructionFlag) {
    (void)constructionFlag;
    builder = nullptr;
    return eNotImplementedYet;
  }
  // A new, empty modeller of the creator's kind; null when the creator makes none.
  virtual KvModelerGeometryPtr createGeometry() { return nullptr; }
  // One body built from the faces, loops and edges through a B-rep builder into built: a solid
  // (every edge between two faces) when solid is set, else an open sheet. eInvalidInput for a
  // missing array or an index outside its array, the builder's code when it refuses the input,
  // eGeneralModelingFailure when it makes no modeller; eNotImplementedYet from a creator that
  // builds no bodies. Built is left null on any failure.
  virtual KvResult buildBody(const std::vector<const KvGeSurface*>* surfaces,
                             const std::vector<const KvGeCurve3d*>* edgeCurves,
                             const std::vector<const KvGeCurve2d*>* parameterCurves,
                             const KvModelerBuildOptions* options,
                             const std::vector<KvModelerBuiltFace>* faces,
                             const std::vector<KvModelerBuiltLoop>* loops, bool solid,
                             KvModelerGeometryPtr& built) {
    (void)surfaces, (void)edgeCurves, (void)parameterCurves, (void)options, (void)faces,
        (void)loops, (void)solid;
    built = nullptr;
    return eNotImplementedYet;
  }
};

// The modeller's tools: told of the worker threads that may use the modeller, asked before a
// thread uses it, and given work to run beside the caller. Operations in their slot order; those
// that nothing here calls keep the interface's place for a modeller that provides them.
class KvModelerTools : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvModelerTools)

 public:
  // A task handed to runTask: the function runs on the record.
  using TaskFunction = void (*)(void* record);

  virtual int32_t unprovidedOperationA() = 0;
  // The worker threads announced and withdrawn; ids holds count thread ids.
  virtual void threadsStarted(uint32_t count, const uint32_t* threadIds) = 0;
  virtual void threadsStopped(uint32_t count, const uint32_t* threadIds) = 0;
  // The calling worker thread takes up its work and gives it up again; true when the modeller
  // took note.
  virtual bool threadRunBegins() = 0;
  virtual bool threadRunEnds() = 0;
  virtual bool unprovidedOperationB() = 0;
  // Runs function(record) the modeller's way; eNotImplementedYet when nothing was run.
  virtual KvResult runTask(TaskFunction function, void* record) = 0;
  virtual void unprovidedOperationC() = 0;
  virtual KvResult unprovidedOperationD() = 0;
  // Whether the modeller is ready on the calling thread.
  virtual bool isInitializedForThread() = 0;
  // Prepares the modeller for the calling thread; true when it is ready.
  virtual bool initializeForThread() = 0;
  virtual int32_t unprovidedOperationE() = 0;
  virtual KvResult unprovidedOperationF() = 0;
  virtual KvResult unprovidedOperationG() = 0;
  virtual KvResult unprovidedOperationH() = 0;
  virtual KvResult unprovidedOperationI() = 0;
  virtual KvResult unprovidedOperationJ() = 0;
  virtual KvResult unprovidedOperationK() = 0;
  virtual KvResult unprovidedOperationL() = 0;
};

#endif  // KV_MODELER_GEOMETRY_H
