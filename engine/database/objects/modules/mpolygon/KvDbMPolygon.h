// The MPolygon ("AcDbMPolygon", DXF "MPOLYGON", a numbered class from Release 2000 on): a planar
// area of closed polyline loops (straight and arc segments) with a fill. The fill, the plane and
// the filled loops live in an inner hatch that belongs to no container; the MPolygon adds the
// crossing loops (drawn, never filled: they cross other loops or break the alternation of
// directions), a cache of boundary polylines for drawing, and its own file layout.
//
// Loops are addressed by one combined index: the hatch loops first (0 .. h-1), then the crossing
// loops (h .. h+c-1). Loop vertices are 2D coordinates in the MPolygon's plane relative to the
// offset vector; a bulge list is empty (all straight) or holds one bulge per vertex, bulge i for
// the segment from vertex i to vertex i+1, the last one closing the loop.
#ifndef KV_DB_MPOLYGON_H
#define KV_DB_MPOLYGON_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbEntity.h"
#include "KvDbHatch.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvRxClass.h"

class KvDb2dPolyline;
class KvDbCircle;
class KvDbCurve;
class KvDbPolyline;

enum MPolygonLoopDirection : int32_t {
  kMPolygonCounterClockwise = 0,
  kMPolygonClockwise = 1,
  kMPolygonUnoriented = 2,
};

// A node of the loop tree: the root has index -1; children come in ascending loop index.
struct MPolygonLoopTreeNode {
  MPolygonLoopTreeNode* parent = nullptr;
  std::vector<MPolygonLoopTreeNode*> children;
  int32_t loopIndex = -1;
};

