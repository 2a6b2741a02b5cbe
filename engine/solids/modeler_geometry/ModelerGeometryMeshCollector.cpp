#include "ModelerGeometryMeshCollector.h"

#include <map>
#include <new>
#include <optional>

#include "KvDbDatabase.h"
#include "KvDbMaterial.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxObject.h"

namespace ModelerGeometryUtilsVZ {

namespace {

constexpr KvCmEntityColor kNoColor{uint32_t(KvCmEntityColor::kNone) << 24};
constexpr double kWeldTolerance = 1e-10;

// Breaks one shell's faces, holes among them, into triangles: the simplifier fills each face in a
// shaded mode and hands on triangles by index into the shell's own vertices.
class MeshSimplifier : public KvGiGeometrySimplifier {
 public:
  explicit MeshSimplifier(size_t reserve) {
    vectorizer_.bindContext(&context_);
    attachDrawContext(&vectorizer_);
    setDeviationSource(&vectorizer_);
    setRenderMode(3);
    triangles.reserve(int32_t(reserve));
  }
  ~MeshSimplifier() override { attachDrawContext(nullptr); }
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d*) override {
    triangles.pushBack(3);
    for (int i = 0; i < 3; ++i)
      triangles.pushBack(indices[i]);
  }
  KvArray<int32_t> triangles;

 private:
  KvStaticRxObject<KvGiDummyContext<KvGiContext>> context_;
  KvGiBaseVectorizer vectorizer_;
};

// Points ordered by x, then y, then z, exactly.
struct PointOrder {
  bool operator()(const KvGePoint3d& a, const KvGePoint3d& b) const {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  }
};

}  // namespace

struct MeshCollector_Dummy::Parts {
  class Traits : public KvStaticRxObject<KvGiSubEntityTraits> {
   public:
    void assignColorIndex(int16_t) override {}
    void assignTrueColor(const KvCmEntityColor& c) override { color = c; }
    void assignLayer(KvGiObjectId) override {}
    void assignLineType(KvGiObjectId) override {}
    void assignSelectionMarker(intptr_t) override {}
    void assignFillType(int32_t) override {}
    void assignLineWeight(int32_t) override {}
    void assignLineTypeScale(double) override {}
    void assignThickness(double) override {}
    void assignPlotStyle(int32_t, KvGiObjectId) override {}
    void assignMaterial(KvGiObjectId m) override { material = m; }
    // The mapper is the caller's; it is read while the shells it applies to go out.
    void assignMapper(const KvGiMapper* m) override { mapper = m; }
    void assignDrawFlags(uint32_t) override {}
    void assignFill(KvGiFill*) override {}
    int16_t getColorIndex() const override { return 0; }
    KvCmEntityColor getTrueColor() const override { return color; }
    KvGiObjectId getLayer() const override { return nullptr; }
    KvGiObjectId getLineType() const override { return nullptr; }
    int32_t getFillType() const override { return 0; }
    int32_t getLineWeight() const override { return 0; }
    double getLineTypeScale() const override { return 1.0; }
    double getThickness() const override { return 0.0; }
    int32_t getPlotStyleType() const override { return 0; }
    KvGiObjectId getPlotStyleId() const override { return nullptr; }
    KvGiObjectId getMaterial() const override { return material; }
    const KvGiMapper* getMapper() const override { return mapper; }
    uint32_t getDrawFlags() const override { return 0; }
    KvGiFill* getFill() const override { return nullptr; }

    KvCmEntityColor color = kNoColor;
    KvGiObjectId material = nullptr;
    const KvGiMapper* mapper = nullptr;
  };

