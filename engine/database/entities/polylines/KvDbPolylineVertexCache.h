// The vertex caches of 2D and 3D polylines. A polyline loaded while the host's PLINECACHE is on
// keeps what its vertices hold in a few arrays and lets the vertex entities go: each unloaded
// vertex's id holds a resolver that rebuilds the vertex from the arrays the moment the id is
// opened. The polyline draws from the arrays without rebuilding anything. Its first change while
// open for write rebuilds every vertex and lets the cache go, so that edits are made on entities.
#ifndef KV_DB_POLYLINE_VERTEX_CACHE_H
#define KV_DB_POLYLINE_VERTEX_CACHE_H

#include <cstdint>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvDbObjectReactor.h"
#include "KvDbStubResolver.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvDb2dPolyline;
class KvDb2dVertex;
class KvDb3dPolyline;
class KvDb3dPolylineVertex;
class KvDbDatabase;
class KvDbEntity;
class KvDbEntityImpl;
class KvDbStub;

// The common entity properties every rebuilt vertex of one cache takes, as the vertices that
// went held them (raw, as they are filed: a rebuilt vertex must be the vertex that went).
struct KvDbVertexCommonProperties {
  // The entity flags that are filed; the others cache drawing state.
  static constexpr uint8_t kFiledEntityFlags = 0x1F;

  void takeFrom(const KvDbEntityImpl& vertex);
  bool sameAs(const KvDbEntityImpl& vertex) const;
  void giveTo(KvDbEntityImpl& vertex) const;

  bool taken = false;
  uint8_t setFlags = 0;
  KvDbObjectId layer;
  KvCmEntityColor color;
  KvDbObjectId colorObject;
  uint32_t transparency = 0;
  double linetypeScale = 1.0;
  uint8_t lineWeightIndex = 0;
  KvDbObjectId linetype;
  KvDbObjectId plotStyle;
  int8_t plotStyleType = 0;
  uint8_t entityFlags = 0;
  KvDbObjectId material;
};

// One entry per live vertex in list order as the cache was built. Every array but the points is
// empty while it would only repeat the value a rebuilt vertex takes anyway (flag 0, height 0,
// the constant width for both widths, bulge 0, tangent 0, identifier 0); once an array is in use
// it holds every vertex's own value, so a rebuilt vertex is the vertex that was let go.
class KvDb2dPolylineCache : public KvDbObjectReactor {
 public:
  struct Widths {
    double start = 0.0;
    double end = 0.0;
  };

  static KvSmartPtr<KvDb2dPolylineCache> newCache();
  // The polyline's first change while it is open for write.
  void onFirstChange(const KvDbObject* object) override;

  int32_t size() const { return int32_t(points.size()); }
  uint8_t flagAt(int32_t i) const { return size_t(i) < flags.size() ? flags[size_t(i)] : 0; }
  double heightAt(int32_t i) const { return size_t(i) < heights.size() ? heights[size_t(i)] : 0.0; }
  Widths widthsAt(int32_t i) const {
    return size_t(i) < widths.size() ? widths[size_t(i)] : Widths{constantWidth, constantWidth};
  }
  double bulgeAt(int32_t i) const { return size_t(i) < bulges.size() ? bulges[size_t(i)] : 0.0; }
  double tangentAt(int32_t i) const {
    return size_t(i) < tangents.size() ? tangents[size_t(i)] : 0.0;
  }
  int32_t identifierAt(int32_t i) const {
    return size_t(i) < identifiers.size() ? identifiers[size_t(i)] : 0;
  }

  std::vector<uint8_t> flags;
  std::vector<KvGePoint2d> points;
  std::vector<double> heights;
  std::vector<Widths> widths;
  // The first vertex's start width.
  double constantWidth = 0.0;
  std::vector<double> bulges;
  std::vector<double> tangents;
  std::vector<int32_t> identifiers;
  KvDbVertexCommonProperties common;
};

// Positions and flag bytes of a 3D polyline's live vertices. The flag list starts at the first
// vertex whose flags are not those of a new 3D polyline vertex (32), with 32 for each vertex
// before it; past its end every vertex has 32.
class KvDb3dPolylineCache : public KvDbObjectReactor {
 public:
  static KvSmartPtr<KvDb3dPolylineCache> newCache();
  void onFirstChange(const KvDbObject* object) override;

  int32_t size() const { return int32_t(points.size()); }
  uint8_t flagAt(int32_t i) const;

  std::vector<uint8_t> flags;
  std::vector<KvGePoint3d> points;
  KvDbVertexCommonProperties common;
};

// Stands in the stub of an unloaded vertex: its cache index. The polyline is the stub's owner;
// the rebuilt vertex takes the cache's common properties and the values of its entry. Rebuilding
// raises KvError_NotThatKindOfClass when the owner is no Polyline and KvError_InvalidIndex when
// its cache has no such entry.
template <class Polyline, class Vertex>
class KvDbPolylineCacheResolverOf : public KvDbStubResolver {
 public:
  KvDbPolylineCacheResolverOf(KvDbStub* stub, int32_t index) : stub_(stub), index_(index) {}
  int32_t index() const { return index_; }

 protected:
  KvSmartPtr<KvDbObject> resolve() const override;

 private:
  KvDbStub* stub_;
  int32_t index_;
};

class KvPlineCacheResolver : public KvDbPolylineCacheResolverOf<KvDb2dPolyline, KvDb2dVertex> {
 public:
  using KvDbPolylineCacheResolverOf::KvDbPolylineCacheResolverOf;
  static KvRxObjectPtr newResolver(KvDbStub* stub, int32_t index);
};

class Kv3dPolylineCacheResolver
    : public KvDbPolylineCacheResolverOf<KvDb3dPolyline, KvDb3dPolylineVertex> {
 public:
  using KvDbPolylineCacheResolverOf::KvDbPolylineCacheResolverOf;
  static KvRxObjectPtr newResolver(KvDbStub* stub, int32_t index);
};

// Whether a vertex keeps nothing but its values and common properties (no extended data,
// extension dictionary, reactors, fields, proxy graphics or visual styles) and is of the class a
// rebuild makes.
bool kvdbVertexHoldsOnlyItsOwn(const KvDbEntity& vertex, const KvRxClass* rebuiltClass);
// Lets a vertex the caller holds go from its stub, which then holds the resolver; the caller's
// reference is dropped (the vertex is freed). False, with nothing changed, when somebody else
// still holds the vertex or its stub holds anything but the vertex.
bool kvdbUnloadVertex(KvSmartPtr<KvDbObject>& vertex, KvDbObjectId polyline,
                      const KvRxObjectPtr& resolver);
// Puts a rebuilt vertex into its stub as a closed object, as a load leaves it.
void kvdbAttachRebuiltVertex(KvDbStub* stub, KvDbEntity* vertex);
// The last step of a full read while the host's PLINECACHE is on: every 2D and 3D polyline of
// every block whose load conversion asked for its cache gets it.
void kvdbBuildVertexCachesAfterRead(KvDbDatabase* database);

#endif  // KV_DB_POLYLINE_VERTEX_CACHE_H
