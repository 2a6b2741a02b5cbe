#include "KvDbLeaderObjectContextData.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbLeader.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbLeaderObjectContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbLeaderObjectContextData")

KvDbLeaderObjectContextDataImpl::KvDbLeaderObjectContextDataImpl() {
  geometry.xDirection = KvGeVector3d();
  geometry.hookLineOnXDirection = false;
}

void KvDbLeaderObjectContextDataImpl::copyOwnFields(
    const KvDbAnnotScaleObjectContextDataImpl& from) {
  geometry = static_cast<const KvDbLeaderObjectContextDataImpl&>(from).geometry;
}

KvDbLeaderObjectContextData::KvDbLeaderObjectContextData()
    : KvDbAnnotScaleObjectContextData(new KvDbLeaderObjectContextDataImpl()) {}

bool KvDbLeaderObjectContextData::appendVertex(const KvGePoint3d& vertex) {
  requireOpenForWrite();
  leaderDataImpl()->geometry.vertices.push_back(vertex);
  return true;
}
KvGeVector3d KvDbLeaderObjectContextData::fetchAnnotationOffset() const {
  requireOpenForRead();
  return leaderDataImpl()->geometry.annotationOffset;
}
KvGeVector3d KvDbLeaderObjectContextData::fetchBlockOffset() const {
  requireOpenForRead();
  return leaderDataImpl()->geometry.blockOffset;
}
void KvDbLeaderObjectContextData::removeAllVertices() {
  requireOpenForWrite();
  leaderDataImpl()->geometry.vertices.clear();
}
KvResult KvDbLeaderObjectContextData::fetchLastVertex(KvGePoint3d& vertex) const {
  requireOpenForRead();
  const std::vector<KvGePoint3d>& all = leaderDataImpl()->geometry.vertices;
  if (all.empty()) return eInvalidInput;
  vertex = all.back();
  return eOk;
}
const std::vector<KvGePoint3d>& KvDbLeaderObjectContextData::vertices() const {
  requireOpenForRead();
  return leaderDataImpl()->geometry.vertices;
}
KvGePoint3d KvDbLeaderObjectContextData::fetchVertex(int32_t index) const {
  requireOpenForRead();
  const std::vector<KvGePoint3d>& all = leaderDataImpl()->geometry.vertices;
  if (index < 0 || size_t(index) >= all.size()) throw KvError(eInvalidInput);
  return all[size_t(index)];
}
bool KvDbLeaderObjectContextData::fetchHooklineFlag() const {
  requireOpenForRead();
  return leaderDataImpl()->geometry.hookLineOnXDirection;
}
KvGeVector3d KvDbLeaderObjectContextData::fetchHorizontalDirection() const {
  requireOpenForRead();
  return leaderDataImpl()->geometry.xDirection;
}
int32_t KvDbLeaderObjectContextData::numVertices() const {
  requireOpenForRead();
  return int32_t(leaderDataImpl()->geometry.vertices.size());
}
void KvDbLeaderObjectContextData::removeLastVertex() {
  requireOpenForWrite();
  std::vector<KvGePoint3d>& all = leaderDataImpl()->geometry.vertices;
  if (all.empty()) throw KvError(eInvalidIndex);
  all.pop_back();
}
KvResult KvDbLeaderObjectContextData::putAnnotationOffset(const KvGeVector3d& offset) {
  requireOpenForWrite();
  leaderDataImpl()->geometry.annotationOffset = offset;
  return eOk;
}
KvResult KvDbLeaderObjectContextData::putBlockOffset(const KvGeVector3d& offset) {
  requireOpenForWrite();
  leaderDataImpl()->geometry.blockOffset = offset;
  return eOk;
}
KvResult KvDbLeaderObjectContextData::putVertices(const std::vector<KvGePoint3d>& vertices) {
  requireOpenForWrite();
  leaderDataImpl()->geometry.vertices = vertices;
  return eOk;
}
KvResult KvDbLeaderObjectContextData::putHooklineFlag(bool flag) {
  requireOpenForWrite();
  leaderDataImpl()->geometry.hookLineOnXDirection = flag;
  return eOk;
}
KvResult KvDbLeaderObjectContextData::putHorizontalDirection(const KvGeVector3d& direction) {
  requireOpenForWrite();
  leaderDataImpl()->geometry.xDirection = direction;
  return eOk;
}
void KvDbLeaderObjectContextData::putVertex(int32_t index, const KvGePoint3d& vertex) {
  requireOpenForWrite();
  std::vector<KvGePoint3d>& all = leaderDataImpl()->geometry.vertices;
  if (index < 0 || size_t(index) >= all.size()) throw KvError(eInvalidInput);
  all[size_t(index)] = vertex;
}

void KvDbLeaderObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  const KvSmartPtr<KvDbLeader> leader = KvSmartPtr<KvDbLeader>::queryFrom(source);
  if (!leader) return;
  leaderDataImpl()->geometry = KvDbLeaderImpl::of(leader.get())->geometry_;
}

KvResult KvDbLeaderObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextData::readDwgData(filer);
  KvDbLeaderGeometry& geometry = leaderDataImpl()->geometry;
  const int32_t count = uint16_t(filer.readInt16());
  std::vector<KvGePoint3d> vertices;
  for (int32_t i = 0; i < count; ++i)
    vertices.push_back(filer.readPoint3d());
  geometry.vertices = std::move(vertices);
  geometry.xDirection = filer.readVector3d();
  geometry.hookLineOnXDirection = filer.readBool();
  geometry.blockOffset = filer.readVector3d();
  geometry.annotationOffset = filer.readVector3d();
  return eOk;
}

void KvDbLeaderObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  const KvDbLeaderGeometry& geometry = leaderDataImpl()->geometry;
  filer.writeInt16(int16_t(geometry.vertices.size()));
  for (const KvGePoint3d& vertex : geometry.vertices)
    filer.writePoint3d(vertex);
  filer.writeVector3d(geometry.xDirection);
  filer.writeBool(geometry.hookLineOnXDirection);
  filer.writeVector3d(geometry.blockOffset);
  filer.writeVector3d(geometry.annotationOffset);
}

void KvDbLeaderObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  const KvDbLeaderGeometry& geometry = leaderDataImpl()->geometry;
  filer.writeInt16(70, int16_t(geometry.vertices.size()));
  for (const KvGePoint3d& vertex : geometry.vertices)
    filer.writePoint3d(10, vertex);
  filer.writeVector3d(11, geometry.xDirection);
  filer.writeBool(290, geometry.hookLineOnXDirection);
  filer.writeVector3d(12, geometry.blockOffset);
  filer.writeVector3d(13, geometry.annotationOffset);
}

KvResult KvDbLeaderObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbLeaderGeometry& geometry = leaderDataImpl()->geometry;
  geometry.vertices.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 70:
        // Only a hint: the vertices are the 10 groups that follow, however many.
        filer.readInt16();
        break;
      case 10: {
        KvGePoint3d vertex;
        filer.readPoint3d(vertex);
        geometry.vertices.push_back(vertex);
        break;
      }
      case 11:
        filer.readVector3d(geometry.xDirection);
        break;
      case 290:
        geometry.hookLineOnXDirection = filer.readBool();
        break;
      case 12:
        filer.readVector3d(geometry.blockOffset);
        break;
      case 13:
        filer.readVector3d(geometry.annotationOffset);
        break;
      default:
        break;
    }
  }
  return eOk;
}