  class Geometry : public KvStaticRxObject<KvGiWorldGeometry> {
   public:
    explicit Geometry(MeshCollector_Dummy& owner) : owner_(owner) {}
    KvGeMatrix3d modelToWorldMatrix() const override { return transform; }
    KvGeMatrix3d worldToModelMatrix() const override { return transform.inverted(); }
    void pushTransformMatrix(const KvGeMatrix3d& m) override { transform = m; }
    void pushTransformNormal(const KvGeVector3d&) override {}
    void popTransform() override {}
    void emitCircleThroughPoints(const KvGePoint3d&, const KvGePoint3d&,
                                 const KvGePoint3d&) override {}
    void emitCircle(const KvGePoint3d&, double, const KvGeVector3d&) override {}
    void emitArcThroughPoints(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                              int32_t) override {}
    void emitArc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
                 int32_t) override {}
    void emitPolyline(int32_t, const KvGePoint3d*, const KvGeVector3d*, intptr_t) override {}
    void emitPolygon(int32_t, const KvGePoint3d*) override {}
    void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
    void emitMesh(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                  const KvGiVertexData*) override {}
    void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                   const int32_t* faceList, const KvGiEdgeData*, const KvGiFaceData*,
                   const KvGiVertexData*) override {
      owner_.collectShell(vertexCount, vertices, faceListSize, faceList);
    }
    void emitText(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                  int32_t, bool, const KvGiTextStyle*) override {}
    void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double,
                        double, double, const KvChar*) override {}
    void emitXline(const KvGePoint3d&, const KvGePoint3d&) override {}
    void emitRay(const KvGePoint3d&, const KvGePoint3d&) override {}
    void emitNurbs(const KvGeNurbCurve3d&) override {}
    void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {}
    bool drawNested(const KvGiDrawable*) override { return false; }
    void pushClipRegion(KvGiClipBoundary*) override {}
    void popClipRegion() override {}
    void emitWorldLine(const KvGePoint3d[2]) override {}
    void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                   const KvGeVector3d&, int32_t) override {}
    void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override {}
    void declareExtents(const KvGePoint3d[2]) override {}

    KvGeMatrix3d transform;

   private:
    MeshCollector_Dummy& owner_;
  };

  // Resolves material handles the renderer meets in face data.
  class Context : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
   public:
    KvGiObjectId materialIdByHandle(const KvDbDatabase* database, uint64_t handle) const override {
      return MeshCollector_Dummy::materialIdFromHandle(database, handle).stub();
    }
  };

  class Draw : public KvStaticRxObject<KvGiWorldDraw> {
   public:
    Draw(Traits& traits, Geometry& geometry, Context& context)
        : traits_(traits), geometry_(geometry), context_(context) {}
    int32_t regenKind() const override { return 0; }
    bool regenAborted() const override { return false; }
    KvGiSubEntityTraits& traits() const override { return traits_; }
    KvGiGeometry& anyGeometry() const override { return geometry_; }
    bool whileDragging() const override { return false; }
    double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
    uint32_t isolineCount() const override { return 4; }
    KvGiContext* drawContext() const override { return &context_; }
    const KvGiPathNode* currentPath() const override { return nullptr; }
    bool displaySilhouettes() const override { return false; }
    KvGiWorldGeometry& worldGeometry() const override { return geometry_; }

   private:
    Traits& traits_;
    Geometry& geometry_;
    Context& context_;
  };

  explicit Parts(MeshCollector_Dummy& owner) : geometry(owner), draw(traits, geometry, context) {}

  Traits traits;
  Geometry geometry;
  Context context;
  Draw draw;
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvArray<KvCmEntityColor> colors;
  KvArray<KvDbObjectId> materials;
  KvArray<KvGiMaterialMapping> mappings;
  bool colorsPresent = false;
  bool materialsPresent = false;
  bool mappingsPresent = false;
  uint32_t options = 0;
};

MeshCollector_Dummy::MeshCollector_Dummy(uint32_t options) : parts_(new Parts(*this)) {
  parts_->options = options;
}

MeshCollector_Dummy::~MeshCollector_Dummy() = default;

KvGiWorldDraw& MeshCollector_Dummy::worldDraw() { return parts_->draw; }

const KvArray<KvGePoint3d>& MeshCollector_Dummy::collectedVertices() const {
  return parts_->vertices;
}

const KvArray<int32_t>& MeshCollector_Dummy::collectedFaces() const { return parts_->faces; }

size_t MeshCollector_Dummy::collectedFaceCount() const { return size_t(parts_->colors.length()); }

void MeshCollector_Dummy::collectShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                       int32_t faceListSize, const int32_t* faceList) {
  Parts& p = *parts_;
  if (vertexCount <= 0 || !vertices) {
    p.traits.color = kNoColor;
    return;
  }
  if (faceListSize < 0 || !faceList) faceListSize = 0;
  std::optional<MeshSimplifier> simplifier;
  if (!(p.options & kPassFacesThrough) && faceListSize > 0) {
    simplifier.emplace(size_t(faceListSize));
    simplifier->shellProc(vertexCount, vertices, faceListSize, faceList, nullptr, nullptr, nullptr);
    faceList = simplifier->triangles.data();
    faceListSize = simplifier->triangles.length();
  }
  const int32_t n = p.vertices.length();
  p.vertices.reserve(n + vertexCount);
  for (int32_t i = 0; i < vertexCount; ++i)
    p.vertices.pushBack(vertices[i]);
  // Every face takes its place in the list only whole and with indices of this shell.
  int32_t at = 0;
  while (at < faceListSize) {
    const int32_t count = faceList[at];
    if (count <= 0 || count > faceListSize - at - 1) break;
    bool inside = true;
    for (int32_t k = 1; k <= count; ++k)
      if (faceList[at + k] < 0 || faceList[at + k] >= vertexCount) inside = false;
    if (!inside) break;
    p.faces.pushBack(count);
    for (int32_t k = 1; k <= count; ++k)
      p.faces.pushBack(faceList[at + k] + n);
    at += count + 1;
    p.colors.pushBack(p.traits.color);
    if (p.traits.color != kNoColor) p.colorsPresent = true;
    p.materials.pushBack(KvDbObjectId(p.traits.material));
    if (p.traits.material) p.materialsPresent = true;
    if (p.traits.mapper) {
      p.mappings.pushBack(*p.traits.mapper);
      p.mappingsPresent = true;
    } else {
      p.mappings.pushBack(KvGiMaterialMapping());
    }
  }
  p.traits.color = kNoColor;
}

