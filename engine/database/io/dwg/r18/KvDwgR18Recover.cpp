#include "KvDwgR18Recover.h"

#include <algorithm>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbRawHeader.h"
#include "KvDsFileController.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PageScan.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgRecoverStream.h"
#include "KvError.h"

namespace fmt = KvDwgFileFormat;

namespace {

KvRxObjectPtr newR18Recover() { return KvDwgR18Recover::createInstance(); }

bool hasRecordHandleLength(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1021; }
bool hasStringPart(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1018; }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR18Recover, KvDwgRecover, newR18Recover)

KvSmartPtr<KvDwgR18Recover> KvDwgR18Recover::createInstance() {
  return KvSmartPtr<KvDwgR18Recover>(new KvRxObjectImpl<KvDwgR18Recover>(), kvAdopt);
}

KvDwgR18Recover::KvDwgR18Recover() : container_(*this) {}

// The streams over sections read through the container: they go first.
KvDwgR18Recover::~KvDwgR18Recover() { stream_ = nullptr; }

void KvDwgR18Recover::Container::pageDamaged(const std::string& section, int32_t pageNumber,
                                            bool dataKept) {
  owner_.reportDamagedPage(section, pageNumber, dataKept);
}

void KvDwgR18Recover::Container::systemPageDamaged(const char* map) {
  owner_.reportDamagedMap(map);
}

void KvDwgR18Recover::reportDamagedPage(const std::string& section, int64_t page,
                                        bool dataKept) {
  if (!toldPages_.insert({section, page}).second) return;
  KvString text;
  text.setFormatted(u"Page %lld of file section \"%hs\" has invalid data", (long long)page,
                    section.c_str());
  reportError(text, KvString(dataKept ? u"Recover" : u"Removed"));
}

void KvDwgR18Recover::reportDamagedMap(const char* map) {
  KvString text;
  text.setFormatted(u"CRC does not match in %hs", map);
  reportError(text, KvString());
}

KvStreamBuf* KvDwgR18Recover::sectionStream(const char* name) {
  return container_.findSection(name);
}

void KvDwgR18Recover::reportSection(const char* name, const char16_t* action) {
  KvString text;
  text.setFormatted(u"File section \"%hs\" has invalid data", name);
  reportError(text, KvString(action));
}

template <class Step>
bool KvDwgR18Recover::onSection(const char* name, Step&& step) {
  KvStreamBuf* section = sectionStream(name);
  if (!section || section->size() == 0) return false;
  struct Restore {
    KvDwgR18Recover& loader;
    KvStreamBufPtr stream;
    uint64_t size;
    ~Restore() {
      loader.stream_ = stream;
      loader.fileSize_ = size;
    }
  } restore{*this, stream_, fileSize_};
  stream_ = KvStreamWithCrc16::createInstance(section);
  fileSize_ = section->size();
  stream_->moveTo(0, KvStreamBuf::kBegin);
  step();
  return true;
}

void KvDwgR18Recover::recoverFileStructure() {
  recoverContainer();
  objects_ = sectionStream(KvDwgR18::kObjectsSection);
  if (!objects_ || objects_->size() == 0) {
    reportSection(KvDwgR18::kObjectsSection, u"Failed");
    kvThrowError(eRecoveryFailed);
  }
  stream_ = KvStreamWithCrc16::createInstance(objects_);
  fileSize_ = objects_->size();
  recoverClassesSection();
  recoverObjectMapSection();
  recoverHeaderSection();
  recoverTemplateSection();
  recoverDataStorageSection();
}

void KvDwgR18Recover::recoverContainer() {
  if (fileSize_ < KvDwgR18::kFirstPageOffset) {
    reportError(KvString(u"File too short"), KvString(u"Failed"));
    kvThrowError(eRecoveryFailed);
  }
  container_.setRecoveryMode(true);
  KvDwgR18PlainHeader plain;
  try {
    plain = container_.openHeaders(plainStream_.get());
  } catch (const KvError&) {
    // Without the header block (its mask, the version's layout) nothing else can be trusted.
    reportError(KvString(u"File header has errors"), KvString(u"Failed"));
    kvThrowError(eRecoveryFailed);
  }
  recoverMaps();
  setVersion(KvDb::DwgVersion(plain.versionNumber), plain.maintenanceRelease);
  plain.giveTo(database_);
  // Sections of a protected drawing are encrypted with the password's key; recovery asks for
  // no password, and guessing at pages it cannot decrypt would only report them all damaged.
  if (plain.securityFlags != 0) {
    reportSection(KvDwgR18::kSecuritySection, u"Failed");
    kvThrowError(eDwgFileIsEncrypted);
  }
}

void KvDwgR18Recover::recoverMaps() {
  const char* map = "Page map";
  try {
    container_.readPageMap();
    map = "Section map";
    container_.readSectionMap();
    return;
  } catch (const KvError&) {
  }
  // The maps follow the sections: a file cut short loses them first, while the pages before the
  // cut are whole and tell their own sections.
  reportSection(map, u"Reconstruct");
  mapsRebuilt_ = true;
  kvdbRebuildR18SectionsFromPages(container_);
}

