// libFuzzer target for the extended ortho clipper: arbitrary shells and meshes (face lists that
// overrun or name missing vertices, NaN and huge coordinates, edge and face data) in batches of
// a small budget, polygons and prisms, and raster images with arbitrary boundaries, under a
// polygon stage of arbitrary loops and loop mode, swept polylines, glyph outlines and stages of
// planes serving the section output. Every run must finish, every shell that goes
// on must name its own vertices, and every image boundary must bound something.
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
#include "KvGiOrthoClipperExImpl.h"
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
  } catch (const KvError&) {
    // A clip space refusing what it is given is an answer, not a crash.
  }
  return 0;
}

}  // namespace kvgiorthoclipperexfuzz
