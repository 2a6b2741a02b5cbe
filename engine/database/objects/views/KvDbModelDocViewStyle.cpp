#include "KvDbModelDocViewStyle.h"

#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbIOModule.h"
#include "KvDbIdMapping.h"
#include "KvDbNameChecks.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvReadAhead.h"
#include "KvResBuf.h"

namespace {

KvRxClass* gBaseClass = nullptr;
KvRxClass* gSectionClass = nullptr;
KvRxClass* gDetailClass = nullptr;

const KvChar kBaseMarker[] = u"AcDbModelDocViewStyle";
const KvChar kSectionMarker[] = u"AcDbSectionViewStyle";
const KvChar kDetailMarker[] = u"AcDbDetailViewStyle";
const KvChar kRoundTripRecord[] = u"ACAD_XREC_ROUNDTRIP";
constexpr int16_t kClassVersion = 0;
// Display name and flags are filed from AC1032 on.
constexpr KvDb::DwgVersion kLastWithoutDisplayName = KvDb::kDwgAC1027;
// Colours have DXF groups in files after AC1015.
constexpr KvDb::DwgVersion kLastDxfWithoutColours = KvDb::kDwgAC1015;
constexpr int32_t kMaxNameLength = 254;
constexpr int32_t kMaxDescriptionLength = 255;
// Angles read from a file grow by at most this many ahead of the data actually read.
constexpr int32_t kReadBatch = 4096;

// Reads DXF groups in exactly the order they are written; the first deviation ends it.
class StrictDxf {
 public:
  explicit StrictDxf(KvDbDxfFiler& filer) : f_(filer) {}
  bool ok() const { return ok_; }
  KvResult result() const { return ok_ ? eOk : eMakeMeProxy; }
  bool group(int code) {
    if (!ok_) return false;
    if (f_.atEndOfObject()) return ok_ = false;
    if (f_.nextGroupCode() != code) {
      f_.pushBackItem();
      return ok_ = false;
    }
    return true;
  }
  bool marker(const KvChar* name) {
    if (ok_ && !f_.atSubclassMarker(KvString(name))) ok_ = false;
    return ok_;
  }
  void int16Is(int code, int16_t expected) {
    if (group(code) && f_.readInt16() != expected) ok_ = false;
  }
  void int32(int code, int32_t& v) {
    if (group(code)) v = f_.readInt32();
  }
  void uint32(int code, uint32_t& v) {
    if (group(code)) v = f_.readUInt32();
  }
  void uint8(int code, uint8_t& v) {
    if (group(code)) v = uint8_t(f_.readInt16());
  }
  void real(int code, double& v) {
    if (group(code)) v = f_.readDouble();
  }
  void text(int code, KvString& v) {
    if (group(code)) f_.readString(v);
  }
  void boolean(int code, bool& v) {
    if (group(code)) v = f_.readBool();
  }
  void id(int code, KvDbObjectId& v) {
    if (group(code)) f_.readObjectId(v);
  }
  // A colour starts at group 62 when it is there; otherwise it keeps its construction value.
  void colour(KvCmColor& c, const KvCmColor& initial) {
    if (!ok_) return;
    c = initial;
    if (f_.atEndOfObject()) return;
    const int code = f_.nextGroupCode();
    f_.pushBackItem();
    if (code == 62) c.readDxfGroups(f_);
  }
  // A count that sizes nothing: the angles are taken one 40 group at a time.
  void angles(KvArray<double>& values) {
    values.clear();
    int32_t count = 0;
    int32(90, count);
    if (!ok_) return;
    if (count < 0) {
      ok_ = false;
      return;
    }
    for (int32_t i = 0; i < count && ok_; ++i) {
      kvrxReserveReadAhead(values, i, count, kReadBatch);
      double a = 0;
      real(40, a);
      if (ok_) values.pushBack(a);
    }
  }

 private:
  KvDbDxfFiler& f_;
  bool ok_ = true;
};

void writeColourDxf(KvDbDxfFiler& filer, const KvCmColor& c) {
  if (filer.dwgVersion() > kLastDxfWithoutColours) c.writeDxfGroups(filer, 0);
}

void readClassVersionDwg(KvDbDwgFiler& filer) {
  if (filer.readInt16() != kClassVersion) throw KvError(eMakeMeProxy);
}

// Copies, undo and the like carry one more 16-bit 0 after the last field.
void writeTrailerDwg(KvDbDwgFiler& filer) {
  if (filer.filerKind() != KvDb::kFileFiler) filer.writeInt16(0);
}
void readTrailerDwg(KvDbDwgFiler& filer) {
  if (filer.filerKind() != KvDb::kFileFiler) filer.readInt16();
}

// Null for a null id or an object that is not a dictionary.
KvSmartPtr<KvDbDictionary> openDictionary(KvDbObjectId id, KvDb::OpenMode mode) {
  if (id.isNull()) return {};
  return KvSmartPtr<KvDbDictionary>::queryFrom(id.openOrThrow(mode).get());
}

class KvDbModelDocViewStyleImpl : public KvDbObjectImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  virtual void setDatabaseDefaults(KvDbObject* self, KvDbDatabase* database);

