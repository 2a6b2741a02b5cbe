// What a database holds about the files it was read from and is written to, for the loaders,
// the writers and the version conversions: the parts of the database's private state that those
// need and nothing else. Readers of these values use the database's public calls (fileVersion).
#ifndef KV_DB_DATABASE_FILE_STATE_H
#define KV_DB_DATABASE_FILE_STATE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDwgVersion.h"
#include "KvRxClassesDictionaryImpl.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbPreviewImage;
class KvDbUndoFiler;
class KvString;
class KvFileDependencyManager;
class KvHandleTree;
class KvDbStub;
class KvDwgR18FileInfo;
struct KvDwgSignatureRecord;

// The version and maintenance release the database says it is saved as: the file's after a
// read, the target's while a save writes.
void kvdbSetFileVersion(KvDbDatabase* database, KvDb::DwgVersion version);
void kvdbSetFileMaintenance(KvDbDatabase* database, int32_t maintenance);
// The version and maintenance numbers of the application that wrote the file read, as the paged
// DWG formats (2004 and later) keep them in their plain file header; 0 and 0 when the drawing
// was not read from such a file.
struct KvDbFileApplication {
  int32_t version = 0;
  int32_t maintenance = 0;
};
void kvdbSetFileApplication(KvDbDatabase* database, KvDbFileApplication application);
KvDbFileApplication kvdbFileApplication(const KvDbDatabase* database);
// The engine that last saved the DWG file read, as the marker behind its header section names
// it: the engine's version bytes (major, minor, build and one more) and version text. Not found
// for a file another application wrote, and for a drawing not read from a DWG file.
struct KvDbSavedByMarker {
  uint8_t version[4] = {};
  std::string versionText;
  bool found = false;
};
void kvdbSetFileSavedBy(KvDbDatabase* database, const KvDbSavedByMarker& marker);
const KvDbSavedByMarker& kvdbFileSavedBy(const KvDbDatabase* database);
// Stores the code page a file's header names as the drawing's (DWGCODEPAGE). A number that
// names no code page of the engine (outside 0 to 45) is stored as ANSI_1252, the code page a
// drawing starts with, and the host hears it once: "unknown code page 94: read as ANSI_1252".
// Every later text of the drawing is read in the code page stored here.
void kvdbSetFileCodePage(KvDbDatabase* database, int32_t stored);
// The version and maintenance release of the last save that completed.
void kvdbSetLastSavedVersion(KvDbDatabase* database, KvDb::DwgVersion version, int32_t maintenance);
// The preview images read with the drawing, written again by saves that ask for a thumbnail.
KvDbPreviewImage& kvdbPreviewImage(KvDbDatabase* database);
// Whether a save keeps the preview the drawing holds rather than drawing it again.
bool kvdbKeepsPreview(const KvDbDatabase* database);
void kvdbSetKeepPreview(KvDbDatabase* database, bool keep);
// Set while a save takes its conversion back after the write: objects that close then leave
// their annotation contexts as the replay restores them, instead of storing the ones in memory.
void kvdbSetRevertingAfterSave(KvDbDatabase* database, bool reverting);
// Whether the drawing properties were ever stored.
bool kvdbHasSummaryInfo(const KvDbDatabase* database);
// The outside files the drawing's objects have listed, for the list a DWG file keeps of them.
const KvFileDependencyManager& kvdbFileDependencies(const KvDbDatabase* database);
KvFileDependencyManager& kvdbFileDependencies(KvDbDatabase* database);
// What the auxiliary header of a DWG file counts: the saves of the drawing (the file's count
// after a read; every file written raises it and a second count alike), and the value the file
// kept for its host (0 when none, and the host's own value is written then).
struct KvDbSaveCounts {
  int32_t saves = 0;
  int32_t secondSaves = 0;
  int32_t keptHostValue = 0;
};
KvDbSaveCounts& kvdbSaveCounts(KvDbDatabase* database);
// Records that a save's conversion leaves out of the file because the target version has no room
// for them and no replacement can be made yet, counted by record name in the order first met.
// kvdbReportLeftOutForSave gives the host one warning per name with its count ("Release 13 DWG
// has no MULTILEADER: 3 left out") and starts the tally again; so does kvdbClearLeftOutForSave.
void kvdbCountLeftOutForSave(KvDbDatabase* database, const KvString& recordName);
// How the save's reports name the file they write: "Release 12 DWG", "Release 14 DXF", "This DWG
// version" (for every version after Release 14).
KvString kvdbFileReleaseName(KvDb::DwgVersion target, int32_t fileType);
void kvdbReportLeftOutForSave(KvDbDatabase* database, KvDb::DwgVersion target, int32_t fileType);
void kvdbClearLeftOutForSave(KvDbDatabase* database);
// The handle tree of the database's objects; null before the database has one.
const KvHandleTree* kvdbHandleTree(const KvDbDatabase* database);
// The stubs of the handles of a file's map, in the map's order, each found or made as
// getObjectIdByHandle(handle, true) would: stubs[i] for handles[i], null for the handle 0. Maps
// list their handles ascending, which the tree takes without a search per handle.
void kvdbStubsForMapHandles(KvDbDatabase* database, const uint64_t* handles, size_t count,
                            KvDbStub** stubs);
// The count of the drawing's classes, and the list as it stands and put back: a save lists and
// orders the target's classes and leaves with the list the drawing had.
int32_t kvdbDrawingClassCount(const KvDbDatabase* database);
KvRxClassesDictionaryImpl::Items kvdbDrawingClassItems(const KvDbDatabase* database);
void kvdbRestoreDrawingClasses(KvDbDatabase* database,
                               const KvRxClassesDictionaryImpl::Items& items);
// Numbers the classes that files of Release 2000 and later list first 500, 501 and 502
// (KvDbDwgTypeNumbers::kLeadingClassNames), the drawing's other classes after them in their
// order: a reader whose copy of the list is lost assumes these three there, and any other class
// at their numbers would have its records read as them.
void kvdbPutLeadingClassesFirst(KvDbDatabase* database);
// The undo filer while the database records undo; none is created.
KvDbUndoFiler* kvdbExistingUndoFiler(KvDbDatabase* database);
// The paged-container record of the 2004-family DWG file the drawing was read from or last
// saved to, for an incremental save back into it; the DWG loaders and writers fill and replace it.
std::shared_ptr<KvDwgR18FileInfo>& kvdbKeptPagedFileInfo(KvDbDatabase* database);
// The digital signature record of the paged DWG file the drawing was read from (none when the
// file carried none): a save into a paged format writes it again when it cannot sign itself.
std::shared_ptr<const KvDwgSignatureRecord>& kvdbKeptSignature(KvDbDatabase* database);
// Clears on every object the mark of a change since its record was stored (the stub flag
// kModifiedAnnounced, set whenever a changed object closes).
void kvdbMarkObjectsAsStored(KvDbDatabase* database);
// The stubs without that mark, and the mark cleared on them again: a save's own conversion,
// taken back after the write, changes nothing the file's records do not hold.
std::vector<KvDbStub*> kvdbStubsMarkedAsStored(KvDbDatabase* database);
void kvdbMarkStubsAsStored(const std::vector<KvDbStub*>& stubs);

#endif  // KV_DB_DATABASE_FILE_STATE_H
