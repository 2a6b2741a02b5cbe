// The conveyor: the graph of nodes that primitives travel through after a vectorizer. Links are
// direct: an output points at the geometry that must see its primitives next, and a node with
// nothing to do is bypassed by pointing its sources at its destination.
#ifndef KV_GI_CONVEYOR_GEOMETRY_H
#define KV_GI_CONVEYOR_GEOMETRY_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRuntimeTypes.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGeBoundBlock3d;
class KvGeCurve2d;
class KvGeEllipArc3d;
class KvGeNurbCurve3d;
class KvGiConveyorContext;
class KvGiEdgeData;
class KvGiFaceData;
class KvGiMetafile;
class KvGiPointCloud;
class KvGiPointCloudFilter;
class KvGiPolyline;
class KvGiRasterImage;
class KvGiTextStyle;
class KvGiVertexData;

// The primitive interface every conveyor node receives. Arrays are borrowed for the call; a
// null extrusion means none. Arc types: 0 open, 1 sector, 2 chord.
class KvGiConveyorGeometry {
 public:
  virtual ~KvGiConveyorGeometry() = default;

  // The segments from firstSegment up to, not including, endSegment (0: to the last).
  virtual void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                         uint32_t firstSegment, uint32_t endSegment) = 0;
  virtual void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                            const KvGeVector3d* extrusion, intptr_t baseMarker) = 0;
  virtual void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                           const KvGeVector3d* extrusion) = 0;
  virtual void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) = 0;
  virtual void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) = 0;
  virtual void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                        const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                        const KvGiVertexData* vertexData) = 0;
  // The face list holds per loop a count and that many vertex indices; a negative count is a
  // hole of the face before it.
  virtual void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                         const int32_t* faceList, const KvGiEdgeData* edgeData,
                         const KvGiFaceData* faceData, const KvGiVertexData* vertexData) = 0;
  virtual void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                             const KvGeVector3d* extrusion) = 0;
  virtual void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                          const KvGeVector3d* extrusion) = 0;
  // Default: circleProc without the start vector.
  virtual void circleProc2(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                           const KvGeVector3d& startVector, const KvGeVector3d* extrusion);
  virtual void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                              int32_t arcType, const KvGeVector3d* extrusion) = 0;
  virtual void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                           const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,
                           const KvGeVector3d* extrusion) = 0;
  // endPoints, when given, are the arc's two ends.
  virtual void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                            int32_t arcType, const KvGeVector3d* extrusion) = 0;
  virtual void nurbsProc(const KvGeNurbCurve3d& curve) = 0;
  virtual void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                        const KvChar* characters, int32_t length, bool raw,
                        const KvGiTextStyle* style, const KvGeVector3d* extrusion) = 0;
  // extents, when given, is the text's box (two corners) in its own units. Default: textProc.
  virtual void textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                         const KvGeVector3d& v, const KvChar* characters, int32_t length, bool raw,
                         const KvGiTextStyle* style, const KvGeVector3d* extrusion,
                         const KvGePoint3d* extents);
  virtual void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                         int32_t shapeNumber, const KvGiTextStyle* style,
                         const KvGeVector3d* extrusion) = 0;
  // u and v span one pixel.
  virtual void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                               const KvGeVector3d& v, const KvGiRasterImage* image,
                               int32_t boundaryCount, const KvGePoint2d* boundary,
                               bool transparency, double brightness, double contrast,
                               double fade) = 0;
  virtual void metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                            const KvGeVector3d& v, const KvGiMetafile* metafile,
                            bool dependsOnViewport, bool dependsOnLayers) = 0;
  // Defaults: the two-point forms with base and base + direction.
  virtual void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction);
  virtual void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction);
  // The box (two corners) of the geometry that follows. Default: nothing.
  virtual void extentsProc(const KvGePoint3d* corners, bool transformable);
  virtual void* queryProc();
  virtual bool blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                             const KvGeBoundBlock3d* block);
  // Glyph outlines with GDI path point types. Default: shellProc without edge and vertex data.
  virtual void ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                               int32_t faceListSize, const int32_t* faceList,
                               const uint8_t* pointTypes, const KvGiFaceData* faceData);
  // A node that caches TrueType characters takes them by code in place of their outlines. Its
  // capability bits: 0 (the base) takes none; kTtfCharBounds asks for each glyph's bounds.
  static constexpr uint32_t kTtfCharBounds = 0x4;
  virtual uint32_t ttfCharProcFlags() const { return 0; }
  // One character at the glyph origin, in font units; true when the node took it, false when
  // the font is to send the glyph's outline. Bounds are null unless the node asked for them.
  virtual bool ttfCharProc(uint32_t code, const KvGePoint2d& advance, const KvGePoint3d& origin,
                           const KvGeBoundBlock3d* bounds) {
    (void)code, (void)advance, (void)origin, (void)bounds;
    return false;
  }
  virtual void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags);
  virtual void polypointProc(int32_t count, const KvGePoint3d* points,
                             const KvCmEntityColor* colors, const KvCmTransparency* transparencies,
                             const KvGeVector3d* normals, const KvGeVector3d* extrusions,
                             const intptr_t* markers, int32_t pointSize) = 0;
  virtual void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) = 0;
  virtual void pointCloudProc(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter) = 0;
  virtual void edgeProc(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform) = 0;

  // The point feeds shared by the nodes that break points down into two-point polylines (the
  // point twice). The per-point colour, transparency and marker go through the context's traits
  // and every trait changed is set back before the call returns.
  void polypointAsPolylines(KvGiConveyorContext* context, int32_t count, const KvGePoint3d* points,
                            const KvCmEntityColor* colors, const KvCmTransparency* transparencies,
                            const KvGeVector3d* normals, const KvGeVector3d* extrusions,
                            const intptr_t* markers);
  void rowOfDotsAsPolylines(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step);
  // Reads the cloud out batch by batch into polypointProc at its point size. The filter is not
  // applied here: the cloud receives it with the receiver.
  void pointCloudProc2(KvGiConveyorContext* context, const KvGiPointCloud& cloud,
                       const KvGiPointCloudFilter* filter);
  // Each group's polygon once per position, moved by it, through polygonProc, with the group's
  // colours and transparency set on the traits first. Every trait it changes is set back.
  void polygonSetProc(KvGiConveyorContext* context, int32_t groupCount,
                      const int32_t* positionCounts, const KvGePoint3d* positions,
                      const int32_t* vertexCounts, const KvGePoint3d* vertices,
                      const KvCmEntityColor* colors, const void* reserved,
                      const KvCmEntityColor* fillColors, const KvCmTransparency* transparencies);
};

