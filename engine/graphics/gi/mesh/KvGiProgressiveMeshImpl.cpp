#include "KvGiProgressiveMeshImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KvGePoint2d.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiProgressiveMeshGenerator.h"
#include "KvGiViewport.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

namespace {

const KvGeExtents3d kNoExtents;

void put(KvStreamBuf* s, uint64_t v, int n) {
  uint8_t b[8];
  for (int i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
  s->writeBytes(b, uint32_t(n));
}
uint64_t take(KvStreamBuf* s, int n) {
  uint8_t b[8] = {};
  s->readBytes(b, uint32_t(n));
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t(b[i]) << (8 * i);
  return v;
}
void putDouble(KvStreamBuf* s, double d) {
  uint64_t raw = 0;
  std::memcpy(&raw, &d, 8);
  put(s, raw, 8);
}
// Zero, subnormal, infinite and NaN values read as 0.
double takeDouble(KvStreamBuf* s) {
  const uint64_t raw = take(s, 8);
  const uint32_t exponent = uint32_t(raw >> 52) & 0x7FFu;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double d = 0;
  std::memcpy(&d, &raw, 8);
  return d;
}
void putTriple(KvStreamBuf* s, double x, double y, double z) {
  putDouble(s, x);
  putDouble(s, y);
  putDouble(s, z);
}
// A count whose records cannot all be in the bytes left is refused before it sizes anything.
uint32_t takeCount(KvStreamBuf* s, uint64_t recordBytes) {
  const uint32_t n = uint32_t(take(s, 4));
  if (uint64_t(n) > (s->size() - s->position()) / recordBytes) kvThrowError(eEndOfFile);
  return n;
}
// An attribute array of a shell record is empty or has one entry per element it belongs to.
uint32_t takeAttributeCount(KvStreamBuf* s, uint64_t recordBytes, int64_t elements) {
  const uint32_t n = takeCount(s, recordBytes);
  if (n != 0 && int64_t(n) != elements) kvThrowError(eInvalidInput);
  return n;
}

template <typename T>
std::vector<T> copied(const T* values, int64_t count) {
  return values && count > 0 ? std::vector<T>(values, values + count) : std::vector<T>();
}

}  // namespace

// ---- The progressive mesh ----

bool KvGiProgressiveMeshImpl::shell(std::vector<KvGePoint3d>& vertices,
                                    std::vector<int32_t>& faceList) const {
  if (!core_) return false;
  return core_->shell(vertices, faceList);
}

uint8_t KvGiProgressiveMeshImpl::vertexData(KvGiMeshVertexAttributes& out,
                                            uint8_t requested) const {
  out = KvGiMeshVertexAttributes();
  if (!core_) return 0;
  KvGiProgressiveMeshCore::VertexData data;
  const uint8_t delivered = core_->vertexData(data, requested);
  out.normals = std::move(data.normals);
  out.colors = std::move(data.colors);
  out.mappings = std::move(data.mappings);
  return delivered;
}

uint8_t KvGiProgressiveMeshImpl::faceData(KvGiMeshFaceAttributes& out, uint8_t requested) const {
  out = KvGiMeshFaceAttributes();
  if (!core_) return 0;
  KvGiProgressiveMeshCore::FaceData data;
  const uint8_t delivered = core_->faceData(data, requested);
  out.materials.assign(data.materials.begin(), data.materials.end());
  out.colors = std::move(data.colors);
  out.normals = std::move(data.normals);
  return delivered;
}

uint8_t KvGiProgressiveMeshImpl::edgeData(std::vector<uint8_t>& out, uint8_t requested) const {
  out.clear();
  return core_ ? core_->edgeData(out, requested) : 0;
}

uint32_t KvGiProgressiveMeshImpl::levelForSize(bool useSquareRoot, double size) const {
  const double n = levelCount();
  const double mn = lodRange_.first;
  const double mx = lodRange_.second;
  if (size < mn) return 0;
  if (size > mx) return levelCount();
  double level = 0.0;
  if (useSquareRoot) {
    const double k = n / (std::sqrt(mx) - std::sqrt(mn));
    level = std::trunc(std::trunc(k * std::sqrt(size)) - k * std::sqrt(mn));
  } else {
    const double k = n / (mx * mx - mn * mn);
    level = std::trunc(std::trunc(k * size * size) - k * mn * mn);
  }
  // An empty range (minimum = maximum) divides by zero, and a size that is no number compares
  // with nothing: the finest level is the sound answer.
  if (std::isnan(level)) return levelCount();
  if (level < 0.0) return 0;
  if (level > n) return levelCount();
  return static_cast<uint32_t>(level);
}

int32_t KvGiProgressiveMeshImpl::selectLevel(int32_t mode, const KvGiViewport* view,
                                             void* argument) {
  if (!view || !core_) return -1;
  int32_t level = 0;
  if (mode == 0) {
    if (!selector_) return -1;
    level = selector_->selectLevel(this, view, argument);
  } else {
    const KvGeExtents3d& box = extents();
    // An empty box (minimum above maximum) has no size on screen: its diagonal counts as 0,
    // not as the length between its sentinels, which would ask for the finest level.
    const double diagonal =
        box.isValidExtents() ? (box.maxPoint - box.minPoint).length() : 0.0;
    const bool perspective = view->isPerspective();
    const KvGePoint3d reference = view->referencePoint();
    KvGePoint2d pixels(0.0, 0.0);
    view->pixelsPerUnit(reference, pixels, perspective);
    const double size = diagonal * std::max(pixels.x, pixels.y);
    level = static_cast<int32_t>(levelForSize(mode == 2, size));
  }
  // A selector's -1 or any other value beyond the finest level is no level.
  if (static_cast<uint32_t>(level) > levelCount()) return -1;
  setLevel(static_cast<uint32_t>(level));
  return level;
}

const KvGeExtents3d& KvGiProgressiveMeshImpl::extents() const {
  return core_ ? core_->extents() : kNoExtents;
}

bool KvGiProgressiveMeshImpl::write(KvStreamBuf* stream, KvGiMeshHandleSource* handles,
                                    int32_t version) const {
  if (version < 0) return false;
  return core_ && core_->write(stream, version, handles);
}

bool KvGiProgressiveMeshImpl::isStreamed() const { return core_ && core_->isStreamed(); }

void KvGiProgressiveMeshImpl::loadAllSplits() {
  if (core_) core_->loadAllSplits();
}

KvGiProgressiveMeshPtr KvGiProgressiveMeshImpl::createFor(
    std::unique_ptr<KvGiProgressiveMeshCore> core) {
  KvSmartPtr<KvGiProgressiveMeshImpl> made =
      KvRxObjectImpl<KvGiProgressiveMeshImpl>::createObject();
  made->setCore(std::move(core));
  return KvGiProgressiveMeshPtr(made.get());
}

// ---- The held shell ----

void KvGiProgressiveMeshExImpl::ShellData::clear() { *this = ShellData(); }

void KvGiProgressiveMeshExImpl::ShellData::set(int32_t vertexCount, const KvGePoint3d* points,
                                               int32_t faceListLength, const int32_t* faces) {
  clear();
  if (points && vertexCount > 0) {
    vertices.assign(points, points + vertexCount);
    extents = KvGeExtents3d(points[0], points[0]);
    for (const KvGePoint3d& p : vertices) extents.include(p);
  }
  if (faces && faceListLength > 0) faceList.assign(faces, faces + faceListLength);
  // Hole loops (negative counts) are stepped over, never walked backwards; a face that runs
  // past the end of the list is no face.
  const int64_t length = int64_t(faceList.size());
  for (int64_t i = 0; i < length;) {
    const int32_t c = faceList[size_t(i)];
    const int64_t span = std::llabs(static_cast<int64_t>(c));
    if (i + span >= length) break;
    if (c > 0) {
      ++faceCount;
      edgeCount += c;
    }
    i += span + 1;
  }
}

uint64_t KvGiProgressiveMeshExImpl::ShellData::memoryUsage() const {
  return 24ull * (uint64_t(vertices.size()) + vertexNormals.size() + vertexMappings.size() +
                  faceNormals.size()) +
         4ull * (uint64_t(vertexColors.size()) + faceMaterials.size() + faceColors.size()) +
         (uint64_t(faceList.size()) + 4) + edgeValues.size() + 76;
}

void KvGiProgressiveMeshExImpl::ShellData::write(KvStreamBuf* s,
                                                 KvGiMeshHandleSource* handles) const {
  put(s, vertices.size(), 4);
  for (const KvGePoint3d& p : vertices) putTriple(s, p.x, p.y, p.z);
  put(s, faceList.size(), 4);
  for (int32_t x : faceList) put(s, static_cast<uint32_t>(x), 4);
  put(s, vertexNormals.size(), 4);
  for (const KvGeVector3d& n : vertexNormals) putTriple(s, n.x, n.y, n.z);
  put(s, vertexColors.size(), 4);
  for (KvCmEntityColor c : vertexColors) put(s, c.color(), 4);
  put(s, vertexMappings.size(), 4);
  for (const KvGePoint3d& p : vertexMappings) putTriple(s, p.x, p.y, p.z);
  put(s, faceNormals.size(), 4);
  for (const KvGeVector3d& n : faceNormals) putTriple(s, n.x, n.y, n.z);
  put(s, faceColors.size(), 4);
  for (KvCmEntityColor c : faceColors) put(s, c.color(), 4);
  // Without a handle source a material has no form a stream can hold.
  put(s, handles ? faceMaterials.size() : 0, 4);
  if (handles)
    for (uint64_t m : faceMaterials) put(s, m ? handles->handleOf(m) : 0, 8);
  put(s, edgeValues.size(), 4);
  for (uint8_t v : edgeValues) put(s, v, 2);
}

void KvGiProgressiveMeshExImpl::ShellData::read(KvStreamBuf* s,
                                                KvGiMeshHandleResolver* resolver) {
  clear();
  std::vector<KvGePoint3d> points(takeCount(s, 24));
  for (KvGePoint3d& p : points) {
    p.x = takeDouble(s);
    p.y = takeDouble(s);
    p.z = takeDouble(s);
  }
  std::vector<int32_t> faces(takeCount(s, 4));
  for (int32_t& x : faces) x = static_cast<int32_t>(take(s, 4));
  // Everything goes into a shell of its own first, so that a raise leaves this one empty.
  ShellData in;
  in.set(int32_t(points.size()), points.data(), int32_t(faces.size()), faces.data());
  in.vertexAttributeCount = int32_t(in.vertices.size());
  in.faceAttributeCount = in.faceCount;
  in.edgeValueCount = in.edgeCount;
  auto triples = [s](uint32_t n, auto& out) {
    out.resize(n);
    for (auto& t : out) {
      t.x = takeDouble(s);
      t.y = takeDouble(s);
      t.z = takeDouble(s);
    }
  };
  auto colors = [s](uint32_t n, std::vector<KvCmEntityColor>& out) {
    out.resize(n);
    // An unknown method byte raises eInvalidInput.
    for (KvCmEntityColor& c : out) c.assignColor(uint32_t(take(s, 4)));
  };
  triples(takeAttributeCount(s, 24, in.vertexAttributeCount), in.vertexNormals);
  colors(takeAttributeCount(s, 4, in.vertexAttributeCount), in.vertexColors);
  triples(takeAttributeCount(s, 24, in.vertexAttributeCount), in.vertexMappings);
  triples(takeAttributeCount(s, 24, in.faceAttributeCount), in.faceNormals);
  colors(takeAttributeCount(s, 4, in.faceAttributeCount), in.faceColors);
  const uint32_t materials = takeAttributeCount(s, 8, in.faceAttributeCount);
  // Handles without a resolver are read and dropped.
  if (resolver) in.faceMaterials.reserve(materials);
  for (uint32_t i = 0; i < materials; ++i) {
    const uint64_t handle = take(s, 8);
    if (resolver)
      in.faceMaterials.push_back(
          handle ? resolver->materialOf(uint32_t(handle), uint32_t(handle >> 32)) : 0);
  }
  in.edgeValues.resize(takeAttributeCount(s, 2, in.edgeValueCount));
  for (uint8_t& v : in.edgeValues) v = uint8_t(take(s, 2));
  *this = std::move(in);
}

// ---- The shell holder ----

bool KvGiProgressiveMeshExImpl::shell(std::vector<KvGePoint3d>& vertices,
                                      std::vector<int32_t>& faceList) const {
  if (mesh_) return mesh_->shell(vertices, faceList);
  vertices = shell_.vertices;
  faceList = shell_.faceList;
  return !shell_.vertices.empty() && !shell_.faceList.empty();
}

uint8_t KvGiProgressiveMeshExImpl::vertexData(KvGiMeshVertexAttributes& out,
                                              uint8_t requested) const {
  if (mesh_) return mesh_->vertexData(out, requested);
  out = KvGiMeshVertexAttributes();
  uint8_t delivered = 0;
  if ((requested & kKvGiVertexNormals) && !shell_.vertexNormals.empty()) {
    out.normals = shell_.vertexNormals;
    delivered |= kKvGiVertexNormals;
  }
  if ((requested & kKvGiVertexColors) && !shell_.vertexColors.empty()) {
    out.colors = shell_.vertexColors;
    delivered |= kKvGiVertexColors;
  }
  if ((requested & kKvGiVertexMappings) && !shell_.vertexMappings.empty()) {
    out.mappings = shell_.vertexMappings;
    delivered |= kKvGiVertexMappings;
  }
  return delivered;
}

uint8_t KvGiProgressiveMeshExImpl::faceData(KvGiMeshFaceAttributes& out, uint8_t requested) const {
  if (mesh_) return mesh_->faceData(out, requested);
  out = KvGiMeshFaceAttributes();
  uint8_t delivered = 0;
  if ((requested & kKvGiFaceMaterials) && !shell_.faceMaterials.empty()) {
    out.materials = shell_.faceMaterials;
    delivered |= kKvGiFaceMaterials;
  }
  if ((requested & kKvGiFaceColors) && !shell_.faceColors.empty()) {
    out.colors = shell_.faceColors;
    delivered |= kKvGiFaceColors;
  }
  if ((requested & kKvGiFaceNormals) && !shell_.faceNormals.empty()) {
    out.normals = shell_.faceNormals;
    delivered |= kKvGiFaceNormals;
  }
  return delivered;
}

uint8_t KvGiProgressiveMeshExImpl::edgeData(std::vector<uint8_t>& out, uint8_t requested) const {
  if (mesh_) return mesh_->edgeData(out, requested);
  out.clear();
  if (!(requested & kKvGiEdgeValues) || shell_.edgeValues.empty()) return 0;
  out = shell_.edgeValues;
  return kKvGiEdgeValues;
}

uint32_t KvGiProgressiveMeshExImpl::faceCount() const {
  return mesh_ ? mesh_->faceCount() : static_cast<uint32_t>(shell_.faceCount);
}

uint32_t KvGiProgressiveMeshExImpl::vertexCount() const {
  return mesh_ ? mesh_->vertexCount() : static_cast<uint32_t>(shell_.vertices.size());
}

const KvGeExtents3d& KvGiProgressiveMeshExImpl::extents() const {
  return mesh_ ? mesh_->extents() : shell_.extents;
}

uint8_t KvGiProgressiveMeshExImpl::setShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                            int32_t faceListLength, const int32_t* faceList) {
  shell_.set(vertexCount, vertices, faceListLength, faceList);
  // The report tells what a generation would leave out.
  KvGiProgressiveMeshGeneratorImpl probe;
  return probe.setShell(vertexCount, vertices, faceListLength, faceList);
}

