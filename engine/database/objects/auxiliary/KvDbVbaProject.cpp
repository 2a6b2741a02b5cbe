#include "KvDbVbaProject.h"

#include <algorithm>
#include <utility>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectId.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbObjectImpl.h"
#include "KvDbVbaProjectAccess.h"
#include "KvRaise.h"

namespace {

const KvChar kSubclassName[] = u"AcDbVbaProject";
constexpr int kLengthGroup = 90;
constexpr int kDataGroup = 310;
constexpr int kFirstDxfVersion = 22;
// Bytes are read in pieces of this size so that memory follows the data actually read.
constexpr int32_t kReadChunk = 64 * 1024;

class KvDbVbaProjectImpl : public KvDbObjectImpl {
 public:
  KvBinaryData data;

  // DXF before version 22 holds no project: the project is taken out of the drawing being
  // written (its dictionary entry too, so that no entry names an object the file lacks); the
  // save's rollback puts it back.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    if (format != kFileTypeDwg && int(version) < kFirstDxfVersion) {
      KvDbObjectPtr owner;
      const KvDbObjectId ownerId = self->ownerObjectId();
      if (!ownerId.isNull() && ownerId.openCore(owner, KvDb::openForWriting) == eOk)
        if (const KvSmartPtr<KvDbDictionary> dictionary =
                KvDbDictionary::castByBuiltinClass(owner.get()))
          if (dictionary->hasId(self->id())) dictionary->removeId(self->id());
      self->setErased(true);
      return;
    }
    KvDbObjectImpl::downgradeForSave(self, format, version);
  }
};

KvDbVbaProjectImpl* implOf(const KvDbVbaProject* project) {
  return static_cast<KvDbVbaProjectImpl*>(KvDbObjectImpl::of(project));
}

class KvDbVbaProjectBytes : public KvDbVbaProjectAccess {
 public:
  void projectData(const KvDbObject* project, KvBinaryData& data) const override {
    const KvSmartPtr<KvDbVbaProject> vba = KvDbVbaProject::cast(project);
    if (!vba) kvThrowError(eNotThatKindOfClass);
    vba->projectData(data);
  }
};

bool bytesInRecord(const KvDbDwgFiler& filer) {
  return filer.filerKind() != KvDb::kFileFiler ||
         int(filer.dwgVersion()) < KvDbVbaProject::kSectionVersion;
}

}  // namespace

KvRxClass* KvDbVbaProject::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbVbaProject::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbVbaProject::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

void KvDbVbaProject::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbVbaProject::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbVbaProject::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbVbaProject::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbVbaProject(), kvAdopt);
}

KvSmartPtr<KvDbVbaProject> KvDbVbaProject::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbVbaProject>(kBuiltinNumber);
}

KvDbVbaProject::KvDbVbaProject() : KvDbObject(new KvDbVbaProjectImpl()) {}

KvDbVbaProject::~KvDbVbaProject() = default;

void KvDbVbaProject::projectData(KvBinaryData& data) const {
  requireOpenForRead();
  data = implOf(this)->data;
}

void KvDbVbaProject::setProjectData(const KvBinaryData& data) {
  requireOpenForWrite();
  implOf(this)->data = data;
}

void KvDbVbaProject::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvBinaryData& data = implOf(this)->data;
  if (!data.isEmpty() && !bytesInRecord(filer) && hasId()) {
    // From 2004 on the file's own section carries the bytes (its writer takes them through the
    // project access service), and only those of the drawing's project: any other project's
    // length would announce bytes the file does not hold.
    KvDbDatabase* database = filer.database() ? filer.database() : owningDatabase();
    if (database && !database->namedObjectsDictionaryId().isNull() &&
        kvdbVbaProjectId(database) != id()) {
      filer.writeInt32(0);
      if (KvDbHostAppServices* host = database->hostServices()) {
        KvString text;
        text.setFormatted(
            u"The VBA project %ls is not the drawing's project (\"VBAProject\" in "
            u"\"ACAD_VBA\"): its %d bytes are left out of the file, which keeps it empty.",
            kvdbObjectDescription(this).c_str(), int(data.length()));
        host->reportWarningText(text);
      }
      return;
    }
  }
  filer.writeInt32(data.length());
  if (!data.isEmpty() && bytesInRecord(filer))
    filer.writeBytes(data.data(), uint32_t(data.length()));
}

void KvDbVbaProject::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  const int32_t length = filer.readInt32();
  if (length < 0) kvThrowError(eDwgObjectImproperlyRead);
  KvBinaryData data;
  if (bytesInRecord(filer)) {
    // The length comes from the file: the array grows only as bytes are actually read, so a
    // length beyond the record fails on the data's end.
    for (int32_t done = 0; done < length;) {
      const int32_t n = std::min(kReadChunk, length - done);
      data.resize(done + n);
      filer.readBytes(data.writableData() + done, uint32_t(n));
      done += n;
    }
  } else if (length > 0) {
    KvDbFilerController* controller = filer.controller();
    if (!controller) kvThrowError(eNotApplicable);
    controller->readVbaProject(uint32_t(length), data);
  }
  implOf(this)->data = std::move(data);
}

void KvDbVbaProject::writeDxf(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  // Older DXF has no VBA project: not even the record's start is written.
  if (int(filer.dwgVersion()) < kFirstDxfVersion) return;
  KvDbObject::writeDxf(filer);
}

void KvDbVbaProject::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  if (int(filer.dwgVersion()) < kFirstDxfVersion) return;
  KvDbObject::writeDxfFields(filer);
  const KvBinaryData& data = implOf(this)->data;
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeInt32(kLengthGroup, data.length());
  filer.writeBinaryChunk(kDataGroup, data);
}

KvResult KvDbVbaProject::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvBinaryData data;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != kDataGroup) continue;
    KvBinaryData chunk;
    filer.readBinaryChunk(chunk);
    for (uint8_t b : chunk)
      data.pushBack(b);
  }
  implOf(this)->data = std::move(data);
  return eOk;
}

void KvDbVbaProject::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbVbaProject::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }

void kvdbProvideVbaProjectBytes() {
  kvdbProvideVbaProjectAccess(KvRxObjectImpl<KvDbVbaProjectBytes>::createObject().get());
}

void kvdbWithdrawVbaProjectBytes() { kvdbWithdrawVbaProjectAccess(); }
