// libFuzzer target for the geometry record stream: arbitrary bytes, and a valid recording made
// here then damaged by the input, replayed through the traits reader must either replay or be
// refused with eInvalidInput or eEndOfFile, never crash or read past the stream. The destination
// reads every element of every array it is handed; references to the caller's objects are never
// followed, since a stream holds them only for the process that wrote it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvError.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiEdgeData.h"
#include "KvGiMapper.h"
#include "KvGiFaceData.h"
#include "KvGiGeometryRecorderTraits.h"
#include "KvGiPolyline.h"
#include "KvGiSubEntityTraitsToData.h"
#include "KvMemoryStream.h"
#include "KvResult.h"

namespace kvgirecordstreamfuzz {

volatile uint64_t gSink = 0;

template <class T>
void touch(const T* a, int64_t n) {
  if (!a) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(a);
  uint64_t sum = 0;
  for (int64_t i = 0; i < n * int64_t(sizeof(T)); ++i) sum += bytes[i];
  gSink = gSink + sum;
}

int64_t edgesOf(int32_t nf, const int32_t* f, int64_t& faces) {
  int64_t edges = 0;
  faces = 0;
  for (int32_t i = 0; f && i < nf;) {
    const int64_t n = f[i];
    const int64_t m = n < 0 ? -n : n;
    edges += m;
    faces += n > 0;
    i += int32_t(m + 1);
  }
  return edges;
}

void touchEdges(const KvGiEdgeData* e, int64_t n) {
  if (!e) return;
  touch(e->colors(), n);
  touch(e->trueColors(), n);
  touch(e->layers(), n);
  touch(e->linetypes(), n);
  touch(e->selectionMarkers(), n);
  touch(e->visibility(), n);
}

void touchFaces(const KvGiFaceData* f, int64_t n) {
  if (!f) return;
  touch(f->colors, n);
  touch(f->trueColors, n);
  touch(f->layers, n);
  touch(f->selectionMarkers, n);
  touch(f->normals, n);
  touch(f->visibility, n);
  touch(f->materials, n);
  touch(f->mappers, n);
  touch(f->transparencies, n);
}

void touchVertices(const KvGiVertexData* v, int64_t n) {
  if (!v) return;
  touch(v->normals, n);
  touch(v->trueColors, n);
  touch(v->mappingCoords, n);
}

class Reader : public KvGiEmptyGeometry {
 public:
  void plineProc(const KvGiPolyline& p, const KvGeMatrix3d*, uint32_t, uint32_t) override {
    for (int32_t i = 0; i < p.vertexCount(); ++i) {
      KvGePoint2d point;
      double s = 0, e = 0;
      p.point2dAt(i, point);
      p.widthsAt(i, s, e);
      gSink = gSink + uint64_t(p.segmentType(i)) + uint64_t(p.bulgeAt(i) != 0.0);
    }
  }
  void polylineProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    touch(p, n);
  }
  void polygonProc(int32_t n, const KvGePoint3d* p, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    touch(p, n);
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* vd) override {
    const int64_t nv = int64_t(rows) * columns;
    touch(v, nv);
    if (rows > 0 && columns > 0) {
      touchEdges(e, int64_t(rows) * (columns - 1) + int64_t(columns) * (rows - 1));
      touchFaces(f, int64_t(rows - 1) * (columns - 1));
    }
    touchVertices(vd, nv);
  }
  void shellProc(int32_t nv, const KvGePoint3d* v, int32_t nf, const int32_t* f,
                 const KvGiEdgeData* e, const KvGiFaceData* fd,
                 const KvGiVertexData* vd) override {
    touch(v, nv);
    touch(f, nf);
    int64_t faces = 0;
    const int64_t edges = edgesOf(nf, f, faces);
    for (int32_t i = 0; f && i < nf;) {
      const int32_t n = f[i] < 0 ? -f[i] : f[i];
      for (int32_t k = 1; k <= n; ++k) touch(&v[f[i + k]], 1);
      i += n + 1;
    }
    touchEdges(e, edges);
    touchFaces(fd, faces);
    touchVertices(vd, nv);
  }
  void ttfPolyDrawProc(int32_t nv, const KvGePoint3d* v, int32_t nf, const int32_t* f,
                       const uint8_t* types, const KvGiFaceData* fd) override {
    touch(v, nv);
    touch(f, nf);
    touch(types, nv);
    int64_t faces = 0;
    edgesOf(nf, f, faces);
    touchFaces(fd, faces);
  }
  void textProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar* s,
                int32_t n, bool, const KvGiTextStyle*, const KvGeVector3d*) override {
    int32_t i = 0;
    while (n < 0 ? s[i] != 0 : i < n) ++i;
    gSink = gSink + uint64_t(i);
  }
  void textProc2(const KvGePoint3d& p, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* s, int32_t n, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* e, const KvGePoint3d*) override {
    textProc(p, u, v, s, n, raw, style, e);
  }
  void rasterImageProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t n, const KvGePoint2d* b, bool, double,
                       double, double) override {
    touch(b, n);
  }
  void polypointProc(int32_t n, const KvGePoint3d* p, const KvCmEntityColor* c,
                     const KvCmTransparency* t, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers, int32_t) override {
    touch(p, n);
    touch(c, n);
    touch(t, n);
    touch(normals, n);
    touch(extrusions, n);
    touch(markers, n);
  }
  void nurbsProc(const KvGeNurbCurve3d& c) override { gSink = gSink + uint64_t(c.numControlPoints()); }
  void edgeProc(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d*) override {
    touch(curves.data(), curves.length());
  }
};