bool KvGiProgressiveMeshExImpl::generate(const KvGiVertexData* vertexData,
                                         const KvGiFaceData* faceData,
                                         const KvGiEdgeData* edgeData) {
  if (shell_.vertices.empty() || shell_.faceList.empty()) return false;
  const int64_t vertices = int64_t(shell_.vertices.size());
  shell_.vertexAttributeCount = int32_t(vertices);
  shell_.vertexNormals = copied(vertexData ? vertexData->normals : nullptr, vertices);
  shell_.vertexColors = copied(vertexData ? vertexData->trueColors : nullptr, vertices);
  shell_.vertexMappings = copied(vertexData ? vertexData->mappingCoords : nullptr, vertices);
  shell_.faceAttributeCount = shell_.faceCount;
  shell_.faceColors = copied(faceData ? faceData->trueColors : nullptr, shell_.faceCount);
  shell_.faceNormals = copied(faceData ? faceData->normals : nullptr, shell_.faceCount);
  shell_.faceMaterials.clear();
  if (faceData && faceData->materials)
    for (int32_t i = 0; i < shell_.faceCount; ++i)
      shell_.faceMaterials.push_back(reinterpret_cast<uintptr_t>(faceData->materials[i]));
  shell_.edgeValueCount = shell_.edgeCount;
  shell_.edgeValues = copied(edgeData ? edgeData->visibility() : nullptr, shell_.edgeCount);

  KvGiProgressiveMeshGeneratorImpl generator;
  generator.setOptions(options_);
  const uint8_t report =
      generator.setShell(int32_t(shell_.vertices.size()), shell_.vertices.data(),
                         int32_t(shell_.faceList.size()), shell_.faceList.data());
  if (report & rejectMask_) return false;
  // Face and edge arrays follow the shell's faces; once a face was split or left out they no
  // longer line up with the triangles.
  mesh_ = generator.generate(vertexData, report ? nullptr : faceData, report ? nullptr : edgeData);
  if (mesh_) shell_.clear();
  return !mesh_.isNull();
}

