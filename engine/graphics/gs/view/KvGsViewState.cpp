// A view's cache record: its client info, state word, clipping, screen place, camera, clip
// region, scales, deviations, settings, layer lists, its roots with their cache links and
// geometry, and the client section.
#include <unordered_map>

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsDeviceStateFormat.h"
#include "KvGsFiler.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNodeRecordFormat.h"
#include "KvGsViewImpl.h"
#include "KvResult.h"

using namespace kvgsdevicestate;
using kvgsnoderecord::kGeometrySection;
using kvgsnoderecord::kKeySize;
using kvgsnoderecord::nodeKind;

namespace {

// Hands the view's vectorizer out for one call and takes it back, also when the call raises.
class BorrowedVectorizer {
 public:
  explicit BorrowedVectorizer(const KvGsViewImpl& view)
      : view_(view), vectorizer_(view.acquireVectorizer()) {}
  ~BorrowedVectorizer() {
    if (vectorizer_) view_.releaseVectorizer(vectorizer_);
  }
  BorrowedVectorizer(const BorrowedVectorizer&) = delete;
  BorrowedVectorizer& operator=(const BorrowedVectorizer&) = delete;
  KvGsBaseVectorizer* get() const { return vectorizer_; }

 private:
  const KvGsViewImpl& view_;
  KvGsBaseVectorizer* vectorizer_;
};

}  // namespace

bool KvGsViewImpl::saveClientViewState(KvGsFiler*) const { return true; }

bool KvGsViewImpl::loadClientViewState(KvGsFiler*) { return true; }

bool KvGsViewImpl::saveRootGeometry(KvGsFiler* filer, const RootEntry& root) const {
  if (!root.geometry || !filer->isWriteSection(kGeometrySection)) {
    filer->writeSectionListEnd();
    return true;
  }
  if (const auto* nested = dynamic_cast<const KvGsNestedMetafile*>(root.geometry.get())) {
    filer->beginWriteSection(kGeometrySection);
    filer->writeBool(true);
    if (!nested->save(filer)) return false;
    filer->endWriteSection();
    return true;
  }
  const BorrowedVectorizer vectorizer(*this);
  // Without a vectorizer recorded geometry cannot be written: the root goes without it, as an
  // entity node's part does.
  if (!vectorizer.get()) {
    filer->writeSectionListEnd();
    return true;
  }
  filer->beginWriteSection(kGeometrySection);
  filer->writeBool(false);
  if (!vectorizer.get()->saveMetafile(root.geometry.get(), filer)) return false;
  filer->endWriteSection();
  return true;
}

bool KvGsViewImpl::saveViewState(KvGsFiler* filer) const {
  if (!filer) throw KvError(eNullPtr);
  const KvGsClientViewInfo info = clientViewInfo();
  filer->writeInt32(info.viewportId);
  filer->writeInt32(info.acadWindowId);
  filer->writeId(info.viewportObjectId);
  filer->writeUInt32(info.viewportFlags);
  filer->writeUInt32(settings_.infoValue);
  filer->writeUInt32(stateFlags() & ~kNeverStored);
  uint32_t borderColor = 0;
  int32_t borderWeight = 0;
  getBorderStyle(borderColor, borderWeight);
  // As a signed 32-bit value: the field is pointer sized in the record but 4 bytes wide.
  filer->writeIntPtr(intptr_t(int32_t(borderColor)));
  filer->writeInt(borderWeight);
  filer->writeDouble(frontClip());
  filer->writeDouble(backClip());
  filer->writeBool(settings_.switches[0]);
  filer->writeBool(settings_.switches[1]);
  const KvGsDCRectDouble rect = getScreenRect();
  filer->writePoint2d(KvGePoint2d(rect.xMin, rect.yMin));
  filer->writePoint2d(KvGePoint2d(rect.xMax, rect.yMax));
  KvGePoint2d lowerLeft, upperRight;
  getViewportCorners(lowerLeft, upperRight);
  filer->writePoint2d(lowerLeft);
  filer->writePoint2d(upperRight);
  filer->writeDouble(viewFieldWidth());
  filer->writeDouble(viewFieldHeight());
  filer->writeDouble(currentLensLength());
  filer->writeDouble(settings_.projectionValue);
  filer->writePoint3d(cameraPosition());
  filer->writePoint3d(cameraTarget());
  filer->writeVector3d(cameraUp());
  filer->writeVector3d(settings_.vectors[0]);
  filer->writeVector3d(settings_.vectors[1]);
  filer->writeMatrix3d(settings_.matrices[0]);
  filer->writeMatrix3d(settings_.matrices[1]);
  KvArray<int32_t> counts;
  KvArray<KvGsDCPointDouble> points;
  getClipRegion(counts, points);
  KvArray<uint32_t> storedCounts;
  for (int32_t c : counts)
    storedCounts.pushBack(uint32_t(c));
  KvArray<KvGePoint2d> storedPoints;
  for (const KvGsDCPointDouble& p : points)
    storedPoints.pushBack(KvGePoint2d(p.x, p.y));
  filer->writeUInt32Array(storedCounts);
  filer->writePoint2dArray(storedPoints);
  filer->writeDouble(lineweightToDcScale());
  filer->writeDouble(linetypeScaleMultiplier());
  filer->writeDouble(settings_.scale);
  filer->writeUInt8Array(lineweightPixels());
  for (double deviation : settings_.deviations)
    filer->writeDouble(deviation);
  filer->writeInt(attachedCount_);
  filer->writeExtents3d(settings_.overlayExtents);
  filer->writeId(settings_.ids[0]);
  filer->writeId(settings_.ids[1]);
  filer->writeUInt32(settings_.settings[0]);
  filer->writeUInt32(settings_.settings[1]);
  filer->writeUInt32(uint32_t(mode()));
  filer->writeIdArray(frozenLayers_);
  filer->writeIdArray(settings_.secondIds);
  uint32_t stored = 0;
  for (const RootEntry& root : roots_)
    if (root.drawableId) ++stored;
  filer->writeUInt32(stored);
  // A root node is only named when the file holds the nodes of the models: a key no node
  // answers would fail the restore.
  const bool nodesWritten =
      filer->isWriteSection(kModelSection) && filer->isWriteSection(kvgsnoderecord::kNodeSection);
  for (const RootEntry& root : roots_) {
    if (!root.drawableId) continue;
    filer->writeId(root.drawableId);
    filer->writePointer(nodesWritten ? root.rootNode : nullptr);
    filer->writeExtents3d(root.extents);
    filer->writeUInt32(root.value);
    if (!saveRootGeometry(filer, root)) return false;
  }
  if (filer->isWriteSection(kViewClientSection)) {
    filer->beginWriteSection(kViewClientSection);
    if (!saveClientViewState(filer)) return false;
    filer->endWriteSection();
  } else {
    filer->writeSectionListEnd();
  }
  return true;
}

