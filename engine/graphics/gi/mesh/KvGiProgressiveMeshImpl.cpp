#include "KvGiProgressiveMeshImpl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "KvRaise.h"
#include "KvStreamBuf.h"

namespace {

const KvGeExtents3d kNoExtents;

}  // namespace

bool KvGiProgressiveMeshImpl::shell(std::vector<KvGePoint3d>& vertices,
                                    std::vector<int32_t>& faceList) const {
  if (!core_) return false;
  return core_->shell(vertices, faceList);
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
  // An empty range (minimum = maximum) divides by zero: the finest level is the sound answer.
  if (std::isnan(level)) return levelCount();
  if (level < 0.0) return 0;
  if (level > n) return levelCount();
  return static_cast<uint32_t>(level);
}

const KvGeExtents3d& KvGiProgressiveMeshImpl::extents() const {
  return core_ ? core_->extents() : kNoExtents;
}

KvGiProgressiveMeshPtr KvGiProgressiveMeshImpl::createFor(
    std::unique_ptr<KvGiProgressiveMeshCore> core) {
  KvSmartPtr<KvGiProgressiveMeshImpl> made =
      KvRxObjectImpl<KvGiProgressiveMeshImpl>::createObject();
  made->setCore(std::move(core));
  return KvGiProgressiveMeshPtr(made.get());
}

uint8_t KvGiProgressiveMeshGenerator::setShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                               int32_t faceListLength, const int32_t* faceList) {
  report_ = 0;
  mesh_ = std::make_unique<KvGiFullMesh>();
  for (int32_t i = 0; vertices && i < vertexCount; ++i) mesh_->addVertex(i + 1, vertices[i]);
  int32_t faceId = 1;
  for (int64_t i = 0; faceList && i < faceListLength;) {
    const int32_t c = faceList[i];
    const int64_t span = std::llabs(static_cast<int64_t>(c));
    // A face running past the end of the list is not taken.
    if (i + span >= faceListLength) {
      report_ |= kKvGiShellBadFace;
      break;
    }
    if (c == 3) {
      addTriangle(faceId, faceList[i + 1], faceList[i + 2], faceList[i + 3]);
      faceId += 1;
    } else if (c == 4) {
      report_ |= kKvGiShellQuadsSplit;
      addTriangle(faceId, faceList[i + 1], faceList[i + 2], faceList[i + 3]);
      addTriangle(faceId + 1, faceList[i + 1], faceList[i + 3], faceList[i + 4]);
      faceId += 2;
    } else {
      report_ |= kKvGiShellBadFace;
    }
    i += span + 1;
  }
  return report_;
}

void KvGiProgressiveMeshGenerator::addTriangle(int32_t faceId, int32_t i0, int32_t i1,
                                               int32_t i2) {
  std::vector<KvGiFullMesh::Vertex*> loop;
  for (int32_t i : {i0, i1, i2}) {
    KvGiFullMesh::Vertex* v = i >= 0 && i < INT32_MAX ? mesh_->vertexById(i + 1) : nullptr;
    if (!v) {
      report_ |= kKvGiShellBadFace;
      return;
    }
    loop.push_back(v);
  }
  switch (mesh_->validateFace(loop, true)) {
    case KvGiFullMesh::kFaceOk: mesh_->addFace(faceId, loop); break;
    case KvGiFullMesh::kRepeatedVertex: report_ |= kKvGiShellRepeatedVertex; break;
    case KvGiFullMesh::kDirectedEdgeInUse: report_ |= kKvGiShellDirectedEdgeInUse; break;
    case KvGiFullMesh::kDegenerateNormal: report_ |= kKvGiShellDegenerateNormal; break;
    default: report_ |= kKvGiShellBadFace; break;
  }
}

