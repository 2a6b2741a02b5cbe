// Turns the entity that clips a paper-space viewport (a closed polyline, a circle, a region ...)
// into plain closed contours: the entity is drawn through a vectorizer whose geometry output
// collects every emitted polyline into loops. Curves are flattened with the deviation of a
// graphics view when one is bound, so the loops are as fine as that view draws curves. Made on
// the stack for one boundary; each build starts afresh.
#ifndef CLIPPING_BOUNDARY_BUILDER_H
#define CLIPPING_BOUNDARY_BUILDER_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGsInterfaces.h"

class ClippingBoundaryBuilder : public KvGiBaseVectorizer {
 public:
  // The geometry sink: every polyline that reaches it starts a loop or continues the last one.
  class Loops : public KvGiGeometrySimplifier {
   public:
    explicit Loops(ClippingBoundaryBuilder& builder) : builder_(builder) {}
    void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                   uint32_t firstSegment, uint32_t endSegment) override;
    void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                      const KvGeVector3d* extrusion, intptr_t baseMarker) override;
    // The outline of a 2 x 2 mesh (first, second, fourth, third vertex, closed); smaller meshes
    // give nothing.
    void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                  const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                  const KvGiVertexData* vertexData) override;
    // Each face outline (holes included) as the list of its vertices; faces that name a vertex
    // outside the list or run past the face list end the walk.
    void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                   const int32_t* faceList, const KvGiEdgeData* edgeData,
                   const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;
    void polylineOut(int32_t count, const KvGePoint3d* points) override;

   private:
    ClippingBoundaryBuilder& builder_;
  };

  // A deviation source bound to a graphics view of the class "KvGsViewImpl"; unbound (0.0)
  // while that class is not registered or the view is of another class.
  class DeviationRedir : public KvGiDeviation {
   public:
    void bindView(KvGsView* view, bool useCachedDeviation);
    bool isBound() const { return view_ != nullptr; }
    double deviation(int32_t kind, const KvGePoint3d& point) const override;

   private:
    KvSmartPtr<KvGsView> view_;
    bool useCachedDeviation_ = false;
  };

  ClippingBoundaryBuilder();
  ~ClippingBoundaryBuilder() override;

  void bindDeviationView(KvGsView* view, bool useCachedDeviation);
  // Curves are flattened with the source's deviation (it must outlive the builds); null goes
  // back to the builder's own.
  void bindDeviationSource(const KvGiDeviation* source);
  // Draws the drawable the context opens for the id; false when it does not open or gives no
  // loop.
  bool buildFromEntity(KvGiObjectId id);
  // The same for a drawable at hand.
  bool buildFromDrawable(const KvGiDrawable* drawable);
  double deviation(int32_t kind, const KvGePoint3d& point) const override;

  int32_t contourCount = 0;
  KvArray<int32_t> contourCounts;
  KvArray<KvGePoint3d> contourPoints;

 private:
  Loops loops_;
  DeviationRedir deviationRedir_;
};

#endif  // CLIPPING_BOUNDARY_BUILDER_H
