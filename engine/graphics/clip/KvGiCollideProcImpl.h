// The collision-detection node: finds the drawables whose surfaces meet (or come closer than a
// clearance). It is driven in two drawing passes: in phase 0 the input drawables are drawn, in
// phase 1 those to check them against. Each drawable's triangles, as the simplifier makes them,
// are gathered per drawable path; detect hands them to a collision detector and tells the
// caller's reactor every colliding pair of paths. Nothing goes on to a destination. Wires
// (polylines) take no part.
#ifndef KV_GI_COLLIDE_PROC_IMPL_H
#define KV_GI_COLLIDE_PROC_IMPL_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGiCollisionDetector.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"
#include "KvGiPathNode.h"
#include "KvGiSubEntityTraits.h"

// The caller's options for a run.
struct KvGiCollisionSettings {
  static constexpr uint32_t kTouchingIsNotCollision = 0x1;
  static constexpr uint32_t kDropMarkers = 0x8;
  static constexpr uint32_t kDetectorTolerance = 0x10;
  static constexpr uint32_t kDistances = 0x20;
  static constexpr uint32_t kEveryPair = 0x40;
  static constexpr uint32_t kWithinInputs = 0x80;
  uint32_t flags = 0;
  // With kDetectorTolerance the detector's vector and point tolerances; a clearance above b
  // goes to the detector.
  double a = 0;
  double b = 0;
  double clearance = 0;
};

// Told of each colliding pair; a non-zero answer stops the detection.
class KvGiCollisionReactor {
 public:
  virtual ~KvGiCollisionReactor() = default;
  // With distances asked for: the penetration (negative) or the distance within the clearance.
  virtual int32_t collided(const KvGiPathNode* first, const KvGiPathNode* second,
                           double distance) {
    (void)distance;
    return collided(first, second);
  }
  virtual int32_t collided(const KvGiPathNode* first, const KvGiPathNode* second) = 0;
};

// The identity of a drawable path, root first.
class KvGiCollidePath {
 public:
  struct Level {
    KvGiObjectId id = nullptr;
    const KvGiDrawable* transient = nullptr;
    intptr_t marker = 0;
  };
  KvGiCollidePath();
  // From the leaf of a chain; markers stored as 0 when dropped.
  KvGiCollidePath(const KvGiPathNode* leaf, bool dropMarkers);
  // A copy names the same levels; its node chain is its own.
  KvGiCollidePath(const KvGiCollidePath& other);
  KvGiCollidePath& operator=(const KvGiCollidePath& other);
  ~KvGiCollidePath();
  bool operator<(const KvGiCollidePath& other) const;
  bool equalsChain(const KvGiPathNode* leaf, bool dropMarkers) const;
  // The path after a sub-entity's marker is cleared, or without its last level; false when
  // there is none.
  bool parent(KvGiCollidePath& out) const;
  bool empty() const { return levels_.empty(); }
  const std::vector<Level>& levels() const { return levels_; }
  // The leaf of a node chain of this path, built on first use and kept with the path.
  const KvGiPathNode* leafNode() const;

 private:
  class Node;
  std::vector<Level> levels_;
  mutable std::vector<std::unique_ptr<Node>> nodes_;
};

