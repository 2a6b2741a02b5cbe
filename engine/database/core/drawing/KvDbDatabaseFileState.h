// What a database holds about the files it was read from and is written to, for the loaders,
// the writers and the version conversions: the parts of the database's private state that those
// need and nothing else. Readers of these values use the database's public calls (fileVersion).
#pragma once

#include <cstdint>

#include "KvDbDwgVersion.h"

class KvDbDatabase;
class KvDbPreviewImage;
class KvDbUndoFiler;
class KvHandleTree;

// The version and maintenance release the database says it is saved as: the file's after a
// read, the target's while a save writes.
void kvdbSetFileVersion(KvDbDatabase* database, KvDb::DwgVersion version);
void kvdbSetFileMaintenance(KvDbDatabase* database, int32_t maintenance);
// The version and maintenance release of the last save that completed.
void kvdbSetLastSavedVersion(KvDbDatabase* database, KvDb::DwgVersion version, int32_t maintenance);
// The preview images read with the drawing, written again by saves that ask for a thumbnail.
KvDbPreviewImage& kvdbPreviewImage(KvDbDatabase* database);
// Whether the drawing properties were ever stored.
bool kvdbHasSummaryInfo(const KvDbDatabase* database);
// The handle tree of the database's objects; null before the database has one.
const KvHandleTree* kvdbHandleTree(const KvDbDatabase* database);
// The count of the drawing's classes, and the list cut back to a count taken earlier: a save
// lists the target's classes and leaves with the ones the drawing had.
int32_t kvdbDrawingClassCount(const KvDbDatabase* database);
void kvdbTruncateDrawingClasses(KvDbDatabase* database, int32_t count);
// The undo filer while the database records undo; none is created.
KvDbUndoFiler* kvdbExistingUndoFiler(KvDbDatabase* database);