bool KvGsViewImpl::loadViewState(KvGsFiler* filer) {
  if (!filer) throw KvError(eNullPtr);
  KvGsClientViewInfo info = clientViewInfo();
  info.viewportId = filer->readInt32();
  info.acadWindowId = filer->readInt32();
  info.viewportObjectId = filer->readId();
  info.viewportFlags = filer->readUInt32();
  assignClientViewInfo(info);
  // Kept, though nothing reads it, so that the view stores what it was given.
  settings_.infoValue = filer->readUInt32();
  const uint32_t flags = filer->readUInt32();
  const uint32_t borderColor = uint32_t(filer->readIntPtr());
  const int32_t borderWeight = filer->readInt();
  assignBorderStyle(borderColor, borderWeight);
  assignFrontClip(filer->readDouble());
  assignBackClip(filer->readDouble());
  settings_.switches[0] = filer->readBool();
  settings_.switches[1] = filer->readBool();
  KvGePoint2d a, b;
  filer->readPoint2d(a);
  filer->readPoint2d(b);
  assignScreenRect({a.x, a.y, b.x, b.y});
  filer->readPoint2d(a);
  filer->readPoint2d(b);
  assignViewportCorners(a, b);
  const double fieldWidth = filer->readDouble();
  const double fieldHeight = filer->readDouble();
  assignLensLength(filer->readDouble());
  settings_.projectionValue = filer->readDouble();
  KvGePoint3d position, target;
  KvGeVector3d up;
  filer->readPoint3d(position);
  filer->readPoint3d(target);
  filer->readVector3d(up);
  placeCamera(position, target, up, fieldWidth, fieldHeight, (flags & kPerspective) ? 1 : 0);
  filer->readVector3d(settings_.vectors[0]);
  filer->readVector3d(settings_.vectors[1]);
  filer->readMatrix3d(settings_.matrices[0]);
  filer->readMatrix3d(settings_.matrices[1]);
  KvArray<uint32_t> storedCounts;
  KvArray<KvGePoint2d> storedPoints;
  filer->readUInt32Array(storedCounts);
  filer->readPoint2dArray(storedPoints);
  KvArray<int32_t> counts;
  for (uint32_t c : storedCounts)
    counts.pushBack(int32_t(c));
  KvArray<KvGsDCPointDouble> points;
  for (const KvGePoint2d& p : storedPoints)
    points.pushBack({p.x, p.y});
  // Contours that do not account for their points are refused with eInvalidInput.
  assignClipRegion(counts, points);
  assignLineweightToDcScale(filer->readDouble());
  assignLinetypeScaleMultiplier(filer->readDouble());
  settings_.scale = filer->readDouble();
  KvBinaryData pixels;
  filer->readUInt8Array(pixels);
  assignLineweightPixels(pixels.length(), pixels.data());
  for (double& deviation : settings_.deviations)
    deviation = filer->readDouble();
  // The restore of the device counts the roots it gives a model again.
  filer->readInt();
  filer->readExtents3d(settings_.overlayExtents);
  settings_.ids[0] = filer->readId();
  settings_.ids[1] = filer->readId();
  settings_.settings[0] = filer->readUInt32();
  settings_.settings[1] = filer->readUInt32();
  assignMode(int32_t(filer->readUInt32()));
  filer->readIdArray(frozenLayers_);
  filer->readIdArray(settings_.secondIds);
  const uint32_t rootCount = filer->readUInt32();
  if (uint64_t(rootCount) * kMinimumRootBytes > filer->bytesLeft()) throw KvError(eInvalidInput);
  // The entries by id, the first of an id as a search from the front finds it: a file may name
  // many roots, and one search per root over all of them would grow with the square.
  std::unordered_map<const KvDbStub*, RootEntry*> rootsById;
  for (RootEntry& root : roots_)
    rootsById.emplace(root.drawableId, &root);
  for (uint32_t i = 0; i < rootCount; ++i) {
    KvDbStub* id = filer->readId();
    const uint32_t key = filer->readPointer();
    KvGeExtents3d extents;
    filer->readExtents3d(extents);
    const uint32_t value = filer->readUInt32();
    KvRxObjectPtr geometry;
    // A root's geometry section, or the lone end mark for it, comes before the next root's
    // fields: it is opened or passed over alone.
    if (kvgsReadOptionalSection(*filer, kGeometrySection)) {
      if (filer->readBool()) {
        geometry = KvGsNestedMetafile::pseudoConstructor();
        if (!static_cast<KvGsNestedMetafile*>(geometry.get())->load(filer)) return false;
      } else {
        const BorrowedVectorizer vectorizer(*this);
        if (vectorizer.get()) geometry = vectorizer.get()->loadMetafile(filer);
        if (!geometry) return false;
      }
      if (!filer->readSectionEnd()) return false;
    }
    // A root of no id (or of a handle the drawing does not hold) names nothing to show.
    if (!id) continue;
    RootEntry*& entry = rootsById[id];
    if (!entry) {
      roots_.emplace_back();
      entry = &roots_.back();
      entry->drawableId = id;
    }
    // Applied, so that storing the view again writes what it was given.
    entry->extents = extents;
    entry->value = value;
    entry->geometry = geometry;
    entry->rootNode = nullptr;
    if (key)
      if (KvGsFiler::Substitutor* substitutor = filer->substitutor())
        substitutor->requestPlainSubstitution(&entry->rootNode, &key, kKeySize, true, true,
                                              nodeKind());
  }
  // The view's section in the device's file ends right after this one.
  if (kvgsReadOptionalSection(*filer, kViewClientSection)) {
    if (!loadClientViewState(filer)) return false;
    if (!filer->readSectionEnd()) return false;
  }
  uint32_t loaded = flags;
  if (const auto* owner = dynamic_cast<const KvGsBaseVectorizeDevice*>(device()))
    if (owner->isInvalid()) loaded |= kInvalid;
  assignStateFlags(loaded);
  return true;
}
