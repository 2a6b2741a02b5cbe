#include "KvDbPointRef.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvError.h"
#include "KvTableFormat.h"

namespace {

const KvChar kOsnapName[] = u"AcDbOsnapPointRef";

// The fewest bits an id and a text take in a bit-coded stream, for bounding counts read from it.
constexpr int64_t kMinimumIdBits = 2;
constexpr int64_t kMinimumTextBits = 2;

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbPointRef, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbOsnapPointRef, KvDbPointRef, &KvDbOsnapPointRef::createObject)

// --- paths --------------------------------------------------------------------------------------

void KvDbPointRefPath::writeDwg(KvDbDwgFiler& filer) const {
  filer.writeInt32(int32_t(ids.size()));
  if (ids.empty()) return;
  for (const KvDbObjectId& id : ids) filer.writeSoftPointerRef(id);
  filer.writeInt32(subentType);
  filer.writeInt32(subentIndex);
  filer.writeInt32(int32_t(texts.size()));
  for (const KvString& text : texts) filer.writeString(text);
}

void KvDbPointRefPath::readDwg(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kMinimumIdBits);
  if (count == 0) return;
  for (int32_t i = 0; i < count; ++i) {
    // Written as soft pointers: read as such, so that the reference stays the kind it was.
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    ids.push_back(id);
  }
  subentType = filer.readInt32();
  subentIndex = filer.readInt32();
  const int32_t textCount = filer.readInt32();
  kvdbRequireDwgRecords(filer, textCount, kMinimumTextBits);
  for (int32_t i = 0; i < textCount; ++i) texts.push_back(filer.readString());
}

void KvDbPointRefPath::writeDxf(KvDbDxfFiler& filer, int32_t offset) const {
  if (ids.empty()) return;
  for (const KvDbObjectId& id : ids) filer.writeObjectId(331 + offset, id);
  filer.writeInt16(73 + offset, int16_t(subentType));
  filer.writeInt32(91 + offset, subentIndex);
  for (const KvString& text : texts) filer.writeTagString(301 + offset, text);
}

// --- object-snap references ---------------------------------------------------------------------

KvRxObjectPtr KvDbOsnapPointRef::createObject() {
  return KvRxObjectImpl<KvDbOsnapPointRef>::createObject();
}

KvSmartPtr<KvDbOsnapPointRef> KvDbOsnapPointRef::createInstance() {
  if (!staticClass()) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = staticClass()->newInstance();
  const KvSmartPtr<KvDbOsnapPointRef> ref = KvSmartPtr<KvDbOsnapPointRef>::queryFrom(made.get());
  if (!ref) throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, staticClass());
  return ref;
}

void KvDbOsnapPointRef::setLastPointRef(KvDbOsnapPointRef* last) {
  // A chain leading back here would never be released and never end a walk.
  for (const KvDbOsnapPointRef* r = last; r; r = r->lastPointRef_.get())
    if (r == this) throw KvError(eInvalidInput);
  lastPointRef_ = KvSmartPtr<KvDbOsnapPointRef>(last);
}

KvResult KvDbOsnapPointRef::collectPaths(std::vector<KvDbPointRefPath>& paths,
                                         bool includeLast) const {
  paths.clear();
  for (const KvDbOsnapPointRef* r = this; r; r = includeLast ? r->lastPointRef_.get() : nullptr) {
    paths.push_back(r->mainPath);
    paths.push_back(r->intersectionPath);
  }
  return eOk;
}

void KvDbOsnapPointRef::writeDwgFields(KvDbDwgFiler& filer) const {
  for (const KvDbOsnapPointRef* r = this; r; r = r->lastPointRef_.get()) {
    filer.writeString(KvString(kOsnapName));
    filer.writeUInt8(uint8_t(r->snapType));
    r->mainPath.writeDwg(filer);
    filer.writeDouble(r->nearParameter);
    filer.writePoint3d(r->snapPoint);
    if (r->filesIntersection()) r->intersectionPath.writeDwg(filer);
    filer.writeBool(r->lastPointRef_.get() != nullptr);
  }
}

void KvDbOsnapPointRef::readDwgFields(KvDbDwgFiler& filer) {
  // The chain is read one reference after the other, to a depth no file needs.
  KvDbOsnapPointRef* r = this;
  for (int32_t depth = 0;; ++depth) {
    filer.readString();
    r->snapType = filer.readUInt8();
    r->mainPath.readDwg(filer);
    r->nearParameter = filer.readDouble();
    r->snapPoint = filer.readPoint3d();
    if (r->filesIntersection()) r->intersectionPath.readDwg(filer);
    if (!filer.readBool()) return;
    if (depth + 1 >= kMaxChainDepth) kvThrowError(eDwgObjectImproperlyRead);
    const KvSmartPtr<KvDbOsnapPointRef> next = createInstance();
    r->setLastPointRef(next.get());
    r = next.get();
  }
}

void KvDbOsnapPointRef::writeDxfFields(KvDbDxfFiler& filer) const {
  for (const KvDbOsnapPointRef* r = this; r; r = r->lastPointRef_.get()) {
    filer.writeTagString(1, KvString(kOsnapName));
    filer.writeInt16(72, int16_t(r->snapType));
    r->mainPath.writeDxf(filer, 0);
    filer.writeDouble(40, r->nearParameter);
    filer.writePoint3d(10, r->snapPoint);
    if (r->filesIntersection()) r->intersectionPath.writeDxf(filer, 1);
    filer.writeInt16(75, r->lastPointRef_ ? 1 : 0);
  }
}
