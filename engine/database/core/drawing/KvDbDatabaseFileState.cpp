#include "KvDbDatabaseFileState.h"

#include <vector>

#include "KvCodePageNames.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbRawHeader.h"
#include "KvRxDynamicLinker.h"

void kvdbSetFileVersion(KvDbDatabase* database, KvDb::DwgVersion version) {
  database->databaseImpl()->fileVersion_ = version;
}

void kvdbSetFileMaintenance(KvDbDatabase* database, int32_t maintenance) {
  database->databaseImpl()->fileMaintenance_ = maintenance;
}

void kvdbSetFileApplication(KvDbDatabase* database, KvDbFileApplication application) {
  database->databaseImpl()->fileApplication_ = application;
}

KvDbFileApplication kvdbFileApplication(const KvDbDatabase* database) {
  return database->databaseImpl()->fileApplication_;
}

void kvdbSetFileSavedBy(KvDbDatabase* database, const KvDbSavedByMarker& marker) {
  database->databaseImpl()->fileSavedBy_ = marker;
}

const KvDbSavedByMarker& kvdbFileSavedBy(const KvDbDatabase* database) {
  return database->databaseImpl()->fileSavedBy_;
}

void kvdbSetFileCodePage(KvDbDatabase* database, int32_t stored) {
  int32_t& codePage = kvdbRawHeader(database).vars.DWGCODEPAGE;
  if (stored >= 0 && stored < kvCodePageNameCount) {
    codePage = stored;
    return;
  }
  // Texts must be read in some code page; the one a new drawing has is the likeliest, and the
  // files written from the drawing then name a code page every reader knows.
  codePage = kvCodePageAnsi1252;
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return;
  KvString name = kvCodePageName(kvCodePageAnsi1252);
  KvString text;
  text.setFormatted(u"unknown code page %d: read as %ls", int(stored), name.toUpper().wideText());
  host->reportWarningText(text);
}

void kvdbSetLastSavedVersion(KvDbDatabase* database, KvDb::DwgVersion version,
                             int32_t maintenance) {
  KvDbDatabaseImpl* impl = database->databaseImpl();
  impl->lastSavedVersion_ = version;
  impl->lastSavedMaintenance_ = maintenance;
}

KvDbPreviewImage& kvdbPreviewImage(KvDbDatabase* database) {
  return database->databaseImpl()->preview_;
}

bool kvdbKeepsPreview(const KvDbDatabase* database) {
  return database->databaseImpl()->keepPreview_;
}

void kvdbSetKeepPreview(KvDbDatabase* database, bool keep) {
  database->databaseImpl()->keepPreview_ = keep;
}

void kvdbSetRevertingAfterSave(KvDbDatabase* database, bool reverting) {
  database->databaseImpl()->revertingAfterSave_ = reverting;
}

bool kvdbHasSummaryInfo(const KvDbDatabase* database) {
  return bool(database->databaseImpl()->summaryInfo_);
}

const KvFileDependencyManager& kvdbFileDependencies(const KvDbDatabase* database) {
  return database->databaseImpl()->fileDependencies_;
}

KvFileDependencyManager& kvdbFileDependencies(KvDbDatabase* database) {
  return database->databaseImpl()->fileDependencies_;
}

KvDbSaveCounts& kvdbSaveCounts(KvDbDatabase* database) {
  return database->databaseImpl()->saveCounts_;
}

void kvdbCountLeftOutForSave(KvDbDatabase* database, const KvString& recordName) {
  for (std::pair<KvString, int32_t>& entry : database->databaseImpl()->saveLeftOut_) {
    if (entry.first == recordName) {
      ++entry.second;
      return;
    }
  }
  database->databaseImpl()->saveLeftOut_.emplace_back(recordName, 1);
}

KvString kvdbFileReleaseName(KvDb::DwgVersion target, int32_t fileType) {
  const bool dwg = fileType == kFileTypeDwg;
  if (target <= KvDb::kDwgAC1009)
    return dwg ? KvString(u"Release 12 DWG") : KvString(u"Release 12 DXF");
  if (target <= KvDb::kDwgAC1012)
    return dwg ? KvString(u"Release 13 DWG") : KvString(u"Release 13 DXF");
  if (target <= KvDb::kDwgAC1014)
    return dwg ? KvString(u"Release 14 DWG") : KvString(u"Release 14 DXF");
  return dwg ? KvString(u"This DWG version") : KvString(u"This DXF version");
}

