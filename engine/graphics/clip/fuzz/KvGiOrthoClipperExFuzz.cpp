// libFuzzer target for the extended ortho clipper: arbitrary shells and meshes (face lists that
// overrun or name missing vertices, NaN and huge coordinates, edge and face data) in batches of
// a small budget, polygons and prisms, and raster images with arbitrary boundaries, under a
// polygon stage of arbitrary loops and loop mode, swept polylines, glyph outlines and stages of
// planes serving the section and cutting outputs, lightweight polylines of lines and arcs, the
// section flush and the stage queries. Every run must finish, every shell that goes on (to the
// clipped, cut or section output) must name its own vertices, and every image boundary must
// bound something.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "KvClipFuzzReader.h"
#include "KvError.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLine3d.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiPolyline.h"
#include "KvGiRasterImage.h"

namespace kvgiorthoclipperexfuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n) : KvClipFuzzReader(d, n, {}) {}
};

class CheckingSink : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t vertexCount, const KvGePoint3d*, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData*, const KvGiFaceData*,
                 const KvGiVertexData*) override {
    if (!kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) {
      std::fprintf(stderr, "a shell of %d vertices with a face list of %d that is not valid\n",
                   vertexCount, faceListSize);
      for (int32_t i = 0; i < faceListSize && i < 64; ++i)
        std::fprintf(stderr, "%d ", faceList[i]);
      std::fprintf(stderr, "\n");
      std::abort();
    }
  }
  void rasterImageProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t count, const KvGePoint2d* boundary, bool,
                       double, double, double) override {
    // Two points are the corners of a rectangle; one is no boundary.
    if (count > 0 && (count < 2 || !boundary)) {
      std::fprintf(stderr, "an image boundary of %d points\n", count);
      std::abort();
    }
  }
};

// A lightweight polyline over the first points' x and y, open or closed, some segments arcs
// through a third point.
class Pline : public KvStaticRxObject<KvGiPolyline> {
 public:
  std::vector<KvGePoint2d> v;
  bool closed = false;
  uint32_t arcs = 0;
  int32_t vertexCount() const override { return int32_t(v.size()); }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return 0.0; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return false; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override {
    if (i < 0 || i >= vertexCount()) return kEmpty;
    if (!closed && i == vertexCount() - 1) return kPoint;
    return (arcs >> (i & 31)) & 1 ? kArc : kLine;
  }
  const KvGePoint2d& end(int32_t i) const { return v[size_t(i + 1) % v.size()]; }
  KvGePoint2d middle(int32_t i) const {
    const KvGePoint2d& a = v[size_t(i)];
    const KvGePoint2d& b = end(i);
    return KvGePoint2d((a.x + b.x) / 2 + (b.y - a.y) / 2, (a.y + b.y) / 2 - (b.x - a.x) / 2);
  }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override {
    s.set(KvGePoint3d(v[size_t(i)].x, v[size_t(i)].y, 0), KvGePoint3d(end(i).x, end(i).y, 0));
  }
  void lineSegment2dAt(int32_t i, KvGeLineSeg2d& s) const override { s.set(v[size_t(i)], end(i)); }
  void arcSegment3dAt(int32_t i, KvGeCircArc3d& arc) const override {
    const KvGePoint2d m = middle(i);
    arc.set(KvGePoint3d(v[size_t(i)].x, v[size_t(i)].y, 0), KvGePoint3d(m.x, m.y, 0),
            KvGePoint3d(end(i).x, end(i).y, 0));
  }
  void arcSegment2dAt(int32_t i, KvGeCircArc2d& arc) const override {
    arc.set(v[size_t(i)], middle(i), end(i));
  }
  void point2dAt(int32_t i, KvGePoint2d& p) const override { p = v[size_t(i)]; }
  double bulgeAt(int32_t i) const override { return ((arcs >> (i & 31)) & 1) ? -1.0 : 0.0; }
  void widthsAt(int32_t, double& s, double& e) const override { s = e = 0.0; }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  CheckingSink sink;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper =
      KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
  clipper->outputSide().attachDestination(sink);
  clipper->setMemoryLimit(0, uint32_t(in.byte()) * 112u);
  std::vector<std::vector<KvGePoint2d>> loops(in.byte() % 4);
  std::vector<int32_t> signs;
  for (auto& loop : loops) {
    const int n = in.byte() % 7;
    for (int i = 0; i < n; ++i) {
      const double x = in.coordinate();
      loop.emplace_back(x, in.coordinate());
    }
    signs.push_back((in.byte() & 1) ? -1 : 1);
  }
  const uint8_t stage = in.byte();
  clipper->pushPolygonStage(loops, signs, stage % 7, (stage & 8) != 0, nullptr, (stage & 16) != 0,
                            in.coordinate(), (stage & 32) != 0, in.coordinate());

