#include "KvGiProgressiveMeshImpl.h"

#include <cmath>
#include <cstdlib>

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
  // Face normals can always be delivered; the shell's attributes are not carried.
  core->setDataFlags(0, 4, 0);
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

void kvgiInstallMeshClasses() {
  if (KvRxClass* c = KvGiProgressiveMeshEx::staticClass())
    c->assignConstructor([]() -> KvRxObjectPtr {
      return KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
    });
}
