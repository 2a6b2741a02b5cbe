#include "KvDsFileController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvString.h"

namespace KvDs {

namespace {

// What a section opened again needs to read its pages after the load: the container's
// controller, which holds the file stream and the maps.
class SectionOwner : public KvRxObject {
 public:
  KvDwgR18FileController container;
};

// What the drawing does not keep, named on the host's warning channel: one line per schema
// with its records' count and first handle, one per damaged record or entry, one per schema
// without records.
void reportLeftOut(KvDbDatabase* database, const KvDsLeftOut& leftOut) {
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return;
  std::map<std::string, std::pair<size_t, uint64_t>> bySchema;
  for (const KvDsLeftOutRecord& r : leftOut.records) {
    KvString text;
    if (r.reason == KvDsLeftOutRecord::Reason::kDamagedSize) {
      text.setFormatted(u"Data storage record of handle %llX is left out: its stored size does "
                        u"not fit its segment",
                        static_cast<unsigned long long>(r.handle));
      host->reportWarningText(text);
      continue;
    }
    if (r.reason == KvDsLeftOutRecord::Reason::kDamagedEntry) {
      text.setFormatted(u"Data storage record %u of the data index is left out: its entry in "
                        u"its segment is damaged",
                        r.dataIndexEntry);
      host->reportWarningText(text);
      continue;
    }
    auto [it, added] = bySchema.try_emplace(r.schema, 0, r.handle);
    ++it->second.first;
  }
  for (const auto& [schema, counted] : bySchema) {
    KvString text;
    text.setFormatted(u"Data storage records of schema \"%hs\" are left out (%llu, the first of "
                      u"handle %llX): only solid-model and thumbnail data are kept",
                      schema.c_str(), static_cast<unsigned long long>(counted.first),
                      static_cast<unsigned long long>(counted.second));
    host->reportWarningText(text);
  }
  for (const std::string& schema : leftOut.schemas)
    kvdsReportSchemaLeftOut(database, KvString(schema.c_str(), KvCodePage(0)));
}

KvRxClass* gFileControllerClass = nullptr;

}  // namespace

KvRxClass* FileController::staticClass() { return gFileControllerClass; }

void FileController::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDs::FileController");
  d.parent = KvRxObject::staticClass();
  d.constructor = &FileController::createInstance;
  kvrxRegisterClassInto(gFileControllerClass, d);
}

void FileController::unregisterClass() { kvrxUnregisterClassFrom(gFileControllerClass); }

KvRxClass* FileController::dynamicClass() const { return gFileControllerClass; }

KvRxObject* FileController::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFileControllerClass)) return own;
  return KvRxObject::extensionFor(requested);
}

KvRxObjectPtr FileController::createInstance() {
  return KvRxObjectPtr(KvRxObjectImpl<FileController>::createObject().get());
}

KvSmartPtr<FileController> FileController::createObject(KvDbDatabase* database,
                                                        KvStreamBuf* section) {
  if (!gFileControllerClass) kvThrowError(eNotInitializedYet);
  if (!database || !section) kvThrowError(eInvalidInput);
  const KvSmartPtr<FileController> controller = cast(gFileControllerClass->newInstance().get());
  controller->database_ = database;
  controller->section_ = section;
  return controller;
}

// Records taken before damage ends a read stay, and so what was left out before it is named
// too. The drawing holds records from the moment its section is read: a save for an older
// version decomposes them.
void FileController::readInto(KvStreamBuf& section, bool leaveInFile) {
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database_);
  storage.holdsRecords = true;
  KvDsLeftOut leftOut;
  try {
    kvdsReadDataStorage(section, storage.records, leaveInFile, &leftOut);
  } catch (...) {
    reportLeftOut(database_, leftOut);
    throw;
  }
  reportLeftOut(database_, leftOut);
}

void FileController::read() { readInto(*section_, false); }

void FileController::readLeavingRecordsInFile(KvStreamBuf* file) {
  if (!file) kvThrowError(eInvalidInput);
  const KvSmartPtr<SectionOwner> owner(new KvRxObjectImpl<SectionOwner>(), kvAdopt);
  owner->container.openContainer(file);
  KvDwgR18FileSection* section = owner->container.findSection(KvDwgR18::kDataStorageSection);
  if (!section || section->size() == 0) return;
  kvdsDatabaseStorageOf(database_).records.retainSection(section, owner.get());
  readInto(*section, true);
}

void FileController::write() {
  prepareSchemas(database_);
  kvdsWriteDataStorage(kvdsDatabaseStorageOf(database_), *section_);
}

void FileController::prepareSchemas(KvDbDatabase* database, const DecomposedIds* decomposed) {
  kvdsPrepareSchemas(database, decomposed);
}

}  // namespace KvDs