  if (stage & 64) {
    // A stage of planes serving the section output, which is given a destination or not.
    KvGiClipBoundary record;
    KvGiPlanesClipBoundary planes;
    for (int i = in.byte() % 3; i > 0; --i) {
      const double x = in.coordinate(), y = in.coordinate();
      planes.planePoints.pushBack(KvGePoint3d(x, y, in.coordinate()));
      const double u = in.coordinate(), v = in.coordinate();
      planes.planeNormals.pushBack(KvGeVector3d(u, v, in.coordinate()));
    }
    const uint8_t described = in.byte();
    if (described & 1) planes.section = KvGiPlanesClipBoundary::Description{described, 0.5};
    if (described & 2) planes.cut = KvGiPlanesClipBoundary::Description{described, 0.5};
    clipper->pushClipBoundary(record, &planes, nullptr);
    if (described & 4) clipper->sectionOutput().attachDestination(sink);
    if (described & 8) clipper->cuttingOutput().attachDestination(sink);
  }
  const int vertexCount = in.byte() & 0x1F;
  std::vector<KvGePoint3d> vertices;
  for (int i = 0; i < vertexCount; ++i) {
    const double x = in.coordinate(), y = in.coordinate();
    vertices.emplace_back(x, y, in.coordinate());
  }
  std::vector<int32_t> faces;
  const int faceListSize = in.byte() & 0x3F;
  for (int i = 0; i < faceListSize; ++i)
    faces.push_back(int8_t(in.byte()) % 24);
  std::vector<int16_t> colors(256, 3);
  std::vector<uint8_t> visibility(256, 1);
  KvGiEdgeData edges;
  edges.setColors(colors.data());
  edges.setVisibility(visibility.data());
  KvGiFaceData faceData;
  faceData.colors = colors.data();
  const uint8_t what = in.byte();
  try {
    clipper->shellProc(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(),
                       (what & 1) ? &edges : nullptr, (what & 2) ? &faceData : nullptr, nullptr);
    if (vertexCount >= 4)
      clipper->meshProc(2, vertexCount / 2, vertices.data(), (what & 4) ? &edges : nullptr, nullptr,
                        nullptr);
    const KvGeVector3d up(0, 0, in.coordinate());
    clipper->polygonProc(vertexCount, vertices.data(), nullptr, (what & 8) ? &up : nullptr);
    // Swept polylines as bands, with normals in a shaded mode, and glyph outlines by the faces
    // the simplifier makes of them.
    clipper->setRenderMode((what & 16) ? 4 : 0);
    const KvGeVector3d sweep(in.coordinate(), in.coordinate(), in.coordinate());
    clipper->polylineProc(vertexCount, vertices.data(), nullptr, &sweep, -1);
    std::vector<KvGeVector3d> sweeps;
    for (int i = 0; i < vertexCount; ++i) {
      const double x = in.coordinate(), y = in.coordinate();
      sweeps.emplace_back(x, y, in.coordinate());
    }
    clipper->polypointProc(vertexCount, vertices.data(), nullptr, nullptr, nullptr, sweeps.data(),
                           nullptr, 1);
    std::vector<uint8_t> types(size_t(vertexCount), 0);
    for (uint8_t& t : types) t = in.byte();
    clipper->ttfPolyDrawProc(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(),
                             types.data(), nullptr);
    KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setSize(1 + in.byte() % 8, 1 + in.byte() % 8);
    std::vector<KvGePoint2d> boundary;
    const int n = in.byte() % 8;
    for (int i = 0; i < n; ++i) {
      const double x = in.coordinate();
      boundary.emplace_back(x, in.coordinate());
    }
    clipper->rasterImageProc(KvGePoint3d(in.coordinate(), in.coordinate(), 0),
                             KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), image.get(), n,
                             boundary.data(), false, 50, 50, 0);
    Pline pline;
    for (const KvGePoint3d& p : vertices) pline.v.emplace_back(p.x, p.y);
    pline.closed = (what & 32) != 0;
    pline.arcs = in.byte();
    const uint32_t first = in.byte() % 8, end = in.byte() % 8;
    clipper->plineProc(pline, nullptr, first, end);
    clipper->rowOfDotsProc(in.byte() % 16, vertices.empty() ? KvGePoint3d() : vertices[0],
                           KvGeVector3d(in.coordinate(), in.coordinate(), in.coordinate()));
    clipper->flushSectionGeometry((what & 64) != 0, (what & 128) != 0, (what & 1) != 0);
    for (int32_t i = 0; i <= clipper->numClipStages(); ++i) {
      std::vector<KvGiClipPlaneDesc> planes;
      std::vector<int32_t> counts;
      std::vector<KvGePoint3d> points;
      KvGePoint3d origin;
      clipper->clipStagePlanes(i, planes);
      clipper->clipStagePolygon(i, counts, points, &origin);
      if (i < clipper->numClipStages()) clipper->setStageEnabled(i, (what >> (i & 7)) & 1);
    }
  } catch (const KvError&) {
    // A clip space refusing what it is given is an answer, not a crash.
  }
  return 0;
}

}  // namespace kvgiorthoclipperexfuzz
