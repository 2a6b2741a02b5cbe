#ifndef KV_DB_COPY_PROBE_H
#define KV_DB_COPY_PROBE_H

// An object class of the tests' own for copies and identity exchange: a value, one owned object
// (hard owner) and one referenced object (hard pointer), filed after the common fields; its hooks
// write into a log.

#include <string>

#include "KvDbDwgFiler.h"
#include "KvDbLoadedCore.h"
#include "KvDbObject.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvRxClass.h"

// The implementation of a probe that keeps annotation context data.
class KvDbCopyProbeContextImpl : public KvDbObjectImpl {
 public:
  KvDbObjectContextDataManager* contextDataManager() const override { return &contexts; }
  mutable KvDbObjectContextDataManager contexts;
};

class KvDbCopyProbe : public KvDbObject {
 public:
  KvDbCopyProbe()
      : KvDbObject(withContexts ? new KvDbCopyProbeContextImpl() : new KvDbObjectImpl()) {}
  static KvSmartPtr<KvDbCopyProbe> create(int32_t value = 0) {
    KvSmartPtr<KvDbCopyProbe> p(new KvDbCopyProbe(), kvAdopt);
    p->value_ = value;
    return p;
  }
  static KvRxObjectPtr construct() { return KvRxObjectPtr(create().get()); }
  static KvSmartPtr<KvDbCopyProbe> of(const KvDbObjectPtr& o) {
    return KvSmartPtr<KvDbCopyProbe>(dynamic_cast<KvDbCopyProbe*>(o.get()));
  }
  KvRxClass* dynamicClass() const override { return probeClass; }

  int32_t value() const {
    requireOpenForRead();
    return value_;
  }
  void setValue(int32_t v) {
    requireOpenForWrite();
    value_ = v;
  }
  KvDbObjectId child() const {
    requireOpenForRead();
    return child_;
  }
  void setChild(KvDbObjectId id) {
    requireOpenForWrite();
    child_ = id;
  }
  KvDbObjectId ref() const {
    requireOpenForRead();
    return ref_;
  }
  void setRef(KvDbObjectId id) {
    requireOpenForWrite();
    ref_ = id;
  }

  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(value_);
    filer.writeHardOwnerRef(child_);
    filer.writeHardPointerRef(ref_);
  }
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbObject::readDwgFields(filer);
    value_ = filer.readInt32();
    filer.readHardOwnerRef(child_);
    filer.readHardPointerRef(ref_);
  }

  void beforeIdentityPassed(KvDbObject*) override { note("passing " + std::to_string(value_)); }
  void handOverHook(KvDbObject*) override { note("hand-over hook " + std::to_string(value_)); }
  void beforeHandOver(KvDbObject*) override { note("taking " + std::to_string(value_)); }
  void swapIdentityHook(KvDbObject*) override { note("swap hook " + std::to_string(value_)); }

  // Saved for an older version, a probe is replaced by a new probe of this value (0: none).
  void replacementForSave(KvDb::DwgVersion, int32_t, KvDbObjectPtr& replacement,
                          KvDbObjectId& replacementId, bool& keepData) const override {
    replacement = replacementValue != 0 ? KvDbObjectPtr(create(replacementValue).get()) : nullptr;
    replacementId = KvDbObjectId();
    keepData = true;
  }

  static inline KvRxClass* probeClass = nullptr;
  static inline int32_t replacementValue = 0;
  // Probes made while this is set keep annotation context data.
  static inline bool withContexts = false;
  static inline Log* log = nullptr;

 private:
  static void note(const std::string& s) {
    if (log) log->push_back(s);
  }
  int32_t value_ = 0;
  KvDbObjectId child_;
  KvDbObjectId ref_;
};

// The loaded core with the probe class registered.
class KvDbCopyProbeTest : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvRxClassDescription d;
    d.name = KvString(u"AcDbCopyProbe");
    d.parent = KvDbObject::staticClass();
    d.constructor = &KvDbCopyProbe::construct;
    KvDbCopyProbe::probeClass = kvrxRegisterClass(d);
    KvDbCopyProbe::log = &log;
  }
  void TearDown() override {
    KvDbCopyProbe::log = nullptr;
    KvDbCopyProbe::replacementValue = 0;
    KvDbCopyProbe::withContexts = false;
    database = nullptr;
    kvrxUnregisterClass(KvDbCopyProbe::probeClass);
    KvDbCopyProbe::probeClass = nullptr;
    KvDbLoadedCore::TearDown();
  }
  // A new probe made resident in the database (this fixture's when null) and closed again.
  KvDbObjectId addProbe(int32_t value, KvDbObjectId owner = KvDbObjectId(),
                        KvDbDatabase* in = nullptr) {
    return (in ? in : database.get())->addObject(KvDbCopyProbe::create(value).get(), owner);
  }
  static KvSmartPtr<KvDbCopyProbe> openProbe(KvDbObjectId id,
                                             KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbCopyProbe::of(id.openOrThrow(mode, true));
  }
  // A probe with an owned child probe (value + 1) and a reference to a free-standing probe
  // (value + 2).
  KvDbObjectId addFamily(int32_t value, KvDbObjectId owner = KvDbObjectId(),
                         KvDbDatabase* in = nullptr) {
    const KvDbObjectId parent = addProbe(value, owner, in);
    const KvDbObjectId child = addProbe(value + 1, parent, in);
    const KvDbObjectId referenced = addProbe(value + 2, KvDbObjectId(), in);
    KvSmartPtr<KvDbCopyProbe> p = openProbe(parent, KvDb::openForWriting);
    p->setChild(child);
    p->setRef(referenced);
    return parent;
  }
};

#endif  // KV_DB_COPY_PROBE_H