class KvGiCollideProcImpl : public KvGiConveyorNodeImpl<KvGiCollideProc>,
                            public KvGiGeometrySimplifier {
 public:
  // The simplifier's render mode in which shells and meshes are filled.
  static constexpr int32_t kSurfaceRenderMode = 2;

  KvGiCollideProcImpl();
  ~KvGiCollideProcImpl() override;

  void setReactor(KvGiCollisionReactor* reactor, const KvGiCollisionSettings* settings);
  void setDeviation(const KvGiDeviation* deviation) { setDeviationSource(deviation); }
  void setDeviation(const KvArray<double>& values) { setDeviationValues(values); }
  void setDrawContext(KvGiConveyorContext* context) override;
  void setExtentsOnly(bool on) { extentsOnly_ = on; }
  bool isExtentsOnly() const { return extentsOnly_; }
  void setAllAgainstAll(bool on) { allAgainstAll_ = on; }
  bool isAllAgainstAll() const { return allAgainstAll_; }
  void setPhase(int32_t phase);
  int32_t phase() const { return phase_; }
  const KvGeExtents3d& inputExtents() const { return inputExtents_; }
  void setInputPaths(const KvGiPathNode* const* paths, int32_t count);
  void setCheckPaths(const KvGiPathNode* const* paths, int32_t count);
  void setClearance(double distance);
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }
  void detect();
  void detectWithinInputs();
  // Whether the drawable being drawn takes part; keeps its entry current.
  bool beginGeometry();
  bool isDrawableRelevant() const;
  // How many drawables (entries) each group holds.
  size_t inputEntryCount() const { return input_.entries.size(); }
  size_t checkEntryCount() const { return check_.entries.size(); }

  // Surfaces of drawables that do not take part are not tessellated at all.
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t fromIndex,
                 uint32_t segments) override;
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override;
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                const KvGiVertexData* vertexData) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;
  void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d* extrusion) override;
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d* extrusion) override;
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d* extrusion) override;
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,
                   const KvGeVector3d* extrusion) override;
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                    const KvGeVector3d* extrusion) override;
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  void textProc2(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion, const KvGePoint3d* extents) override;
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t shapeNumber, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion) override;
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override;
  void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override;
  void pointCloudProc(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter) override;
  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;

 protected:
  KvGiConveyorGeometry& target() override { return *this; }
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override;
  void polylineOut(int32_t count, const KvGePoint3d* points) override;

 private:
  struct Entry {
    std::vector<KvGiTriangleForIntersectTest> triangles;
    KvGiCollidePath path;
    KvGeExtents3d extents;
    int64_t id = -1;
  };
  struct Group {
    std::vector<std::unique_ptr<Entry>> entries;
    std::map<KvGiCollidePath, size_t> index;
    void clear() {
      entries.clear();
      index.clear();
    }
  };
  bool dropMarkers() const {
    return settings_ && (settings_->flags & KvGiCollisionSettings::kDropMarkers);
  }
  static bool inSet(const std::set<KvGiCollidePath>& set, const KvGiCollidePath& path);
  void configure(KvGiCollisionDetector& detector) const;
  // Reports one pair; true when the reactor asks to stop.
  bool report(KvGiCollisionDetector& detector, int64_t id, const Entry& first,
              const Entry& second) const;
  // The filed entries whose boxes meet the probe's, made the detector's only candidates.
  static std::vector<Entry*> candidatesOf(KvGiCollisionDetector& detector,
                                          const std::vector<Entry*>& filed, const Entry& probe);
  // Reports the probe against each candidate in turn (the probe named first when probeFirst
  // holds, as the walk within the inputs names the later drawable first); true once the reactor
  // asks to stop.
  bool reportCandidates(KvGiCollisionDetector& detector, const std::vector<Entry*>& candidates,
                        const Entry& probe, bool probeFirst) const;
  // The detector and the gathered drawables are let go, ready for the next detection.
  void finishDetection(KvGiCollisionDetector& detector);

  std::set<KvGiCollidePath> inputPaths_;
  std::set<KvGiCollidePath> checkPaths_;
  KvGiCollisionReactor* reactor_ = nullptr;
  const KvGiCollisionSettings* settings_ = nullptr;
  bool extentsOnly_ = false;
  int32_t phase_ = 0;
  KvGeExtents3d inputExtents_;
  bool allAgainstAll_ = false;
  bool checkList_ = false;
  Group input_;
  Group check_;
  Entry* current_ = nullptr;
  double clearance_ = 0;
};

// Makes the node the class factory's answer for KvGiCollideProc (at the graphics module's start).
void kvgiInstallCollideProc();

#endif  // KV_GI_COLLIDE_PROC_IMPL_H