  KvString description{u"Imperial24"};
  bool isModified = false;
  KvString displayName{u"Imperial24"};
  int32_t flags = 0;
};

class KvDbSectionViewStyleImpl : public KvDbModelDocViewStyleImpl {
 public:
  void setDatabaseDefaults(KvDbObject* self, KvDbDatabase* database) override;
  KvDbSectionViewStyle::Settings s;
};

class KvDbDetailViewStyleImpl : public KvDbModelDocViewStyleImpl {
 public:
  void setDatabaseDefaults(KvDbObject* self, KvDbDatabase* database) override;
  KvDbDetailViewStyle::Settings s;
};

KvDbModelDocViewStyleImpl* baseOf(const KvDbModelDocViewStyle* o) {
  return static_cast<KvDbModelDocViewStyleImpl*>(KvDbObjectImpl::of(o));
}
KvDbSectionViewStyleImpl* sectionOf(const KvDbSectionViewStyle* o) {
  return static_cast<KvDbSectionViewStyleImpl*>(KvDbObjectImpl::of(o));
}
KvDbDetailViewStyleImpl* detailOf(const KvDbDetailViewStyle* o) {
  return static_cast<KvDbDetailViewStyleImpl*>(KvDbObjectImpl::of(o));
}

void KvDbModelDocViewStyleImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                 KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (version <= KvDb::kDwgAC1014 && format != kFileTypeDwg) {
    if (kvdbSaveRoundTrip(self) && version > KvDb::kDwgAC1009 && !self->id().isNull())
      kvdbSaveAsProxy(self, format, version);
    else
      self->setErased(true);
    return;
  }
  if (displayName.isEmpty()) return;
  if (self->isMarkedErased() || self->id().isNull() || version > kLastWithoutDisplayName) return;
  if (!kvdbSaveRoundTrip(self)) return;
  // A load names a style without display name by its key: that case needs no record, and
  // leaving it out keeps the files of repeated saves alike.
  if (flags == 0) {
    KvSmartPtr<KvDbObject> owner;
    if (self->ownerObjectId().openCore(owner, KvDb::openForReading) == eOk)
      if (const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(owner.get()))
        if (dictionary->hasId(self->id()) && dictionary->keyOfId(self->id()) == displayName) return;
  }
  KvResBufPtr head;
  KvResBufPtr tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"DISPLAYNAME"));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(1, displayName));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"FLAGS"));
  kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, flags));
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kRoundTripRecord), true);
  if (record) record->storeResBufChain(head.get(), self->owningDatabase());
}

void KvDbModelDocViewStyleImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                 KvDb::DwgVersion version) {
  // The common hook runs too, though the style's own fields need none of it: it converts the
  // extension dictionary (which holds the round-trip record) and drops one that is damaged.
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  if (!extensionDictionary().isNull()) {
    if (const KvSmartPtr<KvDbXrecord> record =
            kvdbExtensionRecord(self, KvString(kRoundTripRecord), false)) {
      for (KvResBufPtr item = record->dataChain(self->owningDatabase());
           item && item->groupCode() == 102; item = item->nextInChain()) {
        item = item->nextInChain();
        if (!item) break;
        if (item->groupCode() == 1) displayName = item->stringValue();
        if (item->groupCode() == 90) flags = item->intValue();
      }
      kvdbRemoveExtensionRecord(self, KvString(kRoundTripRecord));
    }
  }
  if (!displayName.isEmpty()) return;
  KvSmartPtr<KvDbObject> owner;
  if (self->ownerObjectId().openCore(owner, KvDb::openForReading) != eOk) return;
  if (const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(owner.get()))
    if (dictionary->hasId(self->id())) displayName = dictionary->keyOfId(self->id());
}

void KvDbModelDocViewStyleImpl::setDatabaseDefaults(KvDbObject* self, KvDbDatabase* database) {
  auto* style = static_cast<KvDbModelDocViewStyle*>(self);
  if (!style->ownerObjectId().isNull())
    style->setName(KvString(database->fetchMEASUREMENT() == 1 ? u"Metric50" : u"Imperial24"));
  isModified = false;
}

// The first record of a table that is not erased; null without one.
KvDbObjectId firstRecord(KvDbObjectId tableId) {
  if (tableId.isNull()) return {};
  const auto table = KvDbSymbolTable::cast(tableId.openOrThrow().get());
  if (!table) return {};
  const auto it = table->newIterator(true, true);
  return it->done() ? KvDbObjectId() : it->recordId();
}

// "PHANTOM2" when the linetype table holds a record of exactly that name, else Continuous.
KvDbObjectId phantomOrContinuous(KvDbDatabase* database) {
  const KvDbObjectId tableId = database->linetypeTableId();
  if (!tableId.isNull())
    if (const auto table = KvDbSymbolTable::cast(tableId.openOrThrow().get()))
      for (auto it = table->newIterator(true, true); !it->done(); it->step()) {
        KvSmartPtr<KvDbObject> record;
        if (it->recordId().openCore(record, KvDb::openForReading) != eOk) continue;
        const auto named = KvDbSymbolTableRecord::cast(record.get());
        if (named && named->fetchName().compareCodeUnits(KvString(u"PHANTOM2")) == 0 &&
            !it->recordId().isNull())
          return it->recordId();
      }
  return database->continuousLinetypeId();
}

