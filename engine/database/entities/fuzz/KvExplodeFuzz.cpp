// libFuzzer target for the explode engine: arbitrary bytes, taken as a list of shells, meshes,
// polylines and polygons with their counts, indices and face lists as a damaged drawing or proxy
// graphics could hand them over, are drawn into the plain and the Release 12 explode, and into
// the geometry explode inside a clip boundary the bytes also give; the same
// bytes also make a multiline whose vertices hold any number of line records and parameters, as a
// damaged file could, drawn and exploded both ways. Every run must end in a result, never in a
// crash, a hang or an allocation the counts do not pay for.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbMline.h"
#include "KvDbMlineImpl.h"
#include "KvDbTestEntity.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvGiClipBoundary.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"

namespace kvexplodefuzz {

// The bytes read in order; past the end everything reads as zero.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t int16() { return int16_t(uint16_t(byte()) | uint16_t(byte()) << 8); }
  double coordinate() { return double(int8_t(byte())) / 4.0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The primitives drawn, kept so that both explodes draw the same.
struct Primitive {
  uint8_t kind = 0;
  int32_t a = 0, b = 0;
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> list;
  std::vector<uint8_t> visibility;
  std::vector<int16_t> colors;
};

class FuzzEntity : public KvDbTestEntity {
 public:
  bool drawWorldDefault(KvGiWorldDraw* draw) const override {
    KvGiWorldGeometry& g = draw->worldGeometry();
    KvGiClipBoundary boundary = clip;
    if (clipped) g.pushClipRegion(&boundary);
    for (const Primitive& p : primitives) {
      const int32_t n = int32_t(p.points.size());
      KvGiEdgeData edges;
      if (!p.visibility.empty()) edges.setVisibility(p.visibility.data());
      KvGiFaceData faces;
      faces.colors = p.colors.empty() ? nullptr : p.colors.data();
      switch (p.kind % 4) {
        case 0:
          g.emitPolyline(n, p.points.data(), nullptr, -1);
          break;
        case 1:
          draw->traits().assignFillType(p.a & 1 ? 1 : 2);
          g.emitPolygon(n, p.points.data());
          break;
        case 2:
          // The mesh size is what the data says; the points may be fewer.
          if (int64_t(p.a) * p.b <= n)
            g.emitMesh(p.a, p.b, p.points.data(), p.visibility.empty() ? nullptr : &edges,
                       p.colors.empty() ? nullptr : &faces, nullptr);
          break;
        default:
          g.emitShell(n, p.points.data(), int32_t(p.list.size()), p.list.data(),
                      p.visibility.empty() ? nullptr : &edges, nullptr, nullptr);
          break;
      }
    }
    if (clipped) g.popClipRegion();
    return true;
  }
  std::vector<Primitive> primitives;
  bool clipped = false;
  KvGiClipBoundary clip;
};

// A boundary of two (a rectangle) to nine points, with front and back limits as the bytes say.
KvGiClipBoundary decodeBoundary(const uint8_t* data, size_t size) {
  Reader in(data, size);
  KvGiClipBoundary boundary;
  boundary.normal = KvGeVector3d(0, 0, 1);
  const int32_t points = 2 + in.byte() % 8;
  for (int32_t i = 0; i < points; ++i)
    boundary.points.pushBack(KvGePoint2d(in.coordinate(), in.coordinate()));
  const uint8_t limits = in.byte();
  boundary.clipFront = (limits & 1) != 0;
  boundary.clipBack = (limits & 2) != 0;
  boundary.frontClipZ = in.coordinate();
  boundary.backClipZ = in.coordinate();
  return boundary;
}

std::vector<Primitive> decode(const uint8_t* data, size_t size) {
  Reader in(data, size);
  std::vector<Primitive> out;
  while (!in.done() && out.size() < 8) {
    Primitive p;
    p.kind = in.byte();
    p.a = in.int16();
    p.b = in.int16();
    const int32_t points = std::min<int32_t>(in.byte() * 4, 1024);
    for (int32_t i = 0; i < points; ++i)
      p.points.push_back(KvGePoint3d(in.coordinate(), in.coordinate(), in.coordinate()));
    const int32_t entries = std::min<int32_t>(in.byte() * 2, 512);
    for (int32_t i = 0; i < entries; ++i) p.list.push_back(in.int16());
    // Edge and face arrays as long as the largest count they could be read for.
    p.visibility.assign(size_t(std::max<int32_t>(entries, points) * 4 + 4), 1);
    if (in.byte() & 1) p.visibility[size_t(in.byte()) % p.visibility.size()] = 0;
    if (in.byte() & 1) p.colors.assign(size_t(points) * 4 + 4, int16_t(in.byte()));
    if (in.byte() & 1) p.visibility.clear();
    out.push_back(std::move(p));
  }
  return out;
}

// A multiline of the drawing's current style whose data is taken as it comes: flags, a line
// count that may differ from the style's, and per vertex any number of line records.
KvSmartPtr<KvDbMline> decodeMline(KvDbDatabase* database, const uint8_t* data, size_t size) {
  Reader in(data, size);
  const KvSmartPtr<KvDbMline> mline = KvDbMline::createInstance();
  KvDbMlineImpl* impl = mline->mlineImpl();
  impl->style_ = database->fetchCMLSTYLE();
  impl->flags_ = uint16_t(in.int16());
  impl->lineCount_ = in.byte() % 8;
  impl->scale_ = in.coordinate();
  const int32_t vertices = in.byte() % 16;
  for (int32_t v = 0; v < vertices; ++v) {
    KvDbMlineVertex vertex;
    vertex.position = KvGePoint3d(in.coordinate(), in.coordinate(), in.coordinate());
    vertex.direction = KvGeVector3d(in.coordinate(), in.coordinate(), in.coordinate());
    vertex.miter = KvGeVector3d(in.coordinate(), in.coordinate(), in.coordinate());
    const int32_t lines = in.byte() % 8;
    for (int32_t j = 0; j < lines; ++j) {
      KvDbMlineLine line;
      const int32_t parameters = in.byte() % 8;
      for (int32_t k = 0; k < parameters; ++k)
        line.segmentParameters.push_back(in.coordinate());
      vertex.lines.push_back(std::move(line));
    }
    impl->vertices_.push_back(std::move(vertex));
  }
  return mline;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvDbDatabase* database = kvFuzzDrawing<true>();
  KvSmartPtr<FuzzEntity> entity(new FuzzEntity(), kvAdopt);
  entity->primitives = decode(data, size);
  try {
    entity->applyDatabaseDefaults(database);
    KvArray<KvDbObjectPtr> pieces;
    kvdbExplodeToEntities(entity.get(), pieces);
    KvArray<double> deviations;
    deviations.resize(5, 0.0);
    kvdbExplodeAsR12(entity.get(), deviations, pieces);
    entity->clipped = true;
    entity->clip = decodeBoundary(data, size);
    kvdbExplodeGeometryToEntities(entity.get(), pieces);
  } catch (const KvError&) {
  }
  try {
    const KvSmartPtr<KvDbMline> mline = decodeMline(database, data, size);
    KvArray<KvDbObjectPtr> pieces;
    mline->explodeEntity(pieces);
    mline->explodeThroughGraphics(pieces);
    KvArray<double> deviations;
    deviations.resize(5, 0.0);
    kvdbExplodeAsR12(mline.get(), deviations, pieces);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvexplodefuzz
