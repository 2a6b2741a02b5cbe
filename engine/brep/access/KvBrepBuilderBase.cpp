#include "KvBrepBuilderBase.h"

#include "BrepBuilderValidator.h"
#include "KvError.h"

namespace {

[[noreturn]] void throwBuilderError(KvResult code) { throw KvError(code); }

bool isOfKind(const KvBrepBuilderId& id, KvBrepBuilderId::Kind kind, uint32_t count) {
  return id.kind() == uint32_t(kind) && id.index() < count;
}

template <class T>
void deleteAll(KvArray<T*>& records) {
  for (T* record : records)
    delete record;
  records.clear();
}

}  // namespace

int32_t BrepBuilderFace::loopIndexAt(int32_t position) const {
  if (position < 0 || position >= loops.length()) return -1;
  return int32_t(loops[position]);
}

const KvArray<uint32_t>& BrepBuilderLoop::edgeIndices() const {
  if (edgeCache_.length() != coedges.length()) {
    edgeCache_.clear();
    for (const BrepBuilderCoedge& coedge : coedges)
      edgeCache_.pushBack(coedge.edge);
  }
  return edgeCache_;
}

KvBrepBuilderBase::KvBrepBuilderBase(int32_t constructionFlag)
    : constructionFlag_(constructionFlag) {}

KvBrepBuilderBase::~KvBrepBuilderBase() {
  deleteAll(complexes_);
  deleteAll(shells_);
  deleteAll(faces_);
  deleteAll(vertices_);
  deleteAll(edges_);
  deleteAll(loops_);
}

KvBrepBuilderId KvBrepBuilderBase::addComplex() {
  complexes_.pushBack(new BrepBuilderComplex());
  return KvBrepBuilderId(KvBrepBuilderId::kComplex, complexCount_++);
}

KvBrepBuilderId KvBrepBuilderBase::addShell(const KvBrepBuilderId& complex) {
  if (!isValidComplex(complex)) throwBuilderError(eInvalidInput);
  auto* shell = new BrepBuilderShell();
  shell->complex = complex.index();
  shells_.pushBack(shell);
  const uint32_t index = shellCount_++;
  complexes_.writableAt(int32_t(complex.index()))->shells.pushBack(index);
  return KvBrepBuilderId(KvBrepBuilderId::kShell, index);
}

KvBrepBuilderId KvBrepBuilderBase::addFace(const KvGeSurface* surface, bool reversed,
                                           const KvBrepBuilderId& shell) {
  // The tag is used up even when the call then fails.
  const uint32_t tag = takeTag();
  if (surface == nullptr) throwBuilderError(eInvalidInput);
  if (!isValidShell(shell)) throwBuilderError(eInvalidInput);
  auto* face = new BrepBuilderFace();
  face->surface = surface;
  face->reversed = reversed;
  faces_.pushBack(face);
  faceTags_.pushBack(tag);
  const uint32_t index = faceCount_++;
  if (shell.value() != KvBrepBuilderId::kNoShell)
    shells_.writableAt(int32_t(shell.index()))->faces.pushBack(index);
  return KvBrepBuilderId(KvBrepBuilderId::kFace, index);
}

KvBrepBuilderId KvBrepBuilderBase::addLoop(const KvBrepBuilderId& face) {
  if (!isValidFace(face)) throwBuilderError(eInvalidInput);
  auto* loop = new BrepBuilderLoop();
  loop->face = face.index();
  loops_.pushBack(loop);
  const uint32_t index = loopCount_++;
  faces_.writableAt(int32_t(face.index()))->loops.pushBack(index);
  return KvBrepBuilderId(KvBrepBuilderId::kLoop, index);
}

KvBrepBuilderId KvBrepBuilderBase::addCoedge(const KvBrepBuilderId& loop,
                                             const KvBrepBuilderId& edge, bool reversed,
                                             const KvGeCurve2d* parameterCurve) {
  if (!isValidLoop(loop) || !isValidEdge(edge)) throwBuilderError(eInvalidInput);
  BrepBuilderCoedge coedge;
  coedge.edge = edge.index();
  coedge.reversed = reversed;
  coedge.parameterCurve = parameterCurve;
  loops_.writableAt(int32_t(loop.index()))->coedges.pushBack(coedge);
  return KvBrepBuilderId(KvBrepBuilderId::kCoedge, coedgeCount_++);
}

KvBrepBuilderId KvBrepBuilderBase::addEdge(const KvGeCurve3d* curve, const KvBrepBuilderId& start,
                                           const KvBrepBuilderId& end) {
  const uint32_t tag = takeTag();
  if (curve == nullptr) throwBuilderError(eInvalidInput);
  if (!isValidVertex(start) || !isValidVertex(end)) throwBuilderError(eInvalidInput);
  auto* edge = new BrepBuilderEdge();
  edge->curve = curve;
  edge->start = start.index();
  edge->end = end.index();
  edges_.pushBack(edge);
  edgeTags_.pushBack(tag);
  return KvBrepBuilderId(KvBrepBuilderId::kEdge, edgeCount_++);
}