// Every setting takes its default: the construction values, which are the imperial ones, with
// the drawing's text style, linetypes and label, then the metric values for metric drawings.
void KvDbSectionViewStyleImpl::setDatabaseDefaults(KvDbObject* self, KvDbDatabase* database) {
  KvDbModelDocViewStyleImpl::setDatabaseDefaults(self, database);
  const KvDbObjectId textStyle = firstRecord(database->textStyleTableId());
  const KvDbObjectId continuous = database->continuousLinetypeId();
  s = KvDbSectionViewStyle::Settings();
  s.identifierTextStyleId = s.labelTextStyleId = textStyle;
  s.bendLinetypeId = continuous;
  s.hatchAngles = {0.0, 1.570796, 0.261799, 1.308997, -0.261799, 1.832596};
  if (database->fetchMEASUREMENT() == 0) {
    s.planeLinetypeId = phantomOrContinuous(database);
    s.labelText = kvdbImperialSectionLabel;
    return;
  }
  s.viewStyleFlags = 102;
  s.identifierHeight = s.symbolSize = s.bendLineLength = s.endLineLength = s.labelHeight = 5.0;
  s.symbolExtension = 10.0;
  s.identifierPlacement = 0;
  s.identifierOffset = 2.5;
  s.symbolPlacement = 0;
  s.planeLinetypeId = continuous;
  s.lineOvershoot = 2.5;
  s.labelPlacement = 0;
  s.labelOffset = 15.0;
  s.labelText = kvdbMetricSectionLabel;
}

void KvDbDetailViewStyleImpl::setDatabaseDefaults(KvDbObject* self, KvDbDatabase* database) {
  KvDbModelDocViewStyleImpl::setDatabaseDefaults(self, database);
  const KvDbObjectId textStyle = firstRecord(database->textStyleTableId());
  const KvDbObjectId continuous = database->continuousLinetypeId();
  s = KvDbDetailViewStyle::Settings();
  s.identifierTextStyleId = s.labelTextStyleId = textStyle;
  s.boundaryLinetypeId = s.connectionLinetypeId = s.borderLinetypeId = continuous;
  if (database->fetchMEASUREMENT() == 0) {
    s.labelText = kvdbImperialDetailLabel;
    return;
  }
  s.identifierHeight = s.symbolSize = s.labelHeight = 5.0;
  s.identifierPlacement = 1;
  s.labelPlacement = 0;
  s.labelOffset = 15.0;
  s.labelText = kvdbMetricDetailLabel;
}

void registerStyleClass(KvRxClass*& slot, const KvChar* name, const KvChar* dxfName,
                        KvRxClass* parent, KvPseudoConstructor constructor) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = parent;
  d.constructor = constructor;
  if (dxfName) {
    d.dwgVersion = 25;
    d.maintenanceVersion = 0;
    d.proxyFlags = 0x401;
    d.dxfClassName = KvString(dxfName);
    d.applicationName = KvString(u"ObjectDBX Classes");
    d.customFlags = 0x180;
  }
  kvrxRegisterClassInto(slot, d);
}

}  // namespace

// --- the base ---------------------------------------------------------------------------------

KvRxClass* KvDbModelDocViewStyle::staticClass() { return gBaseClass; }
void KvDbModelDocViewStyle::registerClass() {
  registerStyleClass(gBaseClass, kBaseMarker, nullptr, KvDbObject::staticClass(), nullptr);
}
void KvDbModelDocViewStyle::unregisterClass() { kvrxUnregisterClassFrom(gBaseClass); }
KvRxClass* KvDbModelDocViewStyle::dynamicClass() const { return gBaseClass; }
KvRxObject* KvDbModelDocViewStyle::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gBaseClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbModelDocViewStyle::KvDbModelDocViewStyle(KvDbObjectImpl* impl) : KvDbObject(impl) {}
KvDbModelDocViewStyle::~KvDbModelDocViewStyle() = default;

KvString KvDbModelDocViewStyle::name() const {
  requireOpenForRead();
  const KvDbObjectId owner = ownerObjectId();
  if (owner.isNull()) kvThrowError(eOwnerNotSet);
  const auto dictionary = openDictionary(owner, KvDb::openForReading);
  if (!dictionary) kvThrowError(eInvalidOwnerObject);
  return dictionary->keyOfId(id());
}

void KvDbModelDocViewStyle::setName(const KvString& name) {
  if (name.length() > kMaxNameLength ||
      kvdbValidateSymbolName(name, owningDatabase(), false) != eOk)
    kvThrowError(eInvalidInput);
  requireOpenForRead();
  const KvDbObjectId owner = ownerObjectId();
  if (owner.isNull()) kvThrowError(eOwnerNotSet);
  if (!openDictionary(owner, KvDb::openForReading)) kvThrowError(eInvalidOwnerObject);
  const auto dictionary = openDictionary(owner, KvDb::openForWriting);
  if (dictionary->hasKey(name)) kvThrowError(eInvalidInput);
  if (!dictionary->renameKey(dictionary->keyOfId(id()), name)) kvThrowError(eInvalidInput);
}