KvDbObjectId MeshCollector_Dummy::materialIdFromHandle(const KvDbDatabase* database,
                                                       uint64_t handle) {
  if (handle == 0 || !database) return KvDbObjectId();
  const KvDbObjectId id =
      const_cast<KvDbDatabase*>(database)->getObjectIdByHandle(KvDbHandle(handle));
  if (id.isNull()) return KvDbObjectId();
  const KvSmartPtr<KvDbObject> object = id.open(KvDb::openForReading);
  if (!object || !dynamic_cast<KvDbMaterial*>(object.get())) return KvDbObjectId();
  return id;
}

void MeshCollector_Dummy::buildMesh(KvArray<KvGePoint3d>& vertices, KvArray<int32_t>& faces,
                                    KvGiFaceData*& faceData) const {
  const Parts& p = *parts_;
  std::map<KvGePoint3d, int32_t, PointOrder> welded;
  KvArray<int32_t> indexOf;
  indexOf.reserve(p.vertices.length());
  for (const KvGePoint3d& v : p.vertices) {
    auto it = welded.lower_bound(
        KvGePoint3d(v.x - kWeldTolerance, v.y - kWeldTolerance, v.z - kWeldTolerance));
    int32_t found = -1;
    for (; it != welded.end() && it->first.x <= v.x + kWeldTolerance; ++it) {
      if (it->first.isEqualTo(v)) {
        found = it->second;
        break;
      }
    }
    if (found < 0) {
      found = int32_t(welded.size());
      welded.emplace(v, found);
    }
    indexOf.pushBack(found);
  }
  vertices.resize(int32_t(welded.size()));
  for (const auto& [point, index] : welded) {
    KvGePoint3d moved = point;
    moved.applyMatrix(p.geometry.transform);
    vertices.writableAt(index) = moved;
  }
  faces.resize(p.faces.length());
  int32_t* out = faces.beginWritable();
  int32_t at = 0;
  while (at < p.faces.length()) {
    const int32_t count = p.faces[at];
    out[at] = count;
    for (int32_t k = 1; k <= count; ++k)
      out[at + k] = indexOf[p.faces[at + k]];
    at += count + 1;
  }
  if (!faceData) faceData = buildFaceData();
}

KvGiFaceData* MeshCollector_Dummy::buildFaceData() const {
  const Parts& p = *parts_;
  if (!p.colorsPresent && !p.materialsPresent && !p.mappingsPresent) return nullptr;
  auto* data = new KvGiFaceData();
  const int32_t faceCount = p.colors.length();
  if (p.colorsPresent) {
    auto* colors = new KvCmEntityColor[faceCount];
    for (int32_t i = 0; i < faceCount; ++i)
      colors[i] = p.colors[i];
    data->trueColors = colors;
  }
  if (p.materialsPresent) {
    auto* materials = new KvGiObjectId[faceCount];
    for (int32_t i = 0; i < faceCount; ++i)
      materials[i] = p.materials[i].stub();
    data->materials = materials;
  }
  if (p.mappingsPresent) {
    auto* mappers = new KvGiMapper[faceCount];
    for (int32_t i = 0; i < faceCount; ++i)
      mappers[i] = p.mappings[i];
    data->mappers = mappers;
  }
  return data;
}

void releaseFaceData(KvGiFaceData* faceData) {
  if (!faceData) return;
  delete[] faceData->trueColors;
  delete[] faceData->materials;
  delete[] faceData->mappers;
  delete faceData;
}

}  // namespace ModelerGeometryUtilsVZ