void KvDwgR18Recover::recoverClassesSection() {
  const char* name = KvDwgR18::kClassesSection;
  bool present = true;
  try {
    present = onSection(name, [this] {
      std::vector<uint8_t> bytes;
      readFramed(bytes, false, KvString(u"Classes"));
      KvArray<uint8_t> data;
      data.resize(int32_t(bytes.size()));
      if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), data.writableData());
      const std::unique_ptr<KvDwgFileSplitStream> stream = openSectionData(data);
      if (stream->endOfData() > 0)
        kvdbReadDwgClassRecords(*this, *stream, int64_t(stream->endOfData()));
    });
    if (present) return;
    reportSection(name, u"Failed");
  } catch (const KvError&) {
    reportSection(name, u"Removed");
  }
  // The classes every drawing of these versions uses, whatever its list said.
  for (const char16_t* className : KvDbDwgTypeNumbers::kLeadingClassNames)
    ensureClassRegistered(KvString(className));
}

void KvDwgR18Recover::recoverObjectMapSection() {
  const char* name = KvDwgR18::kHandlesSection;
  try {
    if (!onSection(name, [this] { readObjectMapPages(fileSize_); })) {
      reportSection(name, u"Failed");
      kvThrowError(eInvalidInput);
    }
  } catch (const KvError&) {
    reportSection(name, u"Removed");
    reportError(KvString(u"ObjectMap has errors"), KvString(u"Reconstruct"));
    rebuildObjectMapFromObjects();
  }
  classifyEntries();
}

void KvDwgR18Recover::recoverHeaderSection() {
  const char* name = KvDwgR18::kHeaderSection;
  bool present = true;
  try {
    present = onSection(name, [this] {
      std::vector<uint8_t> bytes;
      readFramed(bytes, true, KvString(u"Header"));
      readHeaderData(bytes);
    });
  } catch (const KvError&) {
    reportSection(name, u"Removed");
  }
  if (present) return;
  if (mapsRebuilt_) {
    // The header is the last section written: a file cut short loses it with the maps. Its
    // variables keep their defaults, as in a Release 13 to 2000 file whose header is not found.
    reportError(KvString(u"Unable to recover address of section Header"), KvString(u"Failed"));
    reportError(KvString(u"Database header has errors"), KvString(u"Skip"));
    // The seed lost with the header would make every handle above it a dangling reference.
    kvdbRawHeader(database_).handseed = kvdbNextHandle(database_);
    findNamedObjectsDictionary();
    return;
  }
  reportSection(name, u"Failed");
  kvThrowError(eRecoveryFailed);
}

// The header names the root of the drawing's dictionaries; without it the root is the one
// dictionary no object owns, and what hangs below it is kept.
void KvDwgR18Recover::findNamedObjectsDictionary() {
  KvDbObjectId& named = kvdbRawHeader(database_).ids.namedObjectsDictionary;
  for (size_t k = 0; k < entries_.size(); ++k) {
    const KvDwgRecoverEntry& e = entries_[k];
    if (e.objectClass != KvDbDictionary::staticClass()) continue;
    const KvDbObjectId id = e.id;
    const KvSmartPtr<KvDbObject> object = id.open();
    if (object && object->ownerObjectId().isNull()) {
      named = id;
      return;
    }
  }
}

void KvDwgR18Recover::recoverTemplateSection() {
  const char* name = KvDwgR18::kTemplateSection;
  try {
    onSection(name, [this] {
      if (kvdbReadTemplateSection(*stream_) == 1)
        kvdbRawHeader(database_).vars.MEASUREMENT = 1;
    });
  } catch (const KvError&) {
    reportSection(name, u"Removed");
  }
}

// The solid-model data of 2013-and-later records stand here; without them the audit would take
// every region, 3D solid and body for empty and erase it.
void KvDwgR18Recover::recoverDataStorageSection() {
  const char* name = KvDwgR18::kDataStorageSection;
  try {
    onSection(name, [&] { KvDs::FileController::createObject(database_, stream_.get())->read(); });
  } catch (const KvError&) {
    // Records taken before the damage are kept; the entities whose data are missing are the
    // audit's to report. The report names the stream without its "_1b" suffix.
    reportSection(KvDwgR18::kDataStorageReportName, u"Removed");
  }
}

uint64_t KvDwgR18Recover::readRecordLength(KvStreamBuf& s, uint64_t& handleBits) {
  if (!hasRecordHandleLength(version_)) return KvDwgRecover::readRecordLength(s, handleBits);
  const uint64_t length = kvdbReadModularShort(s, fmt::kMaxModularShortWords2010);
  handleBits = 0;
  kvdbReadUnsignedModularChar(s, handleBits);
  return length;
}

std::unique_ptr<KvDwgFileSplitStream> KvDwgR18Recover::openRecordStream(
    const KvArray<uint8_t>& data, uint64_t handleBits, KvDbObjectId id) {
  if (hasStringPart(version_) && !hasRecordHandleLength(version_)) {
    // 2007 records end their data with the string part their end-of-data value locates.
    auto stream = std::make_unique<KvStaticRxObject<KvObjectDwgR21RecoverStream>>();
    stream->setController(this);
    if (!id.isNull()) stream->setCurrentObject(id);
    stream->openObjectForRead(data, uint64_t(data.length()) * 8);
    return stream;
  }
  if (!hasRecordHandleLength(version_))
    return KvDwgRecover::openRecordStream(data, handleBits, id);
  auto stream = std::make_unique<KvStaticRxObject<KvObjectDwgR24RecoverStream>>();
  stream->setController(this);
  if (!id.isNull()) stream->setCurrentObject(id);
  const uint64_t bits = uint64_t(data.length()) * 8;
  stream->openObjectForRead(data, bits);
  // The data with its string part ends where the handles begin.
  stream->setRecordEndOfData(bits - std::min(handleBits, bits));
  return stream;
}

uint64_t KvDwgR18Recover::firstRecordAddress() { return KvDwgR18::kFirstObjectRecordOffset; }