KvString KvDbModelDocViewStyle::description() const {
  requireOpenForRead();
  return baseOf(this)->description;
}

void KvDbModelDocViewStyle::setDescription(const KvString& description) {
  requireOpenForWrite();
  if (description.length() > kMaxDescriptionLength) kvThrowError(eInvalidInput);
  baseOf(this)->description = description;
}

bool KvDbModelDocViewStyle::isModifiedFlag() const {
  requireOpenForRead();
  return baseOf(this)->isModified;
}

KvString KvDbModelDocViewStyle::displayName() const {
  requireOpenForRead();
  return baseOf(this)->displayName;
}

void KvDbModelDocViewStyle::setDisplayName(const KvString& displayName) {
  requireOpenForWrite();
  baseOf(this)->displayName = displayName;
}

int32_t KvDbModelDocViewStyle::flags() const {
  requireOpenForRead();
  return baseOf(this)->flags;
}

void KvDbModelDocViewStyle::setFlags(int32_t flags) {
  requireOpenForWrite();
  baseOf(this)->flags = flags;
}

void KvDbModelDocViewStyle::setDatabaseDefaults(KvDbDatabase* database) {
  if (!database) database = owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  requireOpenForWrite();
  baseOf(this)->setDatabaseDefaults(this, database);
}

KvDbObjectId KvDbModelDocViewStyle::postToDatabase(KvDbDatabase* database, const KvString& name) {
  if (name.isEmpty()) kvThrowError(eInvalidInput);
  if (hasId()) return id();
  if (!database) kvThrowError(eNoDatabase);
  const auto dictionary = openDictionary(styleDictionaryId(database, true), KvDb::openForWriting);
  if (!dictionary) kvThrowError(eInvalidOwnerObject);
  return dictionary->store(name, this);
}

KvSmartPtr<KvDbObject> KvDbModelDocViewStyle::copyForOtherDatabase(KvDbObject* owner,
                                                                   KvDbIdMapping& map,
                                                                   bool primary) {
  if (owner || primary) return copyForOtherDatabaseDefault(owner, map, primary);
  requireOpenForRead();
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) kvThrowError(eNoDatabase);
  KvDbDatabase* source = owningDatabase();
  KvDbCloneIdPair pair{source ? styleDictionaryId(source, false) : KvDbObjectId(), KvDbObjectId()};
  if (pair.key.isNull()) return copyForOtherDatabaseDefault(nullptr, map, false);
  if (!map.lookup(pair) || pair.value.isNull()) {
    pair = KvDbCloneIdPair{pair.key, styleDictionaryId(destination, true)};
    pair.cloned = true;
    pair.ownerTranslated = true;
    map.record(pair);
  }
  KvDbObjectPtr dictionary;
  if (pair.value.openCore(dictionary, KvDb::openForReading) != eOk) dictionary = nullptr;
  return copyForOtherDatabaseDefault(dictionary.get(), map, false);
}

void KvDbModelDocViewStyle::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbModelDocViewStyleImpl& d = *baseOf(this);
  filer.writeInt16(kClassVersion);
  filer.writeString(d.description);
  filer.writeBool(d.isModified);
  if (filer.dwgVersion() > kLastWithoutDisplayName) {
    filer.writeString(d.displayName);
    filer.writeInt32(d.flags);
  }
}

void KvDbModelDocViewStyle::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbModelDocViewStyleImpl& d = *baseOf(this);
  readClassVersionDwg(filer);
  d.description.clear();
  d.displayName.clear();
  d.description = filer.readString();
  d.isModified = filer.readBool();
  if (filer.dwgVersion() > kLastWithoutDisplayName) {
    d.displayName = filer.readString();
    d.flags = filer.readInt32();
  }
}

void KvDbModelDocViewStyle::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbModelDocViewStyleImpl& d = *baseOf(this);
  filer.writeSubclassMarker(KvString(kBaseMarker));
  filer.writeInt16(70, kClassVersion);
  filer.writeString(3, d.description);
  filer.writeBool(290, d.isModified);
  if (filer.dwgVersion() > kLastWithoutDisplayName) {
    filer.writeString(300, d.displayName);
    filer.writeInt32(90, d.flags);
  }
}

KvResult KvDbModelDocViewStyle::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbModelDocViewStyleImpl& d = *baseOf(this);
  d.displayName.clear();
  StrictDxf in(filer);
  in.marker(kBaseMarker);
  in.int16Is(70, kClassVersion);
  in.text(3, d.description);
  in.boolean(290, d.isModified);
  if (filer.dwgVersion() > kLastWithoutDisplayName) {
    in.text(300, d.displayName);
    in.int32(90, d.flags);
  }
  return in.result();
}