struct KvShellGrabber::Parts {
  // Hands everything on to the wrapped geometry; a shell is noted first.
  class Geometry : public KvStaticRxObject<KvGiWorldGeometry> {
   public:
    Geometry(KvShellGrabber::Parts& owner, KvGiWorldGeometry& wrapped)
        : owner_(owner), w_(wrapped) {}
    KvGeMatrix3d modelToWorldMatrix() const override { return w_.modelToWorldMatrix(); }
    KvGeMatrix3d worldToModelMatrix() const override { return w_.worldToModelMatrix(); }
    void pushTransformMatrix(const KvGeMatrix3d& m) override { w_.pushTransformMatrix(m); }
    void pushTransformNormal(const KvGeVector3d& n) override { w_.pushTransformNormal(n); }
    void popTransform() override { w_.popTransform(); }
    void emitCircleThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b,
                                 const KvGePoint3d& c) override {
      w_.emitCircleThroughPoints(a, b, c);
    }
    void emitCircle(const KvGePoint3d& c, double r, const KvGeVector3d& n) override {
      w_.emitCircle(c, r, n);
    }
    void emitArcThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                              int32_t type) override {
      w_.emitArcThroughPoints(a, b, c, type);
    }
    void emitArc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                 double sweep, int32_t type) override {
      w_.emitArc(c, r, n, s, sweep, type);
    }
    void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                      intptr_t marker) override {
      w_.emitPolyline(count, points, normal, marker);
    }
    void emitPolygon(int32_t count, const KvGePoint3d* points) override {
      w_.emitPolygon(count, points);
    }
    void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t count) override {
      w_.emitLwPolyline(polyline, first, count);
    }
    void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData* e,
                  const KvGiFaceData* f, const KvGiVertexData* v) override {
      w_.emitMesh(rows, columns, vertices, e, f, v);
    }
    void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                   const int32_t* faceList, const KvGiEdgeData* e, const KvGiFaceData* f,
                   const KvGiVertexData* v) override;
    void emitText(const KvGePoint3d& p, const KvGeVector3d& n, const KvGeVector3d& d,
                  const KvChar* s, int32_t length, bool raw, const KvGiTextStyle* style) override {
      w_.emitText(p, n, d, s, length, raw, style);
    }
    void emitTextScaled(const KvGePoint3d& p, const KvGeVector3d& n, const KvGeVector3d& d,
                        double h, double w, double o, const KvChar* s) override {
      w_.emitTextScaled(p, n, d, h, w, o, s);
    }
    void emitXline(const KvGePoint3d& a, const KvGePoint3d& b) override { w_.emitXline(a, b); }
    void emitRay(const KvGePoint3d& a, const KvGePoint3d& b) override { w_.emitRay(a, b); }
    void emitNurbs(const KvGeNurbCurve3d& curve) override { w_.emitNurbs(curve); }
    void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends,
                           int32_t type) override {
      w_.emitEllipticalArc(arc, ends, type);
    }
    bool drawNested(const KvGiDrawable* drawable) override { return w_.drawNested(drawable); }
    void pushClipRegion(KvGiClipBoundary* boundary) override { w_.pushClipRegion(boundary); }
    void popClipRegion() override { w_.popClipRegion(); }
    void emitWorldLine(const KvGePoint3d points[2]) override { w_.emitWorldLine(points); }
    void emitImage(const KvGiPixelBlockBGRA32& image, const KvGePoint3d& o, const KvGeVector3d& u,
                   const KvGeVector3d& v, int32_t flags) override {
      w_.emitImage(image, o, u, v, flags);
    }
    void emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves) override { w_.emitEdgeLoop(curves); }
    void declareExtents(const KvGePoint3d corners[2]) override { w_.declareExtents(corners); }

   private:
    KvShellGrabber::Parts& owner_;
    KvGiWorldGeometry& w_;
  };

  // Remembers the marker and passes every trait on.
  class Traits : public KvStaticRxObject<KvGiSubEntityTraits> {
   public:
    Traits(KvShellGrabber::Parts& owner, KvGiSubEntityTraits& wrapped)
        : owner_(owner), w_(wrapped) {}
    void assignColorIndex(int16_t i) override { w_.assignColorIndex(i); }
    void assignTrueColor(const KvCmEntityColor& c) override { w_.assignTrueColor(c); }
    void assignLayer(KvGiObjectId id) override { w_.assignLayer(id); }
    void assignLineType(KvGiObjectId id) override { w_.assignLineType(id); }
    void assignSelectionMarker(intptr_t m) override {
      owner_.marker = int32_t(m);
      w_.assignSelectionMarker(m);
    }
    void assignFillType(int32_t t) override { w_.assignFillType(t); }
    void assignLineWeight(int32_t w) override { w_.assignLineWeight(w); }
    void assignLineTypeScale(double s) override { w_.assignLineTypeScale(s); }
    void assignThickness(double t) override { w_.assignThickness(t); }
    void assignPlotStyle(int32_t t, KvGiObjectId id) override { w_.assignPlotStyle(t, id); }
    void assignMaterial(KvGiObjectId m) override { w_.assignMaterial(m); }
    void assignMapper(const KvGiMapper* m) override { w_.assignMapper(m); }
    void assignDrawFlags(uint32_t f) override { w_.assignDrawFlags(f); }
    void assignFill(KvGiFill* f) override { w_.assignFill(f); }
    int16_t getColorIndex() const override { return w_.getColorIndex(); }
    KvCmEntityColor getTrueColor() const override { return w_.getTrueColor(); }
    KvGiObjectId getLayer() const override { return w_.getLayer(); }
    KvGiObjectId getLineType() const override { return w_.getLineType(); }
    int32_t getFillType() const override { return w_.getFillType(); }
    int32_t getLineWeight() const override { return w_.getLineWeight(); }
    double getLineTypeScale() const override { return w_.getLineTypeScale(); }
    double getThickness() const override { return w_.getThickness(); }
    int32_t getPlotStyleType() const override { return w_.getPlotStyleType(); }
    KvGiObjectId getPlotStyleId() const override { return w_.getPlotStyleId(); }
    KvGiObjectId getMaterial() const override { return w_.getMaterial(); }
    const KvGiMapper* getMapper() const override { return w_.getMapper(); }
    uint32_t getDrawFlags() const override { return w_.getDrawFlags(); }
    KvGiFill* getFill() const override { return w_.getFill(); }

   private:
    KvShellGrabber::Parts& owner_;
    KvGiSubEntityTraits& w_;
  };

  class Draw : public KvStaticRxObject<KvGiWorldDraw> {
   public:
    Draw(KvGiWorldDraw& wrapped, Traits& traits, Geometry& geometry)
        : w_(wrapped), traits_(traits), geometry_(geometry) {}
    int32_t regenKind() const override { return w_.regenKind(); }
    bool regenAborted() const override { return w_.regenAborted(); }
    KvGiSubEntityTraits& traits() const override { return traits_; }
    KvGiGeometry& anyGeometry() const override { return geometry_; }
    bool whileDragging() const override { return w_.whileDragging(); }
    double deviationFor(int32_t type, const KvGePoint3d& point) const override {
      return w_.deviationFor(type, point);
    }
    uint32_t isolineCount() const override { return w_.isolineCount(); }
    KvGiContext* drawContext() const override { return w_.drawContext(); }
    const KvGiPathNode* currentPath() const override { return w_.currentPath(); }
    bool displaySilhouettes() const override { return w_.displaySilhouettes(); }
    KvGiWorldGeometry& worldGeometry() const override { return geometry_; }

   private:
    KvGiWorldDraw& w_;
    Traits& traits_;
    Geometry& geometry_;
  };

  Parts(KvGiWorldDraw& wrapped, KvArray<ModelerGeometryUtilsVZ::CollectedShell>& out,
        int32_t startMarker)
      : geometry(*this, wrapped.worldGeometry()),
        traits(*this, wrapped.traits()),
        draw(wrapped, traits, geometry),
        wrappedTraits(wrapped.traits()),
        output(out),
        marker(startMarker) {}

  Geometry geometry;
  Traits traits;
  Draw draw;
  KvGiSubEntityTraits& wrappedTraits;
  KvArray<ModelerGeometryUtilsVZ::CollectedShell>& output;
  int32_t marker;
};

void KvShellGrabber::Parts::Geometry::emitShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                                int32_t faceListSize, const int32_t* faceList,
                                                const KvGiEdgeData* e, const KvGiFaceData* f,
                                                const KvGiVertexData* v) {
  owner_.output.pushBack({owner_.marker, owner_.wrappedTraits.getTrueColor()});
  w_.emitShell(vertexCount, vertices, faceListSize, faceList, e, f, v);
}

KvShellGrabber::KvShellGrabber(KvGiWorldDraw& wrapped,
                               KvArray<ModelerGeometryUtilsVZ::CollectedShell>& out, int32_t marker)
    : parts_(new Parts(wrapped, out, marker)) {}

KvShellGrabber::~KvShellGrabber() = default;

KvGiWorldDraw& KvShellGrabber::worldDraw() { return parts_->draw; }
