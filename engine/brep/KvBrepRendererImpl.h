// The B-rep renderer: draws a body through the graphics interface, with an optional filter of
// the faces to leave out, a cache of what it drew, and the deviation its tessellation follows.
#ifndef KV_BREP_RENDERER_IMPL_H
#define KV_BREP_RENDERER_IMPL_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvBrepRenderCache.h"
#include "KvGePoint3d.h"

class KvBrFace;
class KvGeExtents3d;
class KvGeMatrix3d;
class KvGiCommonDraw;

// Decides, face by face, what the renderer's passes skip.
class KvBrepFaceFilter {
 public:
  virtual ~KvBrepFaceFilter() = default;
  // True to leave the face out.
  virtual bool skips(const KvBrFace* face) = 0;
};

// What the renderer needs of the body it draws.
class KvBrepRenderBody {
 public:
  virtual ~KvBrepRenderBody() = default;
  virtual bool isEmpty() const = 0;
  // The first vertex's point, else the middle of the first face's parameter box.
  virtual KvGePoint3d representativePoint() const = 0;
  // Widens the box by the body drawn as wires with that isoline count.
  virtual void addWireExtents(KvGeExtents3d& box, uint32_t isolines) const = 0;
};

// The mesh the renderer hands on for one face. The renderer resets it before each face, so the
// arrays are refilled in the storage the previous face left.
struct KvBrepMeshOutput {
  KvArray<KvGePoint3d> vertices;
  KvArray<const void*> objects;
  KvArray<double> extraValues;
  KvArray<int32_t> values;

  // Empties all four arrays; each keeps its buffer's capacity.
  void reset();
};

class KvBrepRenderer {
 public:
  // The settings a caller hands the renderer for its drawing.
  struct DrawContext {
    // Positive, a distance; negative, that fraction of the body's diagonal; zero, 2.5 % of it.
    double surfaceDeviation = 0.0;
  };

  virtual ~KvBrepRenderer() = default;

  // Stored as given: the renderer holds no reference and releases nothing it held before.
  void setFaceFilter(KvBrepFaceFilter* filter) { faceFilter_ = filter; }
  KvBrepFaceFilter* faceFilter() const { return faceFilter_; }

  // Moves the drawings of the draw cache along with a body just transformed by the matrix;
  // nothing to do before anything was drawn with caching.
  void transformCache(const KvGeMatrix3d& matrix);

  DrawContext& drawContext() { return drawContext_; }
  const DrawContext& drawContext() const { return drawContext_; }

  // Not owned; null while the renderer has no body.
  void setBody(const KvBrepRenderBody* body) { body_ = body; }
  const KvBrepRenderBody* body() const { return body_; }

  // Adds the body drawn as wires to the box; the box stays as it was without a body.
  void extents(KvGeExtents3d& box, uint32_t isolines) const;
  // False, the point untouched, without a body or with an empty one.
  bool representativePoint(KvGePoint3d& point) const;

  // Null until a drawing with caching enabled made it.
  wrRenderCache* drawCache() const { return drawCache_.get(); }
  // The cache that drawing with caching enabled fills, made on first use.
  wrRenderCache& useDrawCache();

 protected:
  KvBrepFaceFilter* faceFilter_ = nullptr;
  std::unique_ptr<wrRenderCache> drawCache_;
  DrawContext drawContext_;
  const KvBrepRenderBody* body_ = nullptr;
};

class KvBrepRendererImpl : public KvBrepRenderer {
 public:
  // 0.0 while unset; the modeler sets it to the drawing's facet resolution before it draws.
  double facetResolution = 0.0;

  // The deviation at which the body is tessellated, in model units. False, the deviation
  // unchanged, only when the facet resolution is set and there is no draw to ask.
  bool surfaceDeviation(const KvGiCommonDraw* draw, double& deviation) const;
};

#endif  // KV_BREP_RENDERER_IMPL_H