void KvDbModelDocViewStyle::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbModelDocViewStyle::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }

// --- section view style -----------------------------------------------------------------------

KvRxClass* KvDbSectionViewStyle::staticClass() { return gSectionClass; }
void KvDbSectionViewStyle::registerClass() {
  registerStyleClass(gSectionClass, kSectionMarker, u"ACDBSECTIONVIEWSTYLE",
                     KvDbModelDocViewStyle::staticClass(),
                     &KvDbSectionViewStyle::pseudoConstructor);
}
void KvDbSectionViewStyle::unregisterClass() { kvrxUnregisterClassFrom(gSectionClass); }
KvRxClass* KvDbSectionViewStyle::dynamicClass() const { return gSectionClass; }
KvRxObject* KvDbSectionViewStyle::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gSectionClass)) return own;
  return KvDbModelDocViewStyle::extensionFor(requested);
}
KvRxObjectPtr KvDbSectionViewStyle::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbSectionViewStyle(), kvAdopt);
}
KvSmartPtr<KvDbSectionViewStyle> KvDbSectionViewStyle::createInstance() {
  return KvSmartPtr<KvDbSectionViewStyle>(new KvDbSectionViewStyle(), kvAdopt);
}
KvDbSectionViewStyle::KvDbSectionViewStyle()
    : KvDbModelDocViewStyle(new KvDbSectionViewStyleImpl()) {}
KvDbSectionViewStyle::~KvDbSectionViewStyle() = default;

KvDbSectionViewStyle::Settings KvDbSectionViewStyle::settings() const {
  requireOpenForRead();
  return sectionOf(this)->s;
}

void KvDbSectionViewStyle::setSettings(const Settings& settings) {
  requireOpenForWrite();
  sectionOf(this)->s = settings;
}

KvDbObjectId KvDbSectionViewStyle::styleDictionaryId(KvDbDatabase* database, bool create) const {
  return database->sectionViewStyleDictionaryId(create);
}

void KvDbSectionViewStyle::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbModelDocViewStyle::writeDwgFields(filer);
  const Settings& s = sectionOf(this)->s;
  filer.writeInt16(kClassVersion);
  filer.writeInt32(s.viewStyleFlags);
  filer.writeHardPointerRef(s.identifierTextStyleId);
  s.identifierColor.writeDwg(filer);
  filer.writeDouble(s.identifierHeight);
  filer.writeHardPointerRef(s.startSymbolId);
  filer.writeHardPointerRef(s.endSymbolId);
  s.symbolColor.writeDwg(filer);
  filer.writeDouble(s.symbolSize);
  filer.writeString(s.excludedCharacters);
  filer.writeDouble(s.symbolExtension);
  filer.writeHardPointerRef(s.planeLinetypeId);
  filer.writeInt32(s.planeLineweight);
  s.planeLineColor.writeDwg(filer);
  filer.writeHardPointerRef(s.bendLinetypeId);
  filer.writeInt32(s.bendLineweight);
  s.bendLineColor.writeDwg(filer);
  filer.writeDouble(s.bendLineLength);
  filer.writeDouble(s.endLineLength);
  filer.writeHardPointerRef(s.labelTextStyleId);
  s.labelColor.writeDwg(filer);
  filer.writeDouble(s.labelHeight);
  filer.writeInt32(s.labelPlacement);
  filer.writeDouble(s.labelOffset);
  filer.writeInt32(s.labelAlignment);
  filer.writeString(s.labelText);
  s.hatchColor.writeDwg(filer);
  s.hatchBackgroundColor.writeDwg(filer);
  filer.writeString(s.hatchPattern);
  filer.writeDouble(s.hatchScale);
  filer.writeInt32(int32_t(s.hatchValue));
  filer.writeBool(s.hatchFlag1);
  filer.writeBool(s.hatchFlag2);
  filer.writeInt32(s.identifierPlacement);
  filer.writeDouble(s.identifierOffset);
  filer.writeInt32(s.symbolPlacement);
  filer.writeDouble(s.lineOvershoot);
  filer.writeInt32(s.hatchAngles.length());
  for (double a : s.hatchAngles)
    filer.writeDouble(a);
  writeTrailerDwg(filer);
}