KvGiProgressiveMeshPtr KvGiProgressiveMeshGenerator::generate() {
  // A shell none of whose faces could be taken has no surface to build from.
  if (!mesh_ || mesh_->faces().empty() || !mesh_->isNice()) return KvGiProgressiveMeshPtr();
  KvGiMeshSimplifier simplifier(*mesh_);
  simplifier.setOptions(options_);
  simplifier.simplify();
  std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
  // Face normals can always be delivered, besides what the builder found.
  core->setDataFlags(core->vertexDataFlags(), core->faceDataFlags() | 4, core->edgeDataFlags());
  return KvGiProgressiveMeshImpl::createFor(std::move(core));
}

bool KvGiProgressiveMeshExImpl::shell(std::vector<KvGePoint3d>& vertices,
                                      std::vector<int32_t>& faceList) const {
  if (mesh_) return mesh_->shell(vertices, faceList);
  vertices = shell_.vertices;
  faceList = shell_.faceList;
  return !shell_.vertices.empty() && !shell_.faceList.empty();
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

void KvGiProgressiveMeshExImpl::ShellData::set(int32_t vertexCount, const KvGePoint3d* points,
                                               int32_t faceListLength, const int32_t* list) {
  clear();
  for (int32_t i = 0; points && i < vertexCount; ++i) {
    if (i == 0) extents = KvGeExtents3d(points[0], points[0]);
    extents.include(points[i]);
    vertices.push_back(points[i]);
  }
  if (list && faceListLength > 0) faceList.assign(list, list + faceListLength);
  for (size_t i = 0; i < faceList.size();) {
    const int32_t c = faceList[i];
    if (c > 0) {
      ++faceCount;
      edgeCount += c;
    }
    i += static_cast<size_t>(std::llabs(static_cast<int64_t>(c))) + 1;
  }
}

uint64_t KvGiProgressiveMeshExImpl::ShellData::memoryUsage() const {
  return 24ull * (vertices.size() + vertexNormals.size() + vertexMappings.size() +
                  faceNormals.size()) +
         4ull * (vertexColors.size() + faceMaterials.size() + faceColors.size()) +
         (faceList.size() + 4) + edgeValues.size() + 76;
}

uint8_t KvGiProgressiveMeshExImpl::setShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                            int32_t faceListLength, const int32_t* faceList) {
  shell_.set(vertexCount, vertices, faceListLength, faceList);
  // The report tells what a generation would leave out.
  KvGiProgressiveMeshGenerator probe;
  return probe.setShell(vertexCount, vertices, faceListLength, faceList);
}

bool KvGiProgressiveMeshExImpl::generate() {
  if (shell_.vertices.empty() || shell_.faceList.empty()) return false;
  KvGiProgressiveMeshGenerator generator;
  generator.setOptions(options_);
  const uint8_t report = generator.setShell(
      static_cast<int32_t>(shell_.vertices.size()), shell_.vertices.data(),
      static_cast<int32_t>(shell_.faceList.size()), shell_.faceList.data());
  if (report & rejectMask_) return false;
  mesh_ = generator.generate();
  if (mesh_) shell_.clear();
  return !mesh_.isNull();
}