void kvdbReportLeftOutForSave(KvDbDatabase* database, KvDb::DwgVersion target, int32_t fileType) {
  std::vector<std::pair<KvString, int32_t>> counts;
  counts.swap(database->databaseImpl()->saveLeftOut_);
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return;
  const KvString release = kvdbFileReleaseName(target, fileType);
  for (const auto& [name, count] : counts) {
    const std::string digits = std::to_string(count);
    host->reportLeftOut(name, count,
                        release + KvString(u" has no ") + name + KvString(u": ") +
                            KvString(std::u16string(digits.begin(), digits.end())) +
                            KvString(u" left out"));
  }
}

void kvdbClearLeftOutForSave(KvDbDatabase* database) {
  database->databaseImpl()->saveLeftOut_.clear();
}

const KvHandleTree* kvdbHandleTree(const KvDbDatabase* database) {
  return database->databaseImpl()->handleTree_.get();
}

void kvdbStubsForMapHandles(KvDbDatabase* database, const uint64_t* handles, size_t count,
                            KvDbStub** stubs) {
  if (KvHandleTree* tree = database->databaseImpl()->handleTree_.get()) {
    tree->stubsForHandles(database, handles, count, stubs);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    stubs[i] =
        handles[i] ? database->getObjectIdByHandle(KvDbHandle(handles[i]), true).stub() : nullptr;
}

int32_t kvdbDrawingClassCount(const KvDbDatabase* database) {
  return database->databaseImpl()->classDictionary_.count();
}

KvRxClassesDictionaryImpl::Items kvdbDrawingClassItems(const KvDbDatabase* database) {
  return database->databaseImpl()->classDictionary_.items();
}

void kvdbRestoreDrawingClasses(KvDbDatabase* database,
                               const KvRxClassesDictionaryImpl::Items& items) {
  database->databaseImpl()->classDictionary_.assign(items);
}

void kvdbPutLeadingClassesFirst(KvDbDatabase* database) {
  const KvRxDictionaryPtr runtime = kvrxClassDictionary();
  if (!runtime) return;
  std::vector<KvRxClass*> leading;
  for (const char16_t* name : KvDbDwgTypeNumbers::kLeadingClassNames)
    leading.push_back(dynamic_cast<KvRxClass*>(runtime->lookup(KvString(name)).get()));
  database->databaseImpl()->classDictionary_.putFirst(leading);
}

KvDbUndoFiler* kvdbExistingUndoFiler(KvDbDatabase* database) {
  return KvDbDatabaseImpl::undoFiler(database, false);
}

std::shared_ptr<const KvDwgSignatureRecord>& kvdbKeptSignature(KvDbDatabase* database) {
  return database->databaseImpl()->keptSignature_;
}

std::shared_ptr<KvDwgR18FileInfo>& kvdbKeptPagedFileInfo(KvDbDatabase* database) {
  return database->databaseImpl()->keptPagedFileInfo_;
}

void kvdbMarkObjectsAsStored(KvDbDatabase* database) {
  const KvHandleTree* tree = database->databaseImpl()->handleTree_.get();
  if (!tree) return;
  for (KvHandleTreeIterator it(*tree); !it.done(); it.next())
    if (KvDbStub* stub = it.current()) stub->clearFlags(KvDbStubFlags::kModifiedAnnounced);
}

std::vector<KvDbStub*> kvdbStubsMarkedAsStored(KvDbDatabase* database) {
  std::vector<KvDbStub*> out;
  const KvHandleTree* tree = database->databaseImpl()->handleTree_.get();
  if (!tree) return out;
  for (KvHandleTreeIterator it(*tree); !it.done(); it.next())
    if (KvDbStub* stub = it.current(); stub && !stub->hasFlag(KvDbStubFlags::kModifiedAnnounced))
      out.push_back(stub);
  return out;
}

void kvdbMarkStubsAsStored(const std::vector<KvDbStub*>& stubs) {
  for (KvDbStub* stub : stubs)
    stub->clearFlags(KvDbStubFlags::kModifiedAnnounced);
}