void KvDbSectionViewStyle::readDwgFields(KvDbDwgFiler& filer) {
  KvDbModelDocViewStyle::readDwgFields(filer);
  Settings& s = sectionOf(this)->s;
  readClassVersionDwg(filer);
  s.viewStyleFlags = filer.readInt32();
  filer.readHardPointerRef(s.identifierTextStyleId);
  s.identifierColor.readDwg(filer);
  s.identifierHeight = filer.readDouble();
  filer.readHardPointerRef(s.startSymbolId);
  filer.readHardPointerRef(s.endSymbolId);
  s.symbolColor.readDwg(filer);
  s.symbolSize = filer.readDouble();
  s.excludedCharacters = filer.readString();
  s.symbolExtension = filer.readDouble();
  filer.readHardPointerRef(s.planeLinetypeId);
  s.planeLineweight = filer.readInt32();
  s.planeLineColor.readDwg(filer);
  filer.readHardPointerRef(s.bendLinetypeId);
  s.bendLineweight = filer.readInt32();
  s.bendLineColor.readDwg(filer);
  s.bendLineLength = filer.readDouble();
  s.endLineLength = filer.readDouble();
  filer.readHardPointerRef(s.labelTextStyleId);
  s.labelColor.readDwg(filer);
  s.labelHeight = filer.readDouble();
  s.labelPlacement = filer.readInt32();
  s.labelOffset = filer.readDouble();
  s.labelAlignment = filer.readInt32();
  s.labelText = filer.readString();
  s.hatchColor.readDwg(filer);
  s.hatchBackgroundColor.readDwg(filer);
  s.hatchPattern = filer.readString();
  s.hatchScale = filer.readDouble();
  s.hatchValue = uint32_t(filer.readInt32());
  s.hatchFlag1 = filer.readBool();
  s.hatchFlag2 = filer.readBool();
  s.identifierPlacement = filer.readInt32();
  s.identifierOffset = filer.readDouble();
  s.symbolPlacement = filer.readInt32();
  s.lineOvershoot = filer.readDouble();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  s.hatchAngles.clear();
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(s.hatchAngles, i, count, kReadBatch);
    s.hatchAngles.pushBack(filer.readDouble());
  }
  readTrailerDwg(filer);
}

void KvDbSectionViewStyle::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbModelDocViewStyle::writeDxfFields(filer);
  const Settings& s = sectionOf(this)->s;
  filer.writeSubclassMarker(KvString(kSectionMarker));
  filer.writeInt16(70, kClassVersion);
  filer.writeInt16(71, 0);
  filer.writeInt32(90, s.viewStyleFlags);
  filer.writeInt16(71, 1);
  filer.writeObjectId(340, s.identifierTextStyleId);
  writeColourDxf(filer, s.identifierColor);
  filer.writeDouble(40, s.identifierHeight);
  filer.writeObjectId(340, s.startSymbolId);
  filer.writeObjectId(340, s.endSymbolId);
  writeColourDxf(filer, s.symbolColor);
  filer.writeDouble(40, s.symbolSize);
  filer.writeString(300, s.excludedCharacters);
  filer.writeDouble(40, s.symbolExtension);
  filer.writeInt32(90, s.identifierPlacement);
  filer.writeDouble(40, s.identifierOffset);
  filer.writeInt32(90, s.symbolPlacement);
  filer.writeInt16(71, 2);
  filer.writeObjectId(340, s.planeLinetypeId);
  filer.writeInt32(90, s.planeLineweight);
  writeColourDxf(filer, s.planeLineColor);
  filer.writeObjectId(340, s.bendLinetypeId);
  filer.writeInt32(90, s.bendLineweight);
  writeColourDxf(filer, s.bendLineColor);
  filer.writeDouble(40, s.bendLineLength);
  filer.writeDouble(40, s.lineOvershoot);
  filer.writeDouble(40, s.endLineLength);
  filer.writeInt16(71, 3);
  filer.writeObjectId(340, s.labelTextStyleId);
  writeColourDxf(filer, s.labelColor);
  filer.writeDouble(40, s.labelHeight);
  filer.writeInt32(90, s.labelPlacement);
  filer.writeDouble(40, s.labelOffset);
  filer.writeInt32(90, s.labelAlignment);
  filer.writeString(300, s.labelText);
  filer.writeInt16(71, 4);
  writeColourDxf(filer, s.hatchColor);
  writeColourDxf(filer, s.hatchBackgroundColor);
  filer.writeString(300, s.hatchPattern);
  filer.writeDouble(40, s.hatchScale);
  filer.writeInt32(90, int32_t(s.hatchValue));
  filer.writeBool(290, s.hatchFlag1);
  filer.writeBool(290, s.hatchFlag2);
  filer.writeInt32(90, s.hatchAngles.length());
  for (double a : s.hatchAngles)
    filer.writeDouble(40, a);
}