KvBrepBuilderId KvBrepBuilderBase::addEdge(const KvGeCurve3d* curve) {
  return addEdge(curve, KvBrepBuilderId::noVertex(), KvBrepBuilderId::noVertex());
}

KvBrepBuilderId KvBrepBuilderBase::addVertex(const KvGePoint3d& point) {
  auto* vertex = new BrepBuilderVertex();
  vertex->point = point;
  vertices_.pushBack(vertex);
  return KvBrepBuilderId(KvBrepBuilderId::kVertex, vertexCount_++);
}

void KvBrepBuilderBase::setTagStart(uint32_t tag) {
  if (tagMode_ == 2) throwBuilderError(eInvalidContext);
  if (tag < nextTag_) throwBuilderError(eInvalidInput);
  nextTag_ = tag;
  tagMode_ = 1;
}

void KvBrepBuilderBase::setTag(const KvBrepBuilderId& element, uint32_t tag) {
  const bool isEdge = element.kind() == KvBrepBuilderId::kEdge;
  if (!isEdge && element.kind() != KvBrepBuilderId::kFace) throwBuilderError(eInvalidInput);
  // Explicit numbering must begin with the first element, or the automatic tags already handed
  // out would mix with the caller's.
  if (tagMode_ == 0 && uint64_t(edgeCount_) + faceCount_ >= 2) throwBuilderError(eNotApplicable);
  if (tagMode_ == 1) throwBuilderError(eInvalidContext);
  KvArray<uint32_t>& tags = isEdge ? edgeTags_ : faceTags_;
  tags.writableAt(int32_t(element.index())) = tag;
  tagMode_ = 2;
}

void KvBrepBuilderBase::reserved1() { throwBuilderError(eNotImplementedYet); }
void KvBrepBuilderBase::reserved2() { throwBuilderError(eNotImplementedYet); }
void KvBrepBuilderBase::reserved3() { throwBuilderError(eNotImplementedYet); }
void KvBrepBuilderBase::reserved4() { throwBuilderError(eNotImplementedYet); }
void KvBrepBuilderBase::reserved5() { throwBuilderError(eNotImplementedYet); }
void KvBrepBuilderBase::reserved6() { throwBuilderError(eNotImplementedYet); }
void KvBrepBuilderBase::reserved7() { throwBuilderError(eNotImplementedYet); }

// An invalid identifier raises a KvError rather than the bare result code: only KvError may cross a
// module boundary, and a bare code would escape every caller that handles KvError.
bool KvBrepBuilderBase::endComplex(const KvBrepBuilderId& complex) {
  if (!isValidComplex(complex)) throwBuilderError(eInvalidInput);
  return true;
}

bool KvBrepBuilderBase::endShell(const KvBrepBuilderId& shell) {
  if (!isValidShell(shell)) throwBuilderError(eInvalidInput);
  return true;
}

bool KvBrepBuilderBase::endFace(const KvBrepBuilderId& face) {
  if (!isValidFace(face)) throwBuilderError(eInvalidInput);
  return true;
}

bool KvBrepBuilderBase::endLoop(const KvBrepBuilderId& loop) {
  if (!isValidLoop(loop)) throwBuilderError(eInvalidInput);
  return true;
}

bool KvBrepBuilderBase::isValidEdge(const KvBrepBuilderId& id) const {
  return isOfKind(id, KvBrepBuilderId::kEdge, edgeCount_);
}

bool KvBrepBuilderBase::isValidComplex(const KvBrepBuilderId& id) const {
  return isOfKind(id, KvBrepBuilderId::kComplex, complexCount_);
}

bool KvBrepBuilderBase::isValidShell(const KvBrepBuilderId& id) const {
  return id.value() == KvBrepBuilderId::kNoShell ||
         isOfKind(id, KvBrepBuilderId::kShell, shellCount_);
}

bool KvBrepBuilderBase::isValidFace(const KvBrepBuilderId& id) const {
  return isOfKind(id, KvBrepBuilderId::kFace, faceCount_);
}

bool KvBrepBuilderBase::isValidLoop(const KvBrepBuilderId& id) const {
  return isOfKind(id, KvBrepBuilderId::kLoop, loopCount_);
}

bool KvBrepBuilderBase::isValidVertex(const KvBrepBuilderId& id) const {
  return id.value() == KvBrepBuilderId::kNoVertex ||
         isOfKind(id, KvBrepBuilderId::kVertex, vertexCount_);
}

