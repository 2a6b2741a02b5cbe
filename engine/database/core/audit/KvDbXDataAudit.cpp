#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDxfValueKind.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvXDataIterator.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"

namespace {

// Message numbers of the reports.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToReal = 551;
constexpr int32_t kMsgSetToNull = 562;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgRegApp = 588;
constexpr int32_t kMsgHandle = 589;
constexpr int32_t kMsgBadGroupCode = 590;
constexpr int32_t kMsgBadPoint = 592;
constexpr int32_t kMsgBadReal = 593;
constexpr int32_t kMsgUnpairedBraces = 594;

// Values of this magnitude or more are out of range.
constexpr double kTooLarge = 1e100;
constexpr int32_t kBraceCode = 1002;
constexpr int32_t kHandleCode = 1005;

bool tooLarge(double value) { return !(std::fabs(value) < kTooLarge); }

double loadDouble(const uint8_t* at) {
  double value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void storeDouble(uint8_t* at, double value) { std::memcpy(at, &value, sizeof value); }

// The registered-application record of the name; null when the drawing has none (or no table).
KvDbObjectId regAppNamed(KvDbDatabase* database, const KvString& name) {
  if (!database || name.isEmpty()) return KvDbObjectId();
  const KvDbObjectId tableId = database->regAppTableId();
  KvDbObjectPtr object;
  if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  return table ? table->fetchRecordId(name) : KvDbObjectId();
}

// The name of the registered-application record; empty when it is none or does not open.
KvString regAppName(KvDbObjectId record) {
  KvDbObjectPtr object;
  if (record.isNull() || record.openCore(object, KvDb::openForReading) != eOk) return KvString();
  const KvDbRegAppTableRecord* r = dynamic_cast<const KvDbRegAppTableRecord*>(object.get());
  return r ? r->fetchName() : KvString();
}

class XDataAudit {
 public:
  XDataAudit(KvDbObject* self, KvDbObjectImpl& impl, KvAuditInfo& info)
      : self_(self),
        impl_(impl),
        info_(info),
        database_(self->owningDatabase()),
        fixing_(info.isFixing()) {}

  void run();
  int32_t errors() const { return errors_; }

 private:
  template <class... Args>
  KvString text(int32_t id, Args... args) const {
    return kvdbMessageText(self_, id, args...);
  }
  void report(const KvString& subject, int32_t action, const KvString& actionText = KvString()) {
    ++errors_;
    info_.printErrorText(kvdbObjectDescription(self_), subject, text(kMsgInvalid),
                         actionText.isEmpty() ? text(action) : actionText);
  }
  // Whether the application of the block is registered; repairs it when fixing. False (with
  // the block to be removed) only for a block without any name.
  bool checkApplication(const KvXDataBlockEntry& entry, KvString& name, bool& remove);
  // Walks the items; the position of the first bad item, or -1 when all are good. Bad values
  // are repaired in the items when fixing; changed tells whether any was.
  int32_t checkItems(KvArray<uint8_t>& items, const KvString& name, bool& changed);

  KvDbObject* self_;
  KvDbObjectImpl& impl_;
  KvAuditInfo& info_;
  KvDbDatabase* database_;
  bool fixing_;
  int32_t errors_ = 0;
};

bool XDataAudit::checkApplication(const KvXDataBlockEntry& entry, KvString& name, bool& remove) {
  remove = false;
  const KvXDataStore& store = *impl_.xData_;
  const KvXDataApplications* apps = impl_.xDataApplications();
  KvDbObjectId record;
  if (store.usesKeyForm() && apps) {
    record = apps->recordOf(entry.applicationKey);
    name = regAppName(record);
    if (name.isEmpty()) name = apps->nameOf(entry.applicationKey);
  } else {
    name = entry.applicationName;
    record = regAppNamed(database_, name);
  }
  const bool valid = !record.isNull() && !record.objectErased() && !name.isEmpty() &&
                     regAppNamed(database_, name) == record;
  if (valid) return true;
  const KvString shown =
      name.isEmpty() && !record.isNull() ? kvdbAuditGeneratedNameForId(record, nullptr) : name;
  report(text(kMsgRegApp, shown.c_str()), kMsgCreated);
  if (!fixing_) return false;
  if (name.isEmpty()) {
    remove = true;
    return false;
  }
  if (!record.isNull() && record.objectErased()) {
    KvDbObjectPtr erased;
    if (record.openCore(erased, KvDb::openForWriting, true) == eOk) erased->setErased(false);
  }
  // A block names its application through the registry's key, which follows the name: a record
  // registered under the name makes the block valid again, so none is bound to a dangling id.
  if (regAppNamed(database_, name).isNull() && database_) database_->ensureRegApp(name);
  return false;
}

int32_t XDataAudit::checkItems(KvArray<uint8_t>& items, const KvString& name, bool& changed) {
  changed = false;
  const KvXDataLayout layout =
      impl_.xData_->usesWideText() ? KvXDataLayout::kR21 : KvXDataLayout::kR15;
  const std::unique_ptr<KvXDataIteratorImpl> it = kvdbNewXDataIteratorImpl(items, layout, nullptr);
  // Positions of the braces still open: the first unmatched one starts the bad part.
  std::vector<int32_t> open;
  int32_t position = 0;
  try {
    for (it->start(); !it->done(); it->next()) {
      position = it->position();
      const int32_t code = it->groupCode();
      const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
      if (kind == KvDb::kNone) {
        report(text(kMsgBadGroupCode, int(code)), kMsgRemoved);
        return position;
      }
      const int32_t size = it->itemSize();
      if (code == kBraceCode) {
        const uint8_t closing = *it->requireValue(1);
        if (closing == 0) {
          open.push_back(position);
        } else if (open.empty()) {
          report(text(kMsgUnpairedBraces), kMsgRemoved);
          return position;
        } else {
          open.pop_back();
        }
      } else if (code == kHandleCode) {
        const KvDbHandle handle = it->readHandle();
        if (!handle.isNull() && (!database_ || database_->getObjectIdByHandle(handle).isNull())) {
          report(text(kMsgHandle, (u"(" + handle.toHexText() + u")").c_str()), kMsgSetToNull);
          if (fixing_) {
            it->writeHandle(code, KvDbHandle());
            changed = true;
          }
        }
      } else if (kind == KvDb::kPoint && size == 3 * int32_t(sizeof(double))) {
        uint8_t* value = const_cast<uint8_t*>(it->requireValue(size));
        double c[3];
        for (int i = 0; i < 3; ++i)
          c[i] = loadDouble(value + 8 * i);
        if (tooLarge(c[0]) || tooLarge(c[1]) || tooLarge(c[2])) {
          report(text(kMsgBadPoint, int(code), c[0], c[1], c[2]), kMsgSetToReal,
                 text(kMsgSetToReal, 0.0));
          if (fixing_) {
            for (int i = 0; i < 3; ++i)
              if (tooLarge(c[i])) storeDouble(value + 8 * i, 0.0);
            changed = true;
          }
        }
      } else if ((kind == KvDb::kReal || kind == KvDb::kAngle) && size == int32_t(sizeof(double))) {
        uint8_t* value = const_cast<uint8_t*>(it->requireValue(size));
        const double v = loadDouble(value);
        if (tooLarge(v)) {
          report(text(kMsgBadReal, int(code), v), kMsgSetToReal, text(kMsgSetToReal, 0.0));
          if (fixing_) {
            storeDouble(value, 0.0);
            changed = true;
          }
        }
      }
    }
  } catch (const KvError&) {
    // An item that runs past the data, or cannot be read: the rest has no reliable start.
    report(text(kMsgRegApp, name.c_str()), kMsgRemoved);
    return position;
  }
  if (!open.empty()) {
    report(text(kMsgUnpairedBraces), kMsgRemoved);
    return open.front();
  }
  return -1;
}

void XDataAudit::run() {
  if (!impl_.xData_) return;
  KvXDataStore& store = *impl_.xData_;
  const KvXDataApplications* apps = impl_.xDataApplications();
  int32_t position = 0;
  for (;;) {
    KvXDataBlockEntry entry;
    int32_t next = 0;
    try {
      if (!store.readBlock(position, entry, next)) break;
    } catch (const KvError&) {
      // The block runs past the store: nothing from here on can be read.
      report(text(kMsgRegApp, u""), kMsgRemoved);
      if (fixing_) store.bytes().resize(position);
      break;
    }
    KvString name;
    bool remove = false;
    checkApplication(entry, name, remove);
    KvArray<uint8_t> items = KvArray<uint8_t>::constructWithCapacity(entry.dataSize);
    items.resize(entry.dataSize);
    if (entry.dataSize) std::memcpy(items.writableData(), entry.data, size_t(entry.dataSize));
    bool changed = false;
    const int32_t bad = remove ? 0 : checkItems(items, name, changed);
    if (!fixing_) {
      position = next;
      continue;
    }
    if (bad >= 0) {
      items.resize(bad);
      changed = true;
    }
    if (!changed) {
      position = next;
      continue;
    }
    KvXDataBlockEntry rewritten;
    rewritten.applicationKey = entry.applicationKey;
    rewritten.applicationName = store.usesKeyForm() ? KvString() : entry.applicationName;
    rewritten.dataSize = items.length();
    rewritten.data = items.isEmpty() ? nullptr : items.data();
    // Writing moves the position past the block; a block without items goes, and the next one
    // then stands at the same place.
    store.writeBlock(position, rewritten, apps);
  }
  if (store.bytes().isEmpty()) impl_.xData_.reset();
}

}  // namespace

void KvDbObjectImpl::auditXData(KvDbObject* self, KvAuditInfo& info) {
  if (!xData_) return;
  XDataAudit audit(self, *this, info);
  audit.run();
  if (audit.errors() > 0) {
    info.addErrorsFound(audit.errors());
    if (info.isFixing()) info.addErrorsFixed(audit.errors());
  }
}