// The shared sink: every primitive does nothing, queries answer null or false. The destination
// of every fresh output and of every detached one.
class KvGiEmptyGeometry : public KvGiConveyorGeometry {
 public:
  void plineProc(const KvGiPolyline&, const KvGeMatrix3d*, uint32_t, uint32_t) override {}
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {}
  void polygonProc(int32_t, const KvGePoint3d*, const KvGeVector3d*,
                   const KvGeVector3d*) override {}
  void xlineProc(const KvGePoint3d&, const KvGePoint3d&) override {}
  void rayProc(const KvGePoint3d&, const KvGePoint3d&) override {}
  void meshProc(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                const KvGiVertexData*) override {}
  void shellProc(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {}
  void circle3ptProc(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                     const KvGeVector3d*) override {}
  void circleProc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d*) override {}
  void circleProc2(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&,
                   const KvGeVector3d*) override {}
  void circArc3ptProc(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&, int32_t,
                      const KvGeVector3d*) override {}
  void circArcProc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
                   int32_t, const KvGeVector3d*) override {}
  void ellipArcProc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t,
                    const KvGeVector3d*) override {}
  void nurbsProc(const KvGeNurbCurve3d&) override {}
  void textProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {}
  void textProc2(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                 int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*,
                 const KvGePoint3d*) override {}
  void shapeProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, int32_t,
                 const KvGiTextStyle*, const KvGeVector3d*) override {}
  void rasterImageProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t, const KvGePoint2d*, bool, double, double,
                       double) override {}
  void metafileProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                    const KvGiMetafile*, bool, bool) override {}
  void xlineProc2(const KvGePoint3d&, const KvGeVector3d&) override {}
  void rayProc2(const KvGePoint3d&, const KvGeVector3d&) override {}
  void ttfPolyDrawProc(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const uint8_t*,
                       const KvGiFaceData*) override {}
  void polypointProc(int32_t, const KvGePoint3d*, const KvCmEntityColor*, const KvCmTransparency*,
                     const KvGeVector3d*, const KvGeVector3d*, const intptr_t*,
                     int32_t) override {}
  void rowOfDotsProc(int32_t, const KvGePoint3d&, const KvGeVector3d&) override {}
  void pointCloudProc(const KvGiPointCloud&, const KvGiPointCloudFilter*) override {}
  void edgeProc(const KvArray<KvGeCurve2d*>&, const KvGeMatrix3d*) override {}
};

