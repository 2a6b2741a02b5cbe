// The base of every filer through which database objects read and write their fields.
#ifndef KV_DB_FILER_H
#define KV_DB_FILER_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvResult.h"
#include "KvRxClass.h"

class KvDbAuditInfo;
class KvDbDatabase;
class KvDbFilerController;

namespace KvDb {

// What a filer is for; objects file different fields for different kinds.
enum FilerKind : int32_t {
  kFileFiler = 0,               // DWG file streams, ASCII and binary DXF files
  kCopyFiler = 1,               // in-memory copies, flat filers, audit filers
  kUndoFiler = 2,               // undo recording and the difference filer
  kBagFiler = 3,                // DXF-style filer over result-buffer chains
  kIdTranslationFiler = 4,      // id translation and removal
  kDeepCloneFiler = 6,          // deep copying
  kIdScanFiler = 7,             // id filers, owner-id update
  kPurgeFiler = 8,              // purge and count filers
  kOtherDatabaseCopyFiler = 9,  // copying into another database
};

}  // namespace KvDb

class KvDbFiler : public KvRxObject {
 public:
  KV_RX_DECLARE_MEMBERS(KvDbFiler)

  // The result of the last operation that failed, eOk when none did since clearStatus.
  virtual KvResult status() const = 0;
  virtual void clearStatus() = 0;
  virtual KvDb::FilerKind filerKind() const = 0;
  // The controller's database, or null without a controller. The controller is not owned: the
  // run that sets it outlives the filer's use.
  virtual KvDbDatabase* database() const;
  virtual KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const = 0;
  virtual void setController(KvDbFilerController* controller);
  virtual KvDbFilerController* controller() const;
  // The audit information of the controller, or null when there is no controller or it has none.
  KvDbAuditInfo* auditInfo() const;
  // The most bytes the filer's data still holds after its position. A count or size read from
  // the data is checked against this before it sizes anything, so that a record never reserves
  // more than its bytes could fill: a length the record declares for itself bounds nothing. A
  // filer over no data of its own (reference collectors, translators, result-buffer bags)
  // answers the largest value.
  virtual uint64_t bytesLeft();

 protected:
  KvDbFilerController* controller_ = nullptr;
};

#endif  // KV_DB_FILER_H
