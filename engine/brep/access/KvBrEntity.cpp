#include "KvBrEntity.h"

#include "KvGeMatrix3d.h"
#include "KvIBrEntity.h"
#include "KvString.h"

KvString KvBrErrorContext::messageText() const {
  KvString text;
  text.setFormatted(u"BREP error %d", int(status_));
  return text;
}

KvBrException::KvBrException(KvBrErrorStatus status)
    : KvError(KvRxObjectImpl<KvBrErrorContext>::createObject(status)) {}

KvBrErrorStatus KvBrException::status() const {
  const auto* brep = dynamic_cast<const KvBrErrorContext*>(context().get());
  return brep ? brep->status() : kBrOk;
}

namespace {

template <class Interface>
Interface* as(KvIBrEntity* implementation) {
  auto* typed = dynamic_cast<Interface*>(implementation);
  // A handle of one kind holding another kind's object is a handle without its implementation.
  if (!typed) throw KvBrException(kBrMissingTopology);
  return typed;
}

}  // namespace

KvIBrEntity* KvBrEntity::required() const {
  if (!implementation_) throw KvBrException(kBrMissingTopology);
  return implementation_;
}

bool KvBrEntity::isSameEntity(const KvBrEntity& other) const {
  if (!implementation_ || !other.implementation_) return !implementation_ && !other.implementation_;
  return implementation_->isEqualTo(other.implementation_);
}

bool KvBrEntity::isEmptyHandle() const { return !implementation_ || implementation_->isNull(); }

bool KvBrEntity::getBrep(KvBrBrep& brep) const {
  brep.setImplementation(required()->ownerFile());
  return true;
}

uint32_t KvBrEntity::entityFlags() const { return required()->entityFlags(); }

KvBrErrorStatus KvBrEntity::topologyId(int32_t& id) const {
  return KvBrErrorStatus(required()->getId(id));
}

uint64_t KvBrEntity::identityKey() const {
  return uint64_t(reinterpret_cast<uintptr_t>(implementation_));
}

KvBrErrorStatus KvBrEntity::attachSubentity(const KvBrBrep& brep, int32_t type, int32_t index) {
  KvIBrFile* file = dynamic_cast<KvIBrFile*>(brep.required());
  if (type == 0) {
    implementation_ = file;
    return kBrOk;
  }
  if (type < 1 || type > 3) return kBrWrongSubentityType;
  implementation_ = file ? file->entityOfSubentId(type, index) : nullptr;
  return implementation_ ? kBrOk : kBrWrongSubentityType;
}

bool KvBrBrep::getTransformation(KvGeMatrix3d& matrix) const {
  KvIBrFile* file = as<KvIBrFile>(required());
  KvIBrBrep* current = nullptr;
  KvIBrBrep* first = file->stepBrep(nullptr, current);
  return first && first->getTransformation(matrix);
}

KvBrErrorStatus KvBrFace::fillSurface(KvGeNurbSurface& surface) const {
  return as<KvIBrFace>(required())->fillNurbSurface(surface) ? kBrOk : kBrUnrecoverableErrors;
}

KvGeSurface* KvBrFace::createSurface() const { return as<KvIBrFace>(required())->createSurface(); }

KvBrErrorStatus KvBrFace::surfaceKind(KvGeEntityKind& kind) const {
  auto* face = dynamic_cast<KvIBrFace*>(implementation());
  if (!face) return kBrMissingTopology;
  return face->getSurfaceKind(kind) ? kBrOk : kBrUnrecoverableErrors;
}

bool KvBrFace::isSameSenseAsSurface() const {
  return as<KvIBrFace>(required())->isSameSenseAsSurface();
}

int32_t KvBrFace::readColorValue(uint32_t& packed, int16_t& index) const {
  KvIBrFace* face = as<KvIBrFace>(required());
  if (face->getTrueColor(packed)) return 1;
  uint16_t at = 0;
  if (face->getColorIndex(at) && at <= 256) {
    index = int16_t(at);
    return 2;
  }
  return 0;
}

bool KvBrFace::getMaterialName(KvString& name) const {
  return as<KvIBrFace>(required())->getMaterialName(name);
}
bool KvBrFace::getMaterialHandleValue(uint64_t& handle) const {
  return as<KvIBrFace>(required())->getMaterialHandle(handle);
}
bool KvBrFace::readMaterialMapping(KvGeMatrix3d& matrix, int32_t& projection, int32_t& tiling,
                                   int32_t& autoTransform) const {
  uint8_t p = 0, t = 0, a = 0;
  if (!as<KvIBrFace>(required())->getMaterialMapping(matrix, p, t, a)) return false;
  projection = p;
  tiling = t;
  autoTransform = a;
  return true;
}
bool KvBrFace::getAuxiliaryAttribute(void*& value) const {
  return as<KvIBrFace>(required())->getAuxiliaryAttribute(value);
}
bool KvBrFace::getAuxiliaryAttributePair(void*& first, void*& second) const {
  return as<KvIBrFace>(required())->getAuxiliaryAttributePair(first, second);
}
bool KvBrFace::fillAuxiliaryObject(void* object) const {
  return as<KvIBrFace>(required())->fillAuxiliaryObject(object);
}
void* KvBrFace::auxiliaryData() const { return as<KvIBrFace>(required())->auxiliaryData(); }
bool KvBrFace::readFillValues(double first[2], double second[2]) const {
  return as<KvIBrFace>(required())->reservedFaceQuery(first, second);
}

KvBrFace KvBrLoop::owningFace() const {
  return derived<KvBrFace>(as<KvIBrLoop>(required())->owningFace());
}
int32_t KvBrLoop::loopKind() const { return as<KvIBrLoop>(required())->loopKind(); }

bool KvBrEdge::getStartVertex(KvBrVertex& vertex) const {
  KvIBrVertex* v = as<KvIBrEdge>(required())->startVertex();
  if (!v) return false;
  vertex = derived<KvBrVertex>(v);
  return true;
}
bool KvBrEdge::getEndVertex(KvBrVertex& vertex) const {
  KvIBrVertex* v = as<KvIBrEdge>(required())->endVertex();
  if (!v) return false;
  vertex = derived<KvBrVertex>(v);
  return true;
}
KvGeEntityKind KvBrEdge::curveKind() const { return as<KvIBrEdge>(required())->curveKind(); }
KvGeCurve3d* KvBrEdge::createCurve() const { return as<KvIBrEdge>(required())->createCurve(); }
bool KvBrEdge::fillNurbCurve(KvGeNurbCurve3d& curve) const {
  return as<KvIBrEdge>(required())->fillNurbCurve(curve);
}
bool KvBrEdge::isSameSenseAsCurve() const {
  return as<KvIBrEdge>(required())->isSameSenseAsCurve();
}

int32_t KvBrEdge::readColorValue(uint32_t& packed, int16_t& index) const {
  KvIBrEdge* edge = as<KvIBrEdge>(required());
  const bool indexed = edge->hasColorAttribute(kKvBrColorIndexKind);
  const bool trueColor = edge->hasColorAttribute(kKvBrColorTrueKind);
  const bool neither = !indexed && !trueColor;
  if ((trueColor || neither) && edge->getTrueColor(packed)) return 1;
  uint16_t at = 0;
  if ((indexed || neither) && edge->getColorIndex(at) && at <= 256) {
    index = int16_t(at);
    return 2;
  }
  return 0;
}

KvGePoint3d KvBrVertex::position() const {
  KvGePoint3d point;
  as<KvIBrVertex>(required())->getPoint(point);
  return point;
}