KvResult KvDbSectionViewStyle::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbModelDocViewStyle::readDxfFields(filer);
  if (base != eOk) return base;
  Settings& s = sectionOf(this)->s;
  const Settings initial;
  StrictDxf in(filer);
  in.marker(kSectionMarker);
  in.int16Is(70, kClassVersion);
  in.int16Is(71, 0);
  in.int32(90, s.viewStyleFlags);
  in.int16Is(71, 1);
  in.id(340, s.identifierTextStyleId);
  in.colour(s.identifierColor, initial.identifierColor);
  in.real(40, s.identifierHeight);
  in.id(340, s.startSymbolId);
  in.id(340, s.endSymbolId);
  in.colour(s.symbolColor, initial.symbolColor);
  in.real(40, s.symbolSize);
  in.text(300, s.excludedCharacters);
  in.real(40, s.symbolExtension);
  in.int32(90, s.identifierPlacement);
  in.real(40, s.identifierOffset);
  in.int32(90, s.symbolPlacement);
  in.int16Is(71, 2);
  in.id(340, s.planeLinetypeId);
  in.int32(90, s.planeLineweight);
  in.colour(s.planeLineColor, initial.planeLineColor);
  in.id(340, s.bendLinetypeId);
  in.int32(90, s.bendLineweight);
  in.colour(s.bendLineColor, initial.bendLineColor);
  in.real(40, s.bendLineLength);
  in.real(40, s.lineOvershoot);
  in.real(40, s.endLineLength);
  in.int16Is(71, 3);
  in.id(340, s.labelTextStyleId);
  in.colour(s.labelColor, initial.labelColor);
  in.real(40, s.labelHeight);
  in.int32(90, s.labelPlacement);
  in.real(40, s.labelOffset);
  in.int32(90, s.labelAlignment);
  in.text(300, s.labelText);
  in.int16Is(71, 4);
  in.colour(s.hatchColor, initial.hatchColor);
  in.colour(s.hatchBackgroundColor, initial.hatchBackgroundColor);
  in.text(300, s.hatchPattern);
  in.real(40, s.hatchScale);
  in.uint32(90, s.hatchValue);
  in.boolean(290, s.hatchFlag1);
  in.boolean(290, s.hatchFlag2);
  in.angles(s.hatchAngles);
  return in.result();
}

// --- detail view style ------------------------------------------------------------------------

KvRxClass* KvDbDetailViewStyle::staticClass() { return gDetailClass; }
void KvDbDetailViewStyle::registerClass() {
  registerStyleClass(gDetailClass, kDetailMarker, u"ACDBDETAILVIEWSTYLE",
                     KvDbModelDocViewStyle::staticClass(), &KvDbDetailViewStyle::pseudoConstructor);
}
void KvDbDetailViewStyle::unregisterClass() { kvrxUnregisterClassFrom(gDetailClass); }
KvRxClass* KvDbDetailViewStyle::dynamicClass() const { return gDetailClass; }
KvRxObject* KvDbDetailViewStyle::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gDetailClass)) return own;
  return KvDbModelDocViewStyle::extensionFor(requested);
}
KvRxObjectPtr KvDbDetailViewStyle::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbDetailViewStyle(), kvAdopt);
}
KvSmartPtr<KvDbDetailViewStyle> KvDbDetailViewStyle::createInstance() {
  return KvSmartPtr<KvDbDetailViewStyle>(new KvDbDetailViewStyle(), kvAdopt);
}
KvDbDetailViewStyle::KvDbDetailViewStyle() : KvDbModelDocViewStyle(new KvDbDetailViewStyleImpl()) {}
KvDbDetailViewStyle::~KvDbDetailViewStyle() = default;

KvDbDetailViewStyle::Settings KvDbDetailViewStyle::settings() const {
  requireOpenForRead();
  return detailOf(this)->s;
}

void KvDbDetailViewStyle::setSettings(const Settings& settings) {
  requireOpenForWrite();
  detailOf(this)->s = settings;
}

KvDbObjectId KvDbDetailViewStyle::styleDictionaryId(KvDbDatabase* database, bool create) const {
  return database->detailViewStyleDictionaryId(create);
}

void KvDbDetailViewStyle::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbModelDocViewStyle::writeDwgFields(filer);
  const Settings& s = detailOf(this)->s;
  filer.writeInt16(kClassVersion);
  filer.writeInt32(s.viewStyleFlags);
  filer.writeHardPointerRef(s.identifierTextStyleId);
  s.identifierColor.writeDwg(filer);
  filer.writeDouble(s.identifierHeight);
  filer.writeString(s.symbolText);
  filer.writeDouble(s.symbolExtension);
  filer.writeUInt8(s.identifierPlacement);
  filer.writeHardPointerRef(s.symbolId);
  s.symbolColor.writeDwg(filer);
  filer.writeDouble(s.symbolSize);
  filer.writeHardPointerRef(s.boundaryLinetypeId);
  filer.writeInt32(s.boundaryLineweight);
  s.boundaryLineColor.writeDwg(filer);
  filer.writeHardPointerRef(s.labelTextStyleId);
  s.labelColor.writeDwg(filer);
  filer.writeDouble(s.labelHeight);
  filer.writeInt32(s.labelPlacement);
  filer.writeDouble(s.labelOffset);
  filer.writeInt32(s.labelAlignment);
  filer.writeString(s.labelText);
  filer.writeHardPointerRef(s.connectionLinetypeId);
  filer.writeInt32(s.connectionLineweight);
  s.connectionLineColor.writeDwg(filer);
  filer.writeHardPointerRef(s.borderLinetypeId);
  filer.writeInt32(s.borderLineweight);
  s.borderLineColor.writeDwg(filer);
  filer.writeUInt8(s.borderFlag);
  writeTrailerDwg(filer);
}