void KvGiProgressiveMeshExImpl::setProgressiveMesh(const KvGiProgressiveMeshPtr& mesh) {
  shell_.clear();
  mesh_ = mesh;
}

bool KvGiProgressiveMeshExImpl::isValid() const {
  return !mesh_.isNull() || (!shell_.vertices.empty() && !shell_.faceList.empty());
}

uint64_t KvGiProgressiveMeshExImpl::memoryUsage() const {
  return shell_.memoryUsage() + (mesh_ ? mesh_->memoryUsage() : 0);
}

bool KvGiProgressiveMeshExImpl::write(KvStreamBuf* stream, KvGiMeshHandleSource* handles,
                                      int32_t version) const {
  if (!stream || version < 0) return false;
  if (mesh_) {
    put(stream, 1, 2);
    return mesh_->write(stream, handles, version);
  }
  put(stream, 0, 2);
  shell_.write(stream, handles);
  return true;
}

bool KvGiProgressiveMeshExImpl::readWith(KvStreamBuf* stream, KvGiVertexSplitReader* splits,
                                         KvGiMeshHandleResolver* resolver, int32_t version,
                                         bool streamed) {
  if (!stream || version < 0) return false;
  shell_.clear();
  // What is read is what the object holds now: a mesh kept from before would answer every query
  // in its place and be written instead of it, also after a read that raised halfway.
  mesh_ = nullptr;
  if (take(stream, 2) == 0) {
    shell_.read(stream, resolver);
    return true;
  }
  KvGiProgressiveMeshGeneratorImpl generator;
  mesh_ = streamed ? generator.readStreamed(stream, splits, resolver, version)
                   : generator.read(stream, resolver, version);
  return !mesh_.isNull();
}

bool KvGiProgressiveMeshExImpl::read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver,
                                     int32_t version) {
  return readWith(stream, nullptr, resolver, version, false);
}

bool KvGiProgressiveMeshExImpl::readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* splits,
                                             KvGiMeshHandleResolver* resolver,
                                             int32_t version) {
  return readWith(stream, splits, resolver, version, true);
}

void kvgiInstallMeshClasses() {
  if (KvRxClass* c = KvGiProgressiveMeshEx::staticClass())
    c->assignConstructor([]() -> KvRxObjectPtr {
      return KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
    });
}
