// What a database holds about the read that fills it, for the loaders and for the steps that
// complete a read: the parts of the database's private state that those need and nothing else.
#ifndef KV_DB_DATABASE_LOAD_STATE_H
#define KV_DB_DATABASE_LOAD_STATE_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"

class KvDbAuditInfo;
class KvDbDatabase;
class KvDbDwgFiler;
class KvDbObject;
class KvString;

// The audit information of the recovering read in progress, null otherwise: the steps that
// complete a read report into it instead of failing. The I/O module sets it for the read and
// clears it afterwards; the information is the caller's.
KvDbAuditInfo* kvdbRecoverAuditInfo(const KvDbDatabase* database);
void kvdbSetRecoverAuditInfo(KvDbDatabase* database, KvDbAuditInfo* info);
// Whether the drawing's objects are read when first wanted rather than all at once.
bool kvdbLoadsOnDemand(const KvDbDatabase* database);
// Marks the read in progress (KvDbDatabase::isLoading) from its start to its end.
void kvdbSetLoading(KvDbDatabase* database, bool loading);
// Whether the read in progress has met a dimension, so that the steps completing a read that
// only concern dimensions are left out when it has met none. The dimensions' readers note one,
// on whichever thread they run; the read clears the mark as it starts.
void kvdbNoteDimensionRead(KvDbDatabase* database);
bool kvdbReadMetDimension(const KvDbDatabase* database);
void kvdbClearDimensionRead(KvDbDatabase* database);
// The version and maintenance release of the file being read, as its loader finds them.
void kvdbSetLoadingVersion(KvDbDatabase* database, KvDb::DwgVersion version);
// The version of the file the drawing was read from, which stays after the read; the current
// version for a drawing made in memory. The read converts the drawing to the current version,
// after which fileVersion answers that: what depends on the drawing's origin asks here.
KvDb::DwgVersion kvdbLoadedFileVersion(const KvDbDatabase* database);
void kvdbSetLoadingMaintenance(KvDbDatabase* database, int32_t maintenance);
// The maintenance release of the file the drawing was read from, as its loader found it (the
// DWG file's header or DXF $ACADMAINTVER); it stays after the read, like kvdbLoadedFileVersion.
int32_t kvdbLoadedFileMaintenance(const KvDbDatabase* database);
// The kind of file read (KvDbDatabase::readFormat).
void kvdbSetReadFormat(KvDbDatabase* database, int32_t format);
// The name of the file read, which stays the loaded file's name whatever later saves are called.
void kvdbSetLoadedFileName(KvDbDatabase* database, const KvString& name);
// Back to reading on one thread once the read is complete.
void kvdbEndMultiThreadMode(KvDbDatabase* database);
// The larger of the handle tree's next free handle and HANDSEED; eDwgNeedsRecovery when no
// handle is left.
KvDbHandle kvdbNextHandle(const KvDbDatabase* database);
// Where the drawing stood when its read completed, recorded as the read's last steps begin: the
// last model space entity that is not erased (null for an empty model space), the model space
// block and the next handle to give (the larger of the handle tree's next free handle and
// HANDSEED). A drawing never read holds null ids and handle 0.
struct KvDbLoadBaseline {
  KvDbObjectId lastModelSpaceEntity;
  KvDbObjectId modelSpace;
  KvDbHandle nextHandle;
};
void kvdbRecordLoadBaseline(KvDbDatabase* database);
// The entity last appended to the block of a layout while no file was read, or after a read the
// last live entity of model space; null once that append is undone or any object is unerased.
KvDbObjectId kvdbLastEntityId(const KvDbDatabase* database);
const KvDbLoadBaseline& kvdbLoadBaseline(const KvDbDatabase* database);
// Records the class of an object made resident: classes without a fixed DWG type number join
// the drawing's classes once. A proxy that cannot name the class it stands for: eNoClassId.
void kvdbRecordClassOf(KvDbDatabase* database, const KvDbObject* object);
// Reads the DWG header record into the header block. dimBlockNames receives the names of dimblk,
// dimblk1 and dimblk2 that Release 13 and 14 files give as text, for the caller to turn into ids
// once the block table is loaded. Filer errors pass through. Returns 0.
int32_t kvdbReadDwgHeader(KvDbDatabase* database, KvDbDwgFiler& filer, KvString dimBlockNames[3]);

#endif  // KV_DB_DATABASE_LOAD_STATE_H
