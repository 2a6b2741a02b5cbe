#include "KvGiProgressiveMeshImpl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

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
  vertices = vertices_;
  faceList = faceList_;
  return !vertices_.empty() && !faceList_.empty();
}

uint32_t KvGiProgressiveMeshExImpl::faceCount() const {
  return mesh_ ? mesh_->faceCount() : static_cast<uint32_t>(faceCount_);
}

uint32_t KvGiProgressiveMeshExImpl::vertexCount() const {
  return mesh_ ? mesh_->vertexCount() : static_cast<uint32_t>(vertices_.size());
}

const KvGeExtents3d& KvGiProgressiveMeshExImpl::extents() const {
  return mesh_ ? mesh_->extents() : extents_;
}

void KvGiProgressiveMeshExImpl::clearShell() {
  vertices_.clear();
  faceList_.clear();
  faceCount_ = 0;
  edgeCount_ = 0;
  extents_ = KvGeExtents3d();
}

uint8_t KvGiProgressiveMeshExImpl::setShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                            int32_t faceListLength, const int32_t* faceList) {
  clearShell();
  for (int32_t i = 0; vertices && i < vertexCount; ++i) {
    if (i == 0) extents_ = KvGeExtents3d(vertices[0], vertices[0]);
    extents_.include(vertices[i]);
    vertices_.push_back(vertices[i]);
  }
  if (faceList && faceListLength > 0) faceList_.assign(faceList, faceList + faceListLength);
  // Hole loops (negative counts) are stepped over, never walked backwards.
  for (size_t i = 0; i < faceList_.size();) {
    const int32_t c = faceList_[i];
    if (c > 0) {
      ++faceCount_;
      edgeCount_ += c;
    }
    i += static_cast<size_t>(std::llabs(static_cast<int64_t>(c))) + 1;
  }
  // The report tells what a generation would leave out.
  KvGiProgressiveMeshGenerator probe;
  return probe.setShell(vertexCount, vertices, faceListLength, faceList);
}

bool KvGiProgressiveMeshExImpl::generate() {
  if (vertices_.empty() || faceList_.empty()) return false;
  KvGiProgressiveMeshGenerator generator;
  generator.setOptions(options_);
  const uint8_t report =
      generator.setShell(static_cast<int32_t>(vertices_.size()), vertices_.data(),
                         static_cast<int32_t>(faceList_.size()), faceList_.data());
  if (report & rejectMask_) return false;
  mesh_ = generator.generate();
  if (mesh_) clearShell();
  return !mesh_.isNull();
}

void KvGiProgressiveMeshExImpl::setProgressiveMesh(const KvGiProgressiveMeshPtr& mesh) {
  clearShell();
  mesh_ = mesh;
}

bool KvGiProgressiveMeshExImpl::isValid() const {
  return !mesh_.isNull() || (!vertices_.empty() && !faceList_.empty());
}

uint64_t KvGiProgressiveMeshExImpl::memoryUsage() const {
  const uint64_t shell = 24ull * vertices_.size() + (faceList_.size() + 4) + 76;
  return shell + (mesh_ ? mesh_->memoryUsage() : 0);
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

}  // namespace

bool KvGiProgressiveMeshExImpl::write(KvStreamBuf* stream, int32_t version) const {
  if (!stream) return false;
  if (mesh_) {
    put(stream, 1, 2);
    return mesh_->write(stream, version);
  }
  put(stream, 0, 2);
  put(stream, vertices_.size(), 4);
  for (const KvGePoint3d& p : vertices_) {
    putDouble(stream, p.x);
    putDouble(stream, p.y);
    putDouble(stream, p.z);
  }
  put(stream, faceList_.size(), 4);
  for (int32_t x : faceList_) put(stream, static_cast<uint32_t>(x), 4);
  // Vertex normals, colours and mapping coordinates, face normals, colours and materials, edge
  // values: this holder keeps none.
  for (int i = 0; i < 7; ++i) put(stream, 0, 4);
  return true;
}

bool KvGiProgressiveMeshExImpl::read(KvStreamBuf* stream, int32_t version) {
  if (!stream) return false;
  clearShell();
  if (take(stream, 2) != 0) {
    auto core = std::make_unique<KvGiProgressiveMeshCore>();
    if (!core->read(stream, version)) return false;
    mesh_ = KvGiProgressiveMeshImpl::createFor(std::move(core));
    return true;
  }
  // The shell read is what the object holds now: a mesh held before would answer for it.
  mesh_ = nullptr;
  std::vector<KvGePoint3d> vertices(takeCount(stream, 24));
  for (KvGePoint3d& p : vertices) {
    p.x = takeDouble(stream);
    p.y = takeDouble(stream);
    p.z = takeDouble(stream);
  }
  std::vector<int32_t> faceList(takeCount(stream, 4));
  for (int32_t& x : faceList) x = static_cast<int32_t>(take(stream, 4));
  // Attribute arrays would be lost here, so a record carrying any is refused.
  static constexpr uint64_t kAttributeBytes[7] = {24, 4, 24, 24, 4, 8, 2};
  for (uint64_t bytes : kAttributeBytes)
    if (takeCount(stream, bytes) != 0) kvThrowError(eNotImplementedYet);
  setShell(static_cast<int32_t>(vertices.size()), vertices.data(),
           static_cast<int32_t>(faceList.size()), faceList.data());
  return true;
}

void kvgiInstallMeshClasses() {
  if (KvRxClass* c = KvGiProgressiveMeshEx::staticClass())
    c->assignConstructor([]() -> KvRxObjectPtr {
      return KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
    });
}