class KvDbMPolygon : public KvDbEntity {
 public:
  static KvRxClass* staticClass();
  // Registering twice raises eExtendedError, removing an absent class eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbMPolygon> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbMPolygon>::fromObject(object);
  }
  static KvSmartPtr<KvDbMPolygon> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbMPolygon>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbMPolygon> createInstance();

  KvDbMPolygon();
  ~KvDbMPolygon() override;

  // The inner hatch (never null). The writable one needs write access on the MPolygon.
  KvDbHatchPtr readableHatch() const;
  KvDbHatchPtr writableHatch();

  double fetchElevation() const;
  void putElevation(double elevation);
  KvGeVector3d fetchNormal() const;
  // Stored as a unit vector; a zero vector raises eInvalidInput.
  void putNormal(const KvGeVector3d& normal);
  int32_t fetchPatternType() const;
  KvString fetchPatternName() const;
  KvResult putPattern(int32_t patternType, const KvString& name);
  double fetchPatternAngle() const;
  // Solid fills refuse the pattern setters as the hatch does (eNotApplicable, eInvalidInput for
  // the spacing and the double flag).
  void putPatternAngle(double angle);
  double fetchPatternScale() const;
  void putPatternScale(double scale);
  double fetchPatternSpacing() const;
  void putPatternSpacing(double spacing);
  bool fetchPatternDouble() const;
  void putPatternDouble(bool isDouble);
  // 0 for a solid fill.
  int32_t patternLineCount() const;
  // One line of the fill's pattern definition (built first when there is none): KvError
  // eNotApplicable for a solid fill, eInvalidIndex out of range.
  void fetchPatternLine(int32_t index, double& angle, double& baseX, double& baseY,
                        double& offsetX, double& offsetY, KvArray<double>& dashes) const;
  // Cuts the fill's pattern pieces anew, with the host's limit when limited; the hatch's result
  // (eHatchTooDense when the pattern was given up).
  KvResult computeFillStrokes(bool limited);
  KvCmColor fetchFillColor() const;
  void putFillColor(const KvCmColor& color);
  KvGeVector2d fetchOffsetVector() const;

  // --- loops ---
  int32_t loopCount() const;
  // The vertices with the offset vector added; a loop that does not repeat its first vertex at
  // the end gets it repeated (and its first bulge with it). eInvalidInput out of range.
  KvResult fetchLoop(int32_t index, KvArray<KvGePoint2d>& vertices, KvArray<double>& bulges) const;
  // With refuseCrossing a loop that crosses itself or any loop is refused (eAmbiguousInput);
  // touching at end points is no crossing. New loops go last in the combined order.
  KvResult appendLoop(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                      bool refuseCrossing = true, double tolerance = 1e-6);
  // eInvalidIndex unless 0 <= index <= loopCount.
  KvResult insertLoop(int32_t index, const KvArray<KvGePoint2d>& vertices,
                      const KvArray<double>& bulges, bool refuseCrossing = true,
                      double tolerance = 1e-6);
  // eInvalidIndex unless 0 <= index < loopCount; the loop replaced is left out of the test.
  KvResult replaceLoop(int32_t index, const KvArray<KvGePoint2d>& vertices,
                       const KvArray<double>& bulges, bool refuseCrossing = true,
                       double tolerance = 1e-6);
  // All or nothing: on a refusal every loop is back at its index and the refused index listed.
  KvResult replaceLoops(const KvArray<int32_t>& indices,
                        const std::vector<KvArray<KvGePoint2d>>& vertexLists,
                        const std::vector<KvArray<double>>& bulgeLists, KvArray<int32_t>& refused,
                        bool refuseCrossing = true, double tolerance = 1e-6);
  KvResult removeLoop(int32_t index);
  // Loops of an MPolygon without loops, all or nothing: eAmbiguousInput when it has loops or
  // (with refuseCrossing) a loop crosses; eInvalidInput for empty or mismatched lists.
  KvResult createLoops(const std::vector<KvArray<KvGePoint2d>>& vertexLists,
                       const std::vector<KvArray<double>>& bulgeLists, KvArray<int32_t>& refused,
                       bool refuseCrossing = true, double tolerance = 1e-6);
  KvResult fetchLoopDirection(int32_t index, MPolygonLoopDirection& direction) const;
  // Directions other than 0, 1 and 2 are eInvalidInput.
  KvResult putLoopDirection(int32_t index, MPolygonLoopDirection direction);
  // With useHatch the hatch's own area, holes found by nesting whatever their direction;
  // otherwise counter-clockwise loops add and clockwise ones subtract, unoriented ones count not.
  KvResult computeArea(double& area, bool useHatch = false) const;
  double computePerimeter() const;
  bool allLoopsFilled() const;

  // --- nesting and point queries ---
  // The caller owns the tree and frees it with deleteLoopTree. eInvalidInput for a null root
  // pointer or a tree without a top-level loop.
  KvResult buildLoopTree(MPolygonLoopTreeNode*& root) const;
  static void deleteLoopTree(MPolygonLoopTreeNode* root);
  // -1 top level, -2 index out of range.
  int32_t fetchParentLoop(int32_t index) const;
  // Appends the descendants in pre-order. eInvalidInput out of range.
  KvResult fetchNestedLoops(int32_t index, KvArray<int32_t>& nested) const;
  // Directions alternate with depth (top level counter-clockwise); hatch loops that cross
  // others move to the crossing loops and crossing loops that no longer cross move back.
  KvResult orientLoops();
  // Hatch loops whose direction breaks the alternation become crossing loops.
  KvResult separateMisorientedLoops();
  // World point; tolerance for equal points.
  bool isPointOnLoop(const KvGePoint3d& point, int32_t index, double tolerance) const;
  // The loops the point lies on; else the innermost loop that contains it. Returns the count.
  int32_t loopsAtPoint(const KvGePoint3d& point, KvArray<int32_t>& indices,
                       double tolerance) const;
  // Point in loop coordinates; the nearest loop within the pick box, else -1.
  int32_t loopNearPoint(const KvGePoint3d& point) const;

  // --- loops from entities ---
  // The polyline's 2D vertices in order (position and bulge), taken into the MPolygon's plane
  // from the polyline's normal and elevation; then as appendLoop.
  KvResult appendLoopFrom2dPolyline(const KvDb2dPolyline* polyline, bool refuseCrossing = true,
                                    double tolerance = 1e-6);
  KvResult appendLoopFromPolyline(const KvDbPolyline* polyline, bool refuseCrossing = true,
                                  double tolerance = 1e-6);
  // The circle's own normal must be parallel to the MPolygon's (eInvalidInput otherwise); a
  // circle turned over runs clockwise in the plane.
  KvResult appendLoopFromCircle(const KvDbCircle* circle, bool refuseCrossing = true,
                                double tolerance = 1e-6);
  // All loops of an MPolygon without loops from closed lightweight polylines, circles, round
  // ellipses and closed splines; refused positions are listed and nothing is stored then (eInvalidInput,
  // eAmbiguousInput with refuseCrossing). eAmbiguousInput when the MPolygon has loops.
  KvResult createLoopsFromEntities(const KvArray<KvDbObjectId>& ids, KvArray<int32_t>& refused,
                                   bool refuseCrossing = true, double tolerance = 1e-6);

  // --- drawing, explode, transformation ---
  // The fill through the inner hatch and the boundaries, as POLYDISPLAY says: 0 both, 1 the
  // fill only, 2 the boundaries only.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // One closed lightweight polyline per loop in combined order; the fill is not exploded.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // The line or arc of the edge with the selection marker (the running segment number from 1
  // over all loops); null for anything else.
  KvSmartPtr<KvDbEntity> entityForSubentity(int32_t kind, intptr_t marker) const;

  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;

  // DWG: from Release 2004 the gradient fields first; the crossing loops last, with their extra
  // flag. DXF: the "AcDbMPolygon" groups; a loop's groups out of order give eBadDxfSequence.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbMPolygonPtr = KvSmartPtr<KvDbMPolygon>;

#endif  // KV_DB_MPOLYGON_H