bool KvGiProgressiveMeshExImpl::generate(const ShellAttributes& in) {
  if (shell_.vertices.empty() || shell_.faceList.empty()) return false;
  // Each array takes its full count: missing entries default, extra ones are not kept.
  auto keep = [](auto& to, const auto* from, size_t count, const auto& fill) {
    to.clear();
    if (!from) return;
    to.assign(count, fill);
    std::copy_n(from->begin(), std::min(count, from->size()), to.begin());
  };
  const size_t vertices = shell_.vertices.size();
  const size_t faces = size_t(shell_.faceCount);
  const size_t edges = size_t(shell_.edgeCount);
  const KvCmEntityColor none(uint32_t(KvCmEntityColor::kNone) << 24);
  keep(shell_.vertexNormals, in.vertexNormals, vertices, KvGeVector3d(0, 0, 0));
  keep(shell_.vertexColors, in.vertexColors, vertices, none);
  keep(shell_.vertexMappings, in.vertexMappings, vertices, KvGePoint3d());
  keep(shell_.faceMaterials, in.faceMaterials, faces, 0u);
  keep(shell_.faceColors, in.faceColors, faces, none);
  keep(shell_.faceNormals, in.faceNormals, faces, KvGeVector3d(0, 0, 0));
  keep(shell_.edgeValues, in.edgeValues, edges, uint8_t(0));
  return generate();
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

namespace {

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
double takeDouble(KvStreamBuf* s) {
  const uint64_t raw = take(s, 8);
  const uint32_t exponent = uint32_t(raw >> 52) & 0x7FFu;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double d = 0;
  std::memcpy(&d, &raw, 8);
  return d;
}
// A count whose records cannot all be in the bytes left is refused before it sizes anything.
uint32_t takeCount(KvStreamBuf* s, uint64_t recordBytes) {
  const uint32_t n = uint32_t(take(s, 4));
  if (uint64_t(n) > (s->size() - s->position()) / recordBytes) kvThrowError(eEndOfFile);
  return n;
}
// An attribute array is empty or has one entry per vertex, face or edge.
uint32_t takeArrayCount(KvStreamBuf* s, uint64_t recordBytes, int64_t expected) {
  const uint32_t n = takeCount(s, recordBytes);
  if (n != 0 && int64_t(n) != expected) kvThrowError(eInvalidInput);
  return n;
}
void putPoint(KvStreamBuf* s, double x, double y, double z) {
  putDouble(s, x);
  putDouble(s, y);
  putDouble(s, z);
}

}  // namespace

void KvGiProgressiveMeshExImpl::ShellData::write(KvStreamBuf* s,
                                                 KvGiMeshHandleSource* handles) const {
  put(s, vertices.size(), 4);
  for (const KvGePoint3d& p : vertices) putPoint(s, p.x, p.y, p.z);
  put(s, faceList.size(), 4);
  for (int32_t x : faceList) put(s, static_cast<uint32_t>(x), 4);
  put(s, vertexNormals.size(), 4);
  for (const KvGeVector3d& n : vertexNormals) putPoint(s, n.x, n.y, n.z);
  put(s, vertexColors.size(), 4);
  for (const KvCmEntityColor& c : vertexColors) put(s, c.color(), 4);
  put(s, vertexMappings.size(), 4);
  for (const KvGePoint3d& m : vertexMappings) putPoint(s, m.x, m.y, m.z);
  put(s, faceNormals.size(), 4);
  for (const KvGeVector3d& n : faceNormals) putPoint(s, n.x, n.y, n.z);
  put(s, faceColors.size(), 4);
  for (const KvCmEntityColor& c : faceColors) put(s, c.color(), 4);
  put(s, handles ? faceMaterials.size() : 0, 4);
  if (handles)
    for (uint32_t material : faceMaterials) put(s, material != 0 ? handles->handleOf(material) : 0, 8);
  put(s, edgeValues.size(), 4);
  for (uint8_t value : edgeValues) put(s, value, 2);
}

void KvGiProgressiveMeshExImpl::ShellData::read(KvStreamBuf* s, KvGiMeshHandleResolver* resolver) {
  ShellData next;
  std::vector<KvGePoint3d> points(takeCount(s, 24));
  for (KvGePoint3d& p : points) {
    p.x = takeDouble(s);
    p.y = takeDouble(s);
    p.z = takeDouble(s);
  }
  std::vector<int32_t> list(takeCount(s, 4));
  for (int32_t& x : list) x = static_cast<int32_t>(take(s, 4));
  next.set(int32_t(points.size()), points.data(), int32_t(list.size()), list.data());
  const int64_t vertexCount = int64_t(next.vertices.size());
  next.vertexNormals.resize(takeArrayCount(s, 24, vertexCount));
  for (KvGeVector3d& n : next.vertexNormals) {
    n.x = takeDouble(s);
    n.y = takeDouble(s);
    n.z = takeDouble(s);
  }
  next.vertexColors.resize(takeArrayCount(s, 4, vertexCount));
  // An unknown method byte raises eInvalidInput.
  for (KvCmEntityColor& c : next.vertexColors) c.assignColor(uint32_t(take(s, 4)));
  next.vertexMappings.resize(takeArrayCount(s, 24, vertexCount));
  for (KvGePoint3d& m : next.vertexMappings) {
    m.x = takeDouble(s);
    m.y = takeDouble(s);
    m.z = takeDouble(s);
  }
  next.faceNormals.resize(takeArrayCount(s, 24, next.faceCount));
  for (KvGeVector3d& n : next.faceNormals) {
    n.x = takeDouble(s);
    n.y = takeDouble(s);
    n.z = takeDouble(s);
  }
  next.faceColors.resize(takeArrayCount(s, 4, next.faceCount));
  for (KvCmEntityColor& c : next.faceColors) c.assignColor(uint32_t(take(s, 4)));
  const uint32_t materials = takeArrayCount(s, 8, next.faceCount);
  // Handles are read and dropped without a resolver: the faces keep no material.
  if (resolver) next.faceMaterials.resize(materials);
  for (uint32_t i = 0; i < materials; ++i) {
    const uint64_t handle = take(s, 8);
    if (resolver)
      next.faceMaterials[i] = handle != 0 ? resolver->materialOf(uint32_t(handle), uint32_t(handle >> 32)) : 0;
  }
  next.edgeValues.resize(takeArrayCount(s, 2, next.edgeCount));
  for (uint8_t& value : next.edgeValues) value = uint8_t(take(s, 2) & 0xFFu);
  *this = std::move(next);
}

bool KvGiProgressiveMeshExImpl::write(KvStreamBuf* stream, KvGiMeshHandleSource* handles,
                                      int32_t version) const {
  if (!stream || version < 0) return false;
  if (mesh_) {
    const KvGiProgressiveMeshImpl* held = dynamic_cast<const KvGiProgressiveMeshImpl*>(mesh_.get());
    put(stream, 1, 2);
    if (held && held->core()) return held->core()->write(stream, version, handles);
    return mesh_->write(stream, version);
  }
  put(stream, 0, 2);
  shell_.write(stream, handles);
  return true;
}

bool KvGiProgressiveMeshExImpl::read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver,
                                     int32_t version) {
  return readRecord(stream, nullptr, resolver, version);
}

bool KvGiProgressiveMeshExImpl::readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* reader,
                                             KvGiMeshHandleResolver* resolver, int32_t version) {
  if (!reader) return false;
  return readRecord(stream, reader, resolver, version);
}

bool KvGiProgressiveMeshExImpl::readRecord(KvStreamBuf* stream, KvGiVertexSplitReader* reader,
                                           KvGiMeshHandleResolver* resolver, int32_t version) {
  if (!stream || version < 0) return false;
  // Any value but 0 means a core follows.
  if (take(stream, 2) != 0) {
    auto core = std::make_unique<KvGiProgressiveMeshCore>();
    const bool done = reader ? core->readStreamed(stream, reader, version, resolver)
                             : core->read(stream, version, resolver);
    if (!done) return false;
    shell_.clear();
    mesh_ = KvGiProgressiveMeshImpl::createFor(std::move(core));
    return true;
  }
  shell_.read(stream, resolver);
  // The shell read is what the object holds now: a mesh held before would answer for it.
  mesh_ = nullptr;
  return true;
}

void kvgiInstallMeshClasses() {
  if (KvRxClass* c = KvGiProgressiveMeshEx::staticClass())
    c->assignConstructor([]() -> KvRxObjectPtr {
      return KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
    });
}
