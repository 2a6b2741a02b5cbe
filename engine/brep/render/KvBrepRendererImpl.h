// The B-rep renderer: draws one solid model's boundary representation through the graphics
// interface as shaded faces, wires, isolines or silhouette edges, or into an extents calculator.
// The modeller owns one renderer per modeller object, hands it the body, the tessellation
// settings and the drawing's facet resolution, and calls it from its draw, transform and mesh
// operations. The work is done by the drivers (wrRenderDrivers.h).
#ifndef KV_BREP_RENDERER_IMPL_H
#define KV_BREP_RENDERER_IMPL_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvBrepRenderCache.h"
#include "KvGePoint3d.h"
#include "wrDrawContext.h"

class KvBrBrep;
class KvBrFace;
class KvGeExtents3d;
class KvGeMatrix3d;
class KvGiCommonDraw;
class KvGiViewportDraw;
class wrRenderDrivers;

// Decides, face by face, which faces the shaded render leaves out.
class wrFaceFilter {
 public:
  virtual ~wrFaceFilter() = default;
  // True leaves the face out.
  virtual bool skipFace(const KvBrFace& face) = 0;
};

// The mesh the renderer hands on for one face. It is reset before each face, so the arrays are
// refilled in the storage the previous face left.
struct KvBrepMeshOutput {
  // Vertices in the body's model space.
  KvArray<KvGePoint3d> vertices;
  KvArray<const void*> objects;
  KvArray<double> extraValues;
  // Ten per triangle: its three indices into vertices, then seven -1.
  KvArray<int32_t> values;
  // Set when the face's loops had to be split or its triangulation failed.
  int32_t repaired = 0;

  static constexpr int32_t kTriangleRecordSize = 10;

  // Empties all four arrays, each keeping its buffer's capacity, and clears repaired.
  void reset();
};

class KvBrepRenderer {
 public:
  // Draw mode flags: the first set bit in this order wins.
  static constexpr uint32_t kShadedWithWires = 0x4;
  static constexpr uint32_t kShaded = 0x20;
  static constexpr uint32_t kShadedEdgeColors = 0x40;
  static constexpr uint32_t kIsolinesGiven = 0x10;
  static constexpr uint32_t kIsolines = 0x1;
  static constexpr uint32_t kFaceEdges = 0x8;
  static constexpr uint32_t kEdges = 0x2;
  // Counts a caller gives above this take the drawing's own.
  static constexpr uint32_t kMaxGivenIsolines = 2047;

  virtual ~KvBrepRenderer() = default;

  virtual void setBrep(const KvBrBrep* brep) = 0;
  virtual void enableCache() = 0;
  virtual void disableCache(bool dropCache) = 0;
  virtual bool isCacheEnabled() const = 0;
  virtual void setDrawContext(const wrDrawContext& context) = 0;
  // The settings in force, which callers may change in place.
  virtual wrDrawContext* drawContext() = 0;
  // isolineCounts: two counts or null.
  virtual bool draw(KvGiCommonDraw& draw, uint32_t flags, const uint32_t* isolineCounts) = 0;
  virtual bool drawSilhouettes(KvGiViewportDraw& draw) = 0;
  virtual void transformCache(const KvGeMatrix3d& matrix) = 0;
  virtual bool drawShaded(KvGiCommonDraw& draw, int32_t marker, const wrDrawContext& context) = 0;
  virtual bool extractFaceMesh(KvBrepMeshOutput& out, int32_t marker,
                               const wrDrawContext& context) = 0;
  virtual bool extents(KvGeExtents3d& box, uint32_t isolines) {
    (void)box;
    (void)isolines;
    return false;
  }
  // Stored as given: no reference is taken.
  virtual void setFaceFilter(wrFaceFilter* filter) = 0;
  virtual bool samplePoint(KvGePoint3d& point) {
    (void)point;
    return false;
  }
};

class KvBrepRendererImpl : public KvBrepRenderer {
 public:
  explicit KvBrepRendererImpl(wrRenderDrivers* drivers = nullptr);
  ~KvBrepRendererImpl() override;

  void setBrep(const KvBrBrep* brep) override { brep_ = brep; }
  const KvBrBrep* brep() const { return brep_; }
  void enableCache() override { cacheEnabled_ = true; }
  void disableCache(bool dropCache) override;
  bool isCacheEnabled() const override { return cacheEnabled_; }
  // The record is kept by value, so that the renderer never reads it after its owner freed it;
  // while the renderer's own settings are not view-dependent, each draw starts from it again.
  void setDrawContext(const wrDrawContext& context) override;
  wrDrawContext* drawContext() override { return &context_; }
  const wrDrawContext& context() const { return context_; }
  bool draw(KvGiCommonDraw& draw, uint32_t flags, const uint32_t* isolineCounts) override;
  // The silhouette edges of the cached shaded mesh for the viewport's view direction.
  bool drawSilhouettes(KvGiViewportDraw& draw) override;
  // Moves the view cache along with a body just transformed by the matrix.
  void transformCache(const KvGeMatrix3d& matrix) override;
  bool drawShaded(KvGiCommonDraw& draw, int32_t marker, const wrDrawContext& context) override;
  bool extractFaceMesh(KvBrepMeshOutput& out, int32_t marker,
                       const wrDrawContext& context) override;
  // The body drawn as that many isolines both ways, and its edges, into an extents calculator;
  // true.
  bool extents(KvGeExtents3d& box, uint32_t isolines) override;
  void setFaceFilter(wrFaceFilter* filter) override { faceFilter_ = filter; }
  wrFaceFilter* faceFilter() const { return faceFilter_; }
  // The first vertex, else the middle of the first face's bounded parameter envelope.
  bool samplePoint(KvGePoint3d& point) override;

  // 0.0 while unset; the modeller sets the drawing's facet resolution before it draws.
  void setFacetResolution(double resolution) { facetResolution_ = resolution; }
  double facetResolution() const { return facetResolution_; }
  // The deviation at which the body is tessellated, in model units. False, the deviation
  // unchanged, only when the facet resolution is set and there is no draw to ask.
  bool computeDeviation(const KvGiCommonDraw* draw, double& deviation);

  // The database in which face materials are resolved; not owned.
  void setMaterialSource(const void* source) { materialSource_ = source; }
  const void* materialSource() const { return materialSource_; }
  int32_t driverOption() const { return driverOption_; }

  // Null until a render with caching made them.
  wrRenderCache* viewCache() const { return viewCache_.get(); }
  wrRenderCache* meshCache() const { return meshCache_.get(); }

 private:
  // Starts a draw from the kept record unless the renderer's settings follow the view.
  void refreshContext();
  void renderShaded(KvGiCommonDraw* draw, std::unique_ptr<wrRenderCache>* slot,
                    const wrDrawContext& context, KvBrepRendererImpl* backPointer,
                    bool edgeColors);
  bool hasBody() const;

  wrRenderDrivers* drivers_;
  const KvBrBrep* brep_ = nullptr;
  bool cacheEnabled_ = false;
  wrDrawContext context_;
  bool hasExternalContext_ = false;
  wrDrawContext externalContext_;
  std::unique_ptr<wrRenderCache> viewCache_;
  std::unique_ptr<wrRenderCache> meshCache_;
  int32_t driverOption_ = 0;
  const void* materialSource_ = nullptr;
  wrFaceFilter* faceFilter_ = nullptr;
  double facetResolution_ = 0.0;
};

#endif  // KV_BREP_RENDERER_IMPL_H