void KvDbDetailViewStyle::readDwgFields(KvDbDwgFiler& filer) {
  KvDbModelDocViewStyle::readDwgFields(filer);
  Settings& s = detailOf(this)->s;
  readClassVersionDwg(filer);
  s.viewStyleFlags = filer.readInt32();
  filer.readHardPointerRef(s.identifierTextStyleId);
  s.identifierColor.readDwg(filer);
  s.identifierHeight = filer.readDouble();
  s.symbolText = filer.readString();
  s.symbolExtension = filer.readDouble();
  s.identifierPlacement = filer.readUInt8();
  filer.readHardPointerRef(s.symbolId);
  s.symbolColor.readDwg(filer);
  s.symbolSize = filer.readDouble();
  filer.readHardPointerRef(s.boundaryLinetypeId);
  s.boundaryLineweight = filer.readInt32();
  s.boundaryLineColor.readDwg(filer);
  filer.readHardPointerRef(s.labelTextStyleId);
  s.labelColor.readDwg(filer);
  s.labelHeight = filer.readDouble();
  s.labelPlacement = filer.readInt32();
  s.labelOffset = filer.readDouble();
  s.labelAlignment = filer.readInt32();
  s.labelText = filer.readString();
  filer.readHardPointerRef(s.connectionLinetypeId);
  s.connectionLineweight = filer.readInt32();
  s.connectionLineColor.readDwg(filer);
  filer.readHardPointerRef(s.borderLinetypeId);
  s.borderLineweight = filer.readInt32();
  s.borderLineColor.readDwg(filer);
  s.borderFlag = filer.readUInt8();
  readTrailerDwg(filer);
}

void KvDbDetailViewStyle::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbModelDocViewStyle::writeDxfFields(filer);
  const Settings& s = detailOf(this)->s;
  filer.writeSubclassMarker(KvString(kDetailMarker));
  filer.writeInt16(70, kClassVersion);
  filer.writeInt16(71, 0);
  filer.writeInt32(90, s.viewStyleFlags);
  filer.writeInt16(71, 1);
  filer.writeObjectId(340, s.identifierTextStyleId);
  writeColourDxf(filer, s.identifierColor);
  filer.writeDouble(40, s.identifierHeight);
  filer.writeObjectId(340, s.symbolId);
  writeColourDxf(filer, s.symbolColor);
  filer.writeDouble(40, s.symbolSize);
  filer.writeString(300, s.symbolText);
  filer.writeDouble(40, s.symbolExtension);
  filer.writeInt16(280, s.identifierPlacement);
  filer.writeInt16(71, 2);
  filer.writeObjectId(340, s.boundaryLinetypeId);
  filer.writeInt32(90, s.boundaryLineweight);
  writeColourDxf(filer, s.boundaryLineColor);
  filer.writeInt16(71, 3);
  filer.writeObjectId(340, s.labelTextStyleId);
  writeColourDxf(filer, s.labelColor);
  filer.writeDouble(40, s.labelHeight);
  filer.writeInt32(90, s.labelPlacement);
  filer.writeDouble(40, s.labelOffset);
  filer.writeInt32(90, s.labelAlignment);
  filer.writeString(300, s.labelText);
  filer.writeInt16(71, 4);
  filer.writeObjectId(340, s.connectionLinetypeId);
  filer.writeInt32(90, s.connectionLineweight);
  writeColourDxf(filer, s.connectionLineColor);
  filer.writeObjectId(340, s.borderLinetypeId);
  filer.writeInt32(90, s.borderLineweight);
  writeColourDxf(filer, s.borderLineColor);
  filer.writeInt16(280, s.borderFlag);
}

KvResult KvDbDetailViewStyle::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbModelDocViewStyle::readDxfFields(filer);
  if (base != eOk) return base;
  Settings& s = detailOf(this)->s;
  const Settings initial;
  StrictDxf in(filer);
  in.marker(kDetailMarker);
  in.int16Is(70, kClassVersion);
  in.int16Is(71, 0);
  in.int32(90, s.viewStyleFlags);
  in.int16Is(71, 1);
  in.id(340, s.identifierTextStyleId);
  in.colour(s.identifierColor, initial.identifierColor);
  in.real(40, s.identifierHeight);
  in.id(340, s.symbolId);
  in.colour(s.symbolColor, initial.symbolColor);
  in.real(40, s.symbolSize);
  in.text(300, s.symbolText);
  in.real(40, s.symbolExtension);
  in.uint8(280, s.identifierPlacement);
  in.int16Is(71, 2);
  in.id(340, s.boundaryLinetypeId);
  in.int32(90, s.boundaryLineweight);
  in.colour(s.boundaryLineColor, initial.boundaryLineColor);
  in.int16Is(71, 3);
  in.id(340, s.labelTextStyleId);
  in.colour(s.labelColor, initial.labelColor);
  in.real(40, s.labelHeight);
  in.int32(90, s.labelPlacement);
  in.real(40, s.labelOffset);
  in.int32(90, s.labelAlignment);
  in.text(300, s.labelText);
  in.int16Is(71, 4);
  in.id(340, s.connectionLinetypeId);
  in.int32(90, s.connectionLineweight);
  in.colour(s.connectionLineColor, initial.connectionLineColor);
  in.id(340, s.borderLinetypeId);
  in.int32(90, s.borderLineweight);
  in.colour(s.borderLineColor, initial.borderLineColor);
  in.uint8(280, s.borderFlag);
  return in.result();
}