std::vector<uint8_t> seed() {
  KvGiGeometryRecorderTraits r;
  KvGiSubEntityTraits& t = r.subEntityTraits();
  t.assignColorIndex(3);
  t.assignTrueColor(KvCmEntityColor(0xC2102030));
  t.assignLineWeight(25);
  KvGiMapper mapper;
  t.assignMapper(&mapper);
  KvGiDgLinetypeModifiers modifiers;
  t.assignLineStyleModifiers(&modifiers);
  r.flushTraits();
  const KvGePoint3d p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  r.polylineProc(4, p, nullptr, nullptr, 5);
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  const int16_t colors[4] = {1, 2, 3, 4};
  KvGiEdgeData edges;
  edges.setColors(colors);
  KvGiFaceData faceData;
  faceData.colors = colors;
  r.shellProc(4, p, 5, faces, &edges, &faceData, nullptr);
  r.meshProc(2, 2, p, &edges, &faceData, nullptr);
  r.textProc(p[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"text", -1, false, nullptr,
             nullptr);
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  r.nurbsProc(KvGeNurbCurve3d(3, 8, knots, 4, p, nullptr));
  r.ellipArcProc(KvGeEllipArc3d(p[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2, 1), p, 0,
                 nullptr);
  const KvCmEntityColor pointColors[4] = {};
  r.polypointProc(4, p, pointColors, nullptr, nullptr, nullptr, nullptr, 1);
  std::vector<uint8_t> bytes(size_t(r.size()));
  r.toStart();
  r.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = seed();
  std::vector<uint8_t> input(data, data + size);
  if (size > 0 && (data[0] & 1)) {
    input = valid;
    for (size_t i = 1; i + 2 < size; i += 3)
      input[(size_t(data[i]) << 8 | data[i + 1]) % input.size()] = data[i + 2];
    if (size % 3 == 0) input.resize(data[size - 1] * input.size() / 256);
  }
  KvMemoryStreamPtr stream = KvMemoryStreamImpl<KvMemoryStream>::createNew();
  stream->setPageSize(size % 2 ? 4096 : 37);
  if (!input.empty()) stream->writeBytes(input.data(), uint32_t(input.size()));
  Reader geometry;
  KvGiSubEntityTraitsData record;
  KvGiSubEntityTraitsToData traits(record);
  KvGiArraySet arrays;
  KvGiGeometryRecorderTraitsReader reader(stream.get(), &geometry, nullptr, &traits,
                                          size % 4 < 2 ? &arrays : nullptr);
  try {
    if (reader.replayAll() != input.size()) std::abort();
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidInput && e.resultCode() != eEndOfFile) std::abort();
  }
  return 0;
}

}  // namespace kvgirecordstreamfuzz