void KvBrepBuilderBase::setElementFlag(const KvBrepBuilderId& element, uint32_t flag, bool on) {
  uint32_t* word = nullptr;
  if (isValidEdge(element))
    word = &edges_.writableAt(int32_t(element.index()))->flags;
  else if (isValidFace(element))
    word = &faces_.writableAt(int32_t(element.index()))->flags;
  else if (element.value() != KvBrepBuilderId::kNoVertex && isValidVertex(element))
    word = &vertices_.writableAt(int32_t(element.index()))->flags;
  if (word == nullptr) throwBuilderError(eInvalidInput);
  if ((flag & (flag - 1)) != 0) throwBuilderError(eInvalidInput);
  *word = on ? (*word | flag) : (*word & ~flag);
}

void KvBrepBuilderBase::setFaceMaterial(const KvBrepBuilderId& face, uintptr_t material) {
  checkedFace(face).material = material;
}

KvResult KvBrepBuilderBase::setFaceMaterialMapping(const KvBrepBuilderId&, const KvGiMapper&) {
  throwBuilderError(eNotImplementedYet);
}

KvResult KvBrepBuilderBase::setEdgeColor(const KvBrepBuilderId&, const KvCmEntityColor&) {
  throwBuilderError(eNotImplementedYet);
}

KvResult KvBrepBuilderBase::setFaceColor(const KvBrepBuilderId&, const KvCmEntityColor&) {
  throwBuilderError(eNotImplementedYet);
}

KvRxObjectPtr KvBrepBuilderBase::build() { throwBuilderError(eNotImplementedYet); }

const KvArray<BrepBuilderError>* KvBrepBuilderBase::validationErrors() const {
  const BrepBuilderValidator* checker = validator();
  return checker == nullptr ? nullptr : &checker->errors();
}

const BrepBuilderLoop& KvBrepBuilderBase::loopAt(int32_t index) const {
  return *loops_.checkedAt(index);
}

BrepBuilderFace& KvBrepBuilderBase::checkedFace(const KvBrepBuilderId& face) {
  if (!isValidFace(face)) throwBuilderError(eInvalidInput);
  return *faces_.writableAt(int32_t(face.index()));
}

KvResult KvBrepBuilderBase::applyEdgeColorWord(const KvBrepBuilderId& edge, uint32_t packed) {
  if (!isValidEdge(edge)) throwBuilderError(eInvalidInput);
  BrepBuilderEdge& record = *edges_.writableAt(int32_t(edge.index()));
  record.color = packed;
  record.colorSet = true;
  return eOk;
}

KvResult KvBrepBuilderBase::applyFaceColorWord(const KvBrepBuilderId& face, uint32_t packed) {
  BrepBuilderFace& record = checkedFace(face);
  record.color = packed;
  record.colorSet = true;
  return eOk;
}

void KvBrepBuilderBase::buildEdgeUses() {
  if (!edgeUses_.empty()) return;
  for (const BrepBuilderFace* face : faces_) {
    for (uint32_t loopIndex : face->loops) {
      const KvArray<uint32_t>& edgeIndices = loopAt(int32_t(loopIndex)).edgeIndices();
      for (int32_t k = 0; k < edgeIndices.length(); ++k) {
        const uint32_t edge = edgeIndices[k];
        if (edge >= uint32_t(edges_.length())) kvrxThrowInvalidIndex();
        BrepBuilderEdgeUses& uses = edgeUses_[edge];
        if (uses.loopB == -1) {
          uses.loopB = int32_t(loopIndex);
          uses.positionB = k;
        } else if (uses.loopA == -1) {
          uses.loopA = int32_t(loopIndex);
          uses.positionA = k;
        }
      }
    }
  }
}

bool KvBrepBuilderBase::findPartnerCoedge(uint32_t edge, int32_t loop, int32_t& otherLoop,
                                          int32_t& position) const {
  const auto found = edgeUses_.find(edge);
  if (found == edgeUses_.end()) return false;
  const BrepBuilderEdgeUses& uses = found->second;
  if (uses.loopA == loop) {
    if (uses.loopB == -1) return false;
    otherLoop = uses.loopB;
    position = uses.positionB;
    return true;
  }
  if (uses.loopB == loop && uses.loopA != -1) {
    otherLoop = uses.loopA;
    position = uses.positionA;
    return true;
  }
  return false;
}

bool KvBrepBuilderBase::findAdjacentFaceValue(uint32_t edge, uint32_t& value, int32_t loop,
                                              const std::map<uint32_t, uint32_t>& faceValues) {
  buildEdgeUses();
  const auto found = edgeUses_.find(edge);
  if (found == edgeUses_.end()) return false;
  const BrepBuilderEdgeUses& uses = found->second;
  int32_t other;
  if (uses.loopA == loop)
    other = uses.loopB;
  else if (uses.loopB == loop)
    other = uses.loopA;
  else
    return false;
  if (other == -1) return false;
  const auto face = faceValues.find(loopAt(other).face);
  if (face == faceValues.end()) return false;
  value = face->second;
  return true;
}