// The process-wide empty geometry.
KvGiConveyorGeometry& kvgiEmptyGeometry();

class KvGiConveyorOutput;

class KvGiConveyorInput {
 public:
  virtual ~KvGiConveyorInput() = default;
  virtual void attachSource(KvGiConveyorOutput& source) = 0;
  virtual void detachSource(KvGiConveyorOutput& source) = 0;
};

class KvGiConveyorOutput {
 public:
  virtual ~KvGiConveyorOutput() = default;
  virtual void attachDestination(KvGiConveyorGeometry& destination) = 0;
  virtual KvGiConveyorGeometry& destination() const = 0;
};

class KvGiConveyorNode : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiConveyorNode)
 public:
  virtual KvGiConveyorInput& inputSide() = 0;
  virtual KvGiConveyorOutput& outputSide() = 0;
};

// Where a vectorizer feeds a conveyor: it calls its destination's primitives directly.
class KvGiConveyorEntryPoint : public KvGiConveyorOutput {
 public:
  void attachDestination(KvGiConveyorGeometry& destination) override { destination_ = &destination; }
  KvGiConveyorGeometry& destination() const override { return *destination_; }

 private:
  KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
};

// Points every source at the destination. A source may re-link while it is told, so the walk
// goes over a copy of the list; a conveyor node has a source or two, and a recording vectorizer
// re-points its output twice for every drawable, so the copy stays on the stack unless the list
// is long.
inline void kvgiAttachSourcesTo(const std::vector<KvGiConveyorOutput*>& sources,
                                KvGiConveyorGeometry& destination) {
  constexpr size_t kFew = 8;
  const size_t count = sources.size();
  if (count <= kFew) {
    KvGiConveyorOutput* few[kFew];
    for (size_t i = 0; i < count; ++i) few[i] = sources[i];
    for (size_t i = 0; i < count; ++i) few[i]->attachDestination(destination);
    return;
  }
  const std::vector<KvGiConveyorOutput*> copy = sources;
  for (KvGiConveyorOutput* s : copy) s->attachDestination(destination);
}

// A pass-through: everything attached to it feeds its destination directly.
class KvGiConveyorConnector : public KvGiConveyorInput, public KvGiConveyorOutput {
 public:
  void attachSource(KvGiConveyorOutput& source) override;
  // The detached output keeps the destination it has until it is attached elsewhere.
  void detachSource(KvGiConveyorOutput& source) override;
  void attachDestination(KvGiConveyorGeometry& destination) override;
  KvGiConveyorGeometry& destination() const override { return *destination_; }

 private:
  std::vector<KvGiConveyorOutput*> sources_;
  KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
};

// The common body of a node over its interface: the sources attached to its input, the context
// it draws for and its destination. A node names its target, the geometry its sources feed: its
// own face when it has work to do, its destination when it is bypassed; every change of either
// re-points the sources.
template <class Interface>
class KvGiConveyorNodeImpl : public Interface,
                             public KvGiConveyorInput,
                             public KvGiConveyorOutput {
 public:
  KvGiConveyorInput& inputSide() override { return *this; }
  KvGiConveyorOutput& outputSide() override { return *this; }

  void attachSource(KvGiConveyorOutput& source) override {
    sources_.push_back(&source);
    source.attachDestination(target());
  }
  // Removes the first entry of the output, which then feeds the empty geometry.
  void detachSource(KvGiConveyorOutput& source) override {
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
      if (*it != &source) continue;
      sources_.erase(it);
      source.attachDestination(kvgiEmptyGeometry());
      return;
    }
  }
  void attachDestination(KvGiConveyorGeometry& destination) override {
    destination_ = &destination;
    updateSources();
  }
  KvGiConveyorGeometry& destination() const override { return *destination_; }

  virtual void setDrawContext(KvGiConveyorContext* context) { nodeContext_ = context; }
  KvGiConveyorContext* drawContextOf() const { return nodeContext_; }

 protected:
  virtual KvGiConveyorGeometry& target() { return *destination_; }
  void updateSources() { kvgiAttachSourcesTo(sources_, target()); }

  std::vector<KvGiConveyorOutput*> sources_;
  KvGiConveyorContext* nodeContext_ = nullptr;
  KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
};

#endif  // KV_GI_CONVEYOR_GEOMETRY_H
