#include "KvDwgRecover.h"

#include <algorithm>
#include <memory>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbLoadSteps.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbXDataApplications.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgLoadPlaceholder.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgRecoverStream.h"
#include "KvError.h"
#include "KvProxyClass.h"
#include "KvRaise.h"

namespace fmt = KvDwgFileFormat;

struct KvDwgRecover::Link {
  KvDwgRecover* loader = nullptr;
};

namespace {

// Where a record's class is read from: the modular-short length, then the type in the first
// bits of the data.
constexpr uint32_t kTypeBytes = 3;
// The classes end sentinel is followed by zero padding before the first object record.
constexpr uint64_t kObjectsAfterClassesEnd = fmt::kSentinelSize + 512;

// The meter's messages, and the bytes of the object map and of the object records that make one
// step: the most one map page holds.
constexpr int32_t kMsgRecoveringObjects = 871;  // "Recovering objects..."
constexpr int32_t kMsgMapFromObjects = 872;     // "Loading Object Map from Objects..."
constexpr int32_t kMsgLoadingMap = 873;         // "Loading Object Map..."
constexpr uint64_t kMeterStepBytes = 2032;

// The placeholder of an id whose object the recovery has not loaded yet: it asks the recovering
// loader to load the entry's record.
class KvObjRecoverResolver : public KvDwgLoadPlaceholder {
 public:
  KvObjRecoverResolver(std::shared_ptr<void> link, KvDwgRecover* const* loader, int32_t index)
      : link_(std::move(link)), loader_(loader), index_(index) {}

 protected:
  KvSmartPtr<KvDbObject> load() const override {
    KvDwgRecover* loader = *loader_;
    return loader ? loader->loadEntryObject(index_) : KvSmartPtr<KvDbObject>();
  }

 private:
  // Keeps the loader's link alive: the loader pointer reads null once the loader is gone.
  std::shared_ptr<void> link_;
  KvDwgRecover* const* loader_;
  int32_t index_;
};

KvRxObjectPtr newRecover() { return KvDwgRecover::createInstance(); }

uint32_t le32At(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgRecover, KvDwgInController, newRecover)

KvSmartPtr<KvDwgRecover> KvDwgRecover::createInstance() {
  return KvSmartPtr<KvDwgRecover>(new KvRxObjectImpl<KvDwgRecover>(), kvAdopt);
}

KvDwgRecover::KvDwgRecover() : link_(std::make_shared<Link>()) { link_->loader = this; }

KvDwgRecover::~KvDwgRecover() { link_->loader = nullptr; }

void KvDwgRecover::setStream(KvStreamBuf* stream) {
  KvDbFilerController::setStream(stream);
  plainStream_ = stream;
}

void KvDwgRecover::setAuditInfo(KvDbAuditInfo* info) {
  if (!info) kvThrowError(eNullObjectPointer);
  KvDbFilerController::setAuditInfo(info);
  setRecoveryAuditInfo(info);
}

void KvDwgRecover::raiseForFile(KvResult code, const KvString& text) const {
  throw KvError_FileException(code, plainStream_ ? plainStream_->sourceName() : KvString(), text);
}

const KvDwgRecoverEntry& KvDwgRecover::entryAt(int32_t index) const {
  if (index < 0 || size_t(index) >= entries_.size()) throw KvError_InvalidIndex();
  return entries_[size_t(index)];
}

KvString KvDwgRecover::describe(KvDbObjectId id, const KvDbObject* object) const {
  const KvRxClass* c = object ? object->dynamicClass() : id.objectClass();
  return (c ? c->className() : KvString()) + u"(" + id.handle().toHexText() + u")";
}

// --- the run ------------------------------------------------------------------------------------

void KvDwgRecover::attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) {
  if (!database) {
    KvDbFilerController::attachDatabase(database, meter);
    return;
  }
  if (!recoveryAuditInfo()) kvThrowError(eNullObjectPointer);
  startLoading(database, meter);
  loadDatabase();
}

void KvDwgRecover::startLoading(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) {
  if (!plainStream_ || !database) kvThrowError(eInvalidInput);
  fileSize_ = plainStream_->size();
  stream_ = KvStreamWithCrc16::createInstance(plainStream_.get());
  KvDbFilerController::attachDatabase(database, meter);
  start(database);
}

void KvDwgRecover::loadDatabase() {
  // The step under way, which a failure names.
  const char16_t* step = u"reading the file's structure";
  try {
    mapRebuilt_ = false;
    // Extended data names its applications by their records: the drawing resolves them.
    kvdbEnsureXDataApplications(database_);
    recoverFileStructure();
    step = u"recovering the root tables";
    dropQueuedReferences();
    // Each object loaded from here on is one step.
    startMeter(kMsgRecoveringObjects, entries_.size());
    recoverRootTables(0, 8);
    step = u"repairing the dictionaries";
    repairDictionaries();
    step = u"repairing the symbol tables";
    repairTables();
    if (version_ <= KvDb::kDwgAC1014) {
      try {
        resolveArrowBlockNames();
      } catch (const KvError&) {
        reportError(KvString(u"Database header has errors"), KvString(u"Skip"));
      }
    }
    step = u"loading the objects";
    if (errorCount() == 0) {
      // Files of 2004 and later hold no viewport entity table.
      if (version_ <= KvDb::kDwgAC1015) {
        recoverRootTables(9, 9);
        checkRecordClasses(9);
      }
      loadPendingObjects();
    } else {
      loadRemainingEntries();
      // The layout repair of every read first, so that the names it gives are taken.
      kvdbRunLoadStep(kvdbFixLayoutsAfterLoadStep, database_, int32_t(version_), 0);
      if (version_ > KvDb::kDwgAC1014) repairPaperSpaceLayouts();
    }
    step = u"resolving the references";
    resolveDanglingReferences();
    stopProgress();
    step = u"repairing the block begins and ends";
    repairBlockMarkers();
    try {
      if (version_ < KvDb::kDwgAC1015) kvdbReadHeaderRoundTripXrecord(database_);
      if (version_ > KvDb::kDwgAC1015)
        kvdbReadR2004VariableDictionary(database_);
      else
        kvdbReadVariableDictionary(database_);
    } catch (const KvError&) {
      reportError(KvString(u"Database header has errors"), KvString(u"Skip"));
    }
    finish();
  } catch (const KvError& e) {
    stopProgress();
    finish();
    reportInfo(KvString(u"Recovery failed."));
    const KvError_FileException failure(
        e.resultCode(), plainStream_ ? plainStream_->sourceName() : KvString(),
        failureText(e, KvString(step)));
    failure.tellPlace(e.context()->place());
    throw failure;
  }
}

void KvDwgRecover::startMeter(int32_t message, uint64_t limit) {
  startProgress(database_, kvdbDatabaseMessageText(database_, message));
  if (meter_) meter_->setLimit(int32_t(std::min<uint64_t>(limit, INT32_MAX)));
}

void KvDwgRecover::meterBytes(uint64_t& counted, uint64_t bytes) {
  counted += bytes;
  for (; counted >= kMeterStepBytes; counted -= kMeterStepBytes)
    if (meter_) meter_->meterProgress();
}

void KvDwgRecover::loadObjects() {
  // What the recovery did not need is loaded now: the load completion lets the loader go.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const KvDwgRecoverEntry e = entries_[i];
    if (e.loaded || e.error || e.id.isNull()) continue;
    KvDbStub* stub = e.id.stub();
    if (!stub || !stub->isUnread()) continue;
    try {
      e.id.open(KvDb::openForReading, true);
    } catch (const KvError&) {
      reportError(KvString(u"Remains entry"), KvString(u"Skip"));
    }
  }
  dropQueuedReferences();
}

void KvDwgRecover::loadObjectAt(int64_t offset) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (int64_t(entries_[i].address) == offset) {
      loadEntryObject(int32_t(i));
      return;
    }
}

void KvDwgRecover::dropQueuedReferences() {
  KvDbTypedId next;
  while (takeQueuedReference(next))
    if (next.id.isNull()) break;
}

// --- file structure -----------------------------------------------------------------------------

void KvDwgRecover::recoverFileStructure() {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  if (fileSize_ < fmt::kLocatorCountOffset + 4) {
    reportError(KvString(u"File too short"), KvString(u"Failed"));
    kvThrowError(eRecoveryFailed);
  }
  s.moveTo(0, KvStreamBuf::kBegin);
  crc->crc = fmt::kFileHeaderCrcSeed;
  uint8_t head[fmt::kLocatorCountOffset];
  s.readBytes(head, sizeof head);
  const int32_t maintenance = head[fmt::kMaintenanceOffset];
  imageSeeker = le32At(head + fmt::kImageSeekerOffset);
  const int16_t codePage =
      int16_t(head[fmt::kCodePageOffset] | head[fmt::kCodePageOffset + 1] << 8);
  setVersion(version_, maintenance);
  kvdbSetFileVersion(database_, version_);
  kvdbSetFileMaintenance(database_, maintenance);
  kvdbSetFileCodePage(database_, int32_t(codePage));

  readLocators();
  uint64_t freeSpaceEnd = 0;
  if (sectionAddress[fmt::kObjFreeSpace]) freeSpaceEnd = readObjFreeSpace();
  recoverSecondHeader(freeSpaceEnd);
  recoverClasses();
  recoverObjectMap();
  recoverHeader();
  readTemplate();
  readPreview();
  readAuxHeader();
  searchWindow_.clear();
  searchWindow_.shrink_to_fit();
}

void KvDwgRecover::readLocators() {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  try {
    const uint32_t count = kvdbReadLe32(s);
    if (uint64_t(count) * fmt::kLocatorRecordSize + 2 > fileSize_ - s.position())
      kvThrowError(eInvalidInput);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t record[fmt::kLocatorRecordSize];
      s.readBytes(record, sizeof record);
      if (record[0] >= fmt::kLocatorCount) continue;
      sectionAddress[record[0]] = le32At(record + 1);
      sectionSize[record[0]] = le32At(record + 5);
    }
    crc->crc ^= fmt::fileHeaderCrcMask(count);
    const char16_t* names[3] = {u"Header section-locator", u"Classes section-locator",
                                u"ObjectMap section-locator"};
    for (int i = 0; i < 3; ++i)
      if (!sectionAddress[i]) reportError(KvString(names[i]), KvString(u"Skip"));
    uint8_t stored[2];
    s.readBytes(stored, 2);
    checkSectionCrc(KvString(u"Sections"));
  } catch (const KvError&) {
    reportError(KvString(u"Section-locator records"), KvString(u"Skip"));
  }
  // An address beyond the file names nothing that can be read.
  for (int i = 0; i < fmt::kLocatorCount; ++i)
    if (sectionAddress[i] >= fileSize_) sectionAddress[i] = 0;
}

uint64_t KvDwgRecover::readObjFreeSpace() {
  KvStreamBuf& s = *stream_;
  try {
    const uint64_t address = sectionAddress[fmt::kObjFreeSpace];
    if (!seekSection(address, KvString(u"ObjFreeSpace section"))) return 0;
    uint8_t fixed[20];
    s.readBytes(fixed, sizeof fixed);
    objectsAddress = le32At(fixed + 16);
    const uint8_t pairs = s.readByte();
    for (uint32_t i = 0; i < uint32_t(pairs) * 2; ++i)
      kvdbReadLe32(s);
    const uint64_t end = s.position();
    if (end != address + sectionSize[fmt::kObjFreeSpace])
      reportError(KvString(u"ObjFreeSpace data does not match section-locator ObjFreeSpace size"),
                  KvString(u"Skip"));
    return end;
  } catch (const KvError&) {
    reportError(KvString(u"ObjFreeSpace section"), KvString(u"Skip"));
    return 0;
  }
}

void KvDwgRecover::recoverSecondHeader(uint64_t freeSpaceEnd) {
  if (freeSpaceEnd) {
    try {
      readSecondHeaderAt(freeSpaceEnd);
      return;
    } catch (const KvError&) {
      reportError(KvString(u"Second header after ObjFreeSpace data"), KvString(u"Skip"));
    }
  }
  const uint64_t locatorEnd =
      uint64_t(sectionAddress[fmt::kObjFreeSpace]) + sectionSize[fmt::kObjFreeSpace];
  if (locatorEnd && locatorEnd != freeSpaceEnd) {
    try {
      readSecondHeaderAt(locatorEnd);
      return;
    } catch (const KvError&) {
      reportError(KvString(u"Second header by address from file header (ObjFreeSpace end)"),
                  KvString(u"Skip"));
    }
  }
  const uint64_t found = findInFile(fmt::kSentinels[fmt::kSecondHeaderBegin], fmt::kSentinelSize);
  if (!found) return;
  try {
    readSecondHeaderAt(found);
  } catch (const KvError&) {
    reportError(KvString(u"Start sentinel of SecondHeader not found"), KvString(u"Skip"));
  }
}

void KvDwgRecover::readSecondHeaderAt(uint64_t address) {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  if (!seekSection(address, KvString(u"Start sentinel of SecondHeader not found")))
    kvThrowError(eInvalidInput);
  const uint64_t start = s.position();
  if (fileSize_ - start < fmt::kSentinelSize + 4) kvThrowError(eInvalidInput);
  s.moveTo(int64_t(start + fmt::kSentinelSize), KvStreamBuf::kBegin);
  crc->crc = fmt::kSectionCrcSeed;
  const uint32_t length = kvdbReadLe32(s);
  const bool trailer = version_ > KvDb::DwgVersion(20) ||
                       (version_ == KvDb::DwgVersion(20) && maintenanceRelease_ >= 6);
  const int64_t dataSize = int64_t(length) - 6 - (trailer ? 8 : 0);
  if (dataSize <= 0 || uint64_t(dataSize) + 2 >= fileSize_ - s.position()) return;
  KvArray<uint8_t> data;
  data.resize(int32_t(dataSize));
  s.readBytes(data.writableData(), uint32_t(dataSize));
  uint8_t stored[2];
  s.readBytes(stored, 2);
  checkSectionCrc(KvString(u"Second header"));

  KvStaticRxObject<KvDwgFileSplitStream> bits;
  bits.setController(this);
  bits.openObjectForRead(data, uint64_t(dataSize) * 8);
  if (uint64_t(uint32_t(bits.readBL())) != start) return;
  for (int i = 0; i < 6 + 5 + 2; ++i)
    bits.readRC();
  bits.readBS();
  bits.readRS();
  uint32_t address2[fmt::kLocatorCount] = {}, size2[fmt::kLocatorCount] = {};
  const int32_t count = bits.readBL();
  // Each record takes at least 10 bits: the count cannot promise more than the data holds.
  if (count < 0 || uint64_t(count) * 10 > bits.endOfData() - bits.bitPosition())
    kvThrowError(eInvalidInput);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t number = bits.readRC();
    const uint32_t at = uint32_t(bits.readBL());
    const uint32_t size = uint32_t(bits.readBL());
    if (number >= fmt::kLocatorCount) continue;
    address2[number] = at < fileSize_ ? at : 0;
    size2[number] = size;
  }
  // The handle records that follow name nothing the recovery needs.
  std::copy(std::begin(address2), std::end(address2), secondAddress_);
  std::copy(std::begin(size2), std::end(size2), secondSize_);
}

bool KvDwgRecover::findSection(int locator, int sentinel, const KvString& name) {
  if (sectionAddress[locator] && seekSection(sectionAddress[locator], name)) return true;
  if (secondAddress_[locator] && seekSection(secondAddress_[locator], name)) return true;
  if (sentinel >= 0) {
    const uint64_t found = findInFile(fmt::kSentinels[sentinel], fmt::kSentinelSize);
    if (found && seekSection(found, name)) return true;
  }
  KvString text;
  text.setFormatted(u"Unable to recover address of section %ls", name.c_str());
  reportError(text, KvString(u"Failed"));
  return false;
}

void KvDwgRecover::readFramed(std::vector<uint8_t>& data, bool checkCrc, const KvString& name) {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  if (fileSize_ - s.position() < fmt::kSentinelSize + 4) kvThrowError(eInvalidInput);
  s.moveTo(int64_t(s.position() + fmt::kSentinelSize), KvStreamBuf::kBegin);
  crc->crc = fmt::kSectionCrcSeed;
  const uint32_t length = kvdbReadLe32(s);
  // Files of 2010 and later made by later releases give the size a high word.
  if ((version_ > KvDb::kDwgAC1021 && maintenanceRelease_ > 3) || version_ == KvDb::kDwgAC1032) {
    if (fileSize_ - s.position() < 4 || kvdbReadLe32(s) != 0) kvThrowError(eInvalidInput);
  }
  if (uint64_t(length) > fileSize_ - s.position()) kvThrowError(eInvalidInput);
  data.resize(length);
  if (length) s.readBytes(data.data(), length);
  if (!checkCrc) return;
  if (fileSize_ - s.position() < 2) kvThrowError(eInvalidInput);
  uint8_t stored[2];
  s.readBytes(stored, 2);
  checkSectionCrc(name);
}

void KvDwgRecover::recoverHeader() {
  try {
    const KvString name(u"Header");
    if (!findSection(fmt::kHeaderVariables, fmt::kHeaderBegin, name)) kvThrowError(eRecoveryFailed);
    std::vector<uint8_t> bytes;
    readFramed(bytes, true, name);
    readHeaderData(bytes);
  } catch (const KvError&) {
    reportError(KvString(u"Database header has errors"), KvString(u"Skip"));
  }
}

std::unique_ptr<KvDwgFileSplitStream> KvDwgRecover::openSectionData(const KvArray<uint8_t>& data) {
  const uint64_t bits = uint64_t(data.length()) * 8;
  std::unique_ptr<KvDwgFileSplitStream> stream;
  if (version_ > KvDb::kDwgAC1018) {
    // From 2007 on the data starts with its end in bits; the texts follow it.
    stream = std::make_unique<KvStaticRxObject<KvDwgR21FileSplitStream>>();
    stream->setController(this);
    stream->openObjectForRead(data, bits);
    if (bits) stream->seekHandleStream();
  } else {
    stream = std::make_unique<KvStaticRxObject<KvDwgFileSplitStream>>();
    stream->setController(this);
    stream->openObjectForRead(data, bits);
  }
  return stream;
}

void KvDwgRecover::readHeaderData(const std::vector<uint8_t>& bytes) {
  KvArray<uint8_t> data;
  data.resize(int32_t(bytes.size()));
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), data.writableData());
  const std::unique_ptr<KvDwgFileSplitStream> stream = openSectionData(data);
  kvdbReadDwgHeader(database_, *stream, dimBlockNames_);
  KvDbHeaderVariables& header = kvdbRawHeader(database_);
  if (header.ids.paperSpaceBlock.isNull())
    header.ids.paperSpaceBlock = header.dwg.paperSpaceBlockAsFiled;
  const KvDbHandle next = kvdbNextHandle(database_);
  if (header.handseed < next) {
    KvString text;
    text.setFormatted(u"Database handseed (%ls) is less than next available handle (%ls)",
                      header.handseed.toHexText().c_str(), next.toHexText().c_str());
    reportError(text, KvString());
  }
}

void KvDwgRecover::readTemplate() {
  const uint64_t address = sectionAddress[fmt::kTemplate];
  if (!address || !sectionSize[fmt::kTemplate]) return;
  KvStreamBuf& s = *stream_;
  try {
    if (!seekSection(address, KvString(u"Template section"))) return;
    if (fileSize_ - s.position() < 4) kvThrowError(eInvalidInput);
    const uint16_t length = kvdbReadLe16(s);
    if (length) {
      if (uint64_t(length) + 2 > fileSize_ - s.position()) kvThrowError(eInvalidInput);
      s.moveTo(int64_t(s.position() + length), KvStreamBuf::kBegin);
    }
    const uint16_t measurement = kvdbReadLe16(s);
    // MEASUREMENT holds 0 or 1: a damaged value other than 1 (metric) reads as imperial.
    kvdbRawHeader(database_).vars.MEASUREMENT = measurement == 1 ? 1 : 0;
  } catch (const KvError&) {
    reportError(KvString(u"Template section"), KvString(u"Skip"));
  }
}

void KvDwgRecover::readPreview() {
  try {
    readThumbnailAt(&kvdbPreviewImage(database_));
  } catch (const KvError&) {
    reportError(KvString(u"Preview image"), KvString(u"Skip"));
  }
}

void KvDwgRecover::readAuxHeader() {
  const uint64_t address = sectionAddress[fmt::kAuxHeader];
  if (!address) return;
  try {
    if (!seekSection(address, KvString(u"Unknown section"))) return;
    KvDwgAuxHeaderRecord record;
    record.read(*stream_);
    // Of what the auxiliary header says, the recovery trusts the count of saves only; a
    // negative count is no count.
    kvdbSaveCounts(database_).saves = std::max(record.saves, 0);
  } catch (const KvError&) {
    reportError(KvString(u"Unknown section"), KvString(u"Skip"));
  }
}

// --- classes ------------------------------------------------------------------------------------

void KvDwgRecover::recoverClasses() {
  KvString appName, className, dxfName;
  int16_t proxyFlags = 0;
  try {
    const KvString name(u"Classes");
    if (!findSection(fmt::kClasses, fmt::kClassesBegin, name)) kvThrowError(eRecoveryFailed);
    std::vector<uint8_t> bytes;
    readFramed(bytes, false, name);
    if (bytes.empty()) return;
    KvArray<uint8_t> data;
    data.resize(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data.writableData());
    KvStaticRxObject<KvDwgFileSplitStream> stream;
    stream.setController(this);
    const uint64_t bits = uint64_t(data.length()) * 8;
    stream.openObjectForRead(data, bits);
    // The records number the classes on from the first drawing class, and a record takes some
    // 30 bits at the least: a number beyond what the section could list is damaged. Kept, it
    // would leave a gap of thousands of numbers, each written to a DXF output as a class entry.
    constexpr uint64_t kLeastRecordBits = 29;
    uint16_t next = KvDbDwgTypeNumbers::kFirstDrawingClass;
    while (stream.bitPosition() + 8 < bits) {
      int16_t number = stream.readBS();
      proxyFlags = stream.readBS();
      appName = stream.readString();
      className = stream.readString();
      dxfName = stream.readString();
      const bool zombie = stream.readB();
      const int16_t itemClass = stream.readBS();
      // Padding after the last record does not decode to a class number of a drawing.
      if (uint16_t(number) < KvDbDwgTypeNumbers::kFirstDrawingClass) break;
      if (uint64_t(uint16_t(number) - KvDbDwgTypeNumbers::kFirstDrawingClass) >
          bits / kLeastRecordBits) {
        KvString text;
        text.setFormatted(u"Class %ls has invalid number %d", className.c_str(),
                          int32_t(uint16_t(number)));
        KvString taken;
        taken.setFormatted(u"Set to %d", int32_t(next));
        reportError(text, taken);
        number = int16_t(next);
      }
      next = uint16_t(uint16_t(number) + 1);
      const KvSmartPtr<KvProxyClass> proxy = KvProxyClass::createInstance();
      KvRxClassDescription d;
      d.proxyFlags = int32_t(uint16_t(proxyFlags));
      d.applicationName = appName;
      d.name = className;
      d.dxfClassName = dxfName;
      proxy->describe(d);
      proxy->setWasZombie(zombie ? 1 : 0);
      proxy->setEntity(itemClass == KvDbDwgTypeNumbers::kProxyEntityInRecords);
      registerFileClass(proxy.get(), int32_t(uint16_t(number)), 0);
      appName = className = dxfName = KvString();
    }
  } catch (const KvError&) {
    reportError(KvString(u"Classes list"), KvString(u"Skip"));
    if (!appName.isEmpty() && !className.isEmpty()) {
      try {
        const KvSmartPtr<KvProxyClass> proxy = KvProxyClass::createInstance();
        KvRxClassDescription d;
        d.proxyFlags = int32_t(uint16_t(proxyFlags));
        d.applicationName = appName;
        d.name = className;
        d.dxfClassName = !dxfName.isEmpty()       ? dxfName
                         : className.length() > 4 ? className.substring(4)
                                                  : KvString();
        proxy->describe(d);
        registerFileClass(proxy.get(), -1, 0);
      } catch (const KvError&) {
        // A class the drawing cannot take is left out like the rest of the damaged list.
      }
    }
    if (version_ > KvDb::kDwgAC1014) {
      for (const char16_t* name : KvDbDwgTypeNumbers::kLeadingClassNames)
        ensureClassRegistered(KvString(name));
    }
  }
}

void KvDwgRecover::ensureClassRegistered(const KvString& className) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  KvRxClass* c = classes ? dynamic_cast<KvRxClass*>(classes->lookup(className).get()) : nullptr;
  if (!c || database_->drawingClassIndex(className) >= 0) return;
  KvString text;
  text.setFormatted(u"Class %ls is missing", className.c_str());
  reportError(text, KvString(u"Add class"));
  database_->addDrawingClass(c, false);
  assumedClasses_.push_back(database_->drawingClassIndex(className));
}

// --- object map ---------------------------------------------------------------------------------

int32_t KvDwgRecover::appendEntry(KvDbObjectId id, uint64_t address, bool withResolver) {
  KvDwgRecoverEntry e;
  e.id = id;
  e.address = address;
  e.error = withResolver ? 0 : 1;
  entries_.push_back(e);
  const int32_t index = int32_t(entries_.size() - 1);
  if (withResolver) {
    KvDbStub* stub = id.stub();
    const KvRxObjectPtr resolver(
        new KvRxObjectImpl<KvObjRecoverResolver>(link_, &link_->loader, index), kvAdopt);
    stub->setPlaceholder(resolver.get());
    stub->setFlags(KvDbStubFlags::kUnread);
  }
  return index;
}

void KvDwgRecover::releaseResolver(KvDbObjectId id) {
  KvDbStub* stub = id.stub();
  if (!stub || !stub->isUnread()) return;
  // The id then holds nothing: opening it fails and nothing asks for the record again.
  stub->setPlaceholder(nullptr);
  stub->clearFlags(KvDbStubFlags::kUnread);
}

void KvDwgRecover::recoverObjectMap() {
  try {
    const KvString name(u"ObjectMap");
    uint64_t address = sectionAddress[fmt::kObjectMap];
    if (!address || !seekSection(address, name)) {
      address = secondAddress_[fmt::kObjectMap];
      if (!address || !seekSection(address, name)) {
        KvString text;
        text.setFormatted(u"Unable to recover address of section %ls", name.c_str());
        reportError(text, KvString(u"Failed"));
        kvThrowError(eRecoveryFailed);
      }
    }
    const uint64_t end =
        sectionAddress[fmt::kObjectMap]
            ? uint64_t(sectionAddress[fmt::kObjectMap]) + sectionSize[fmt::kObjectMap]
            : fileSize_;
    startMeter(kMsgLoadingMap, sectionSize[fmt::kObjectMap] / kMeterStepBytes + 1);
    readObjectMapPages(std::min(end, fileSize_));
    stopProgress();
  } catch (const KvError&) {
    stopProgress();
    reportError(KvString(u"ObjectMap has errors"), KvString(u"Reconstruct"));
    rebuildObjectMapFromObjects();
  }
  classifyEntries();
}

void KvDwgRecover::readObjectMapPages(uint64_t end) {
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  std::vector<uint8_t> page;
  uint64_t metered = 0;
  for (;;) {
    const uint64_t at = s.position();
    // A map whose closing page is lost ends at its section's end with what its pages listed.
    if (at >= end) break;
    if (end - at < 4) kvThrowError(eInvalidInput);
    crc->crc = fmt::kSectionCrcSeed;
    uint8_t head[2];
    s.readBytes(head, 2);
    const size_t length = size_t(head[0]) << 8 | head[1];
    if (length < 2 || length + 2 > end - at) kvThrowError(eInvalidInput);
    page.resize(length - 2);
    if (!page.empty()) s.readBytes(page.data(), uint32_t(page.size()));
    const uint16_t running = crc->crc;
    uint8_t tail[2];
    s.readBytes(tail, 2);
    if (running != uint16_t(tail[0] << 8 | tail[1])) {
      reportError(KvString(u"CRC does not match in ObjectMap"), KvString());
      kvThrowError(eInvalidInput);
    }
    meterBytes(metered, length + 2);
    const int64_t address =
        kvdbDecodeObjectMapPage(page.data(), page.size(), [this](uint64_t handle, int64_t at) {
          if (handle == 0 || at < 0) kvThrowError(eInvalidInput);
          // A handle listed twice makes the whole map suspect.
          if (!database_->getObjectIdByHandle(KvDbHandle(handle), false).isNull())
            kvThrowError(eInvalidInput);
          const KvDbObjectId id = database_->getObjectIdByHandle(KvDbHandle(handle), true);
          if (id.isNull()) kvThrowError(eInvalidInput);
          appendEntry(id, uint64_t(at), true);
        });
    if (address == 0) break;
  }
}

void KvDwgRecover::rebuildObjectMapFromObjects() {
  mapRebuilt_ = true;
  reportInfo(KvString(u"Handle table (ObjectMap) was reconstructed from objects."));
  uint64_t start = 0;
  for (const KvDwgRecoverEntry& e : entries_)
    if (e.address && (!start || e.address < start)) start = e.address;
  if (!start) start = firstRecordAddress();
  uint64_t end = fileSize_;
  if (sectionAddress[fmt::kObjectMap] && sectionAddress[fmt::kObjectMap] < fileSize_)
    end = sectionAddress[fmt::kObjectMap];
  for (const KvDwgRecoverEntry& e : entries_)
    releaseResolver(e.id);
  entries_.clear();
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  try {
    if (start >= end) kvThrowError(eInvalidInput);
    startMeter(kMsgMapFromObjects, (end - start) / kMeterStepBytes + 1);
    uint64_t metered = 0;
    s.moveTo(int64_t(start), KvStreamBuf::kBegin);
    KvArray<uint8_t> data;
    // Each record takes at least 4 bytes, so the walk ends within (end - start) / 4 steps.
    while (s.position() < end) {
      const uint64_t address = s.position();
      crc->crc = fmt::kSectionCrcSeed;
      if (fileSize_ - address < 2) kvThrowError(eInvalidInput);
      uint64_t handleBits = 0;
      uint64_t length = readRecordLength(s, handleBits);
      const uint64_t left = fileSize_ - s.position();
      if (left < length + 2) {
        KvString text;
        text.setFormatted(u"Object at address %08X has invalid size %d", unsigned(address),
                          int(length));
        reportError(text, KvString(u"Resize"));
        if (left < 2) kvThrowError(eInvalidInput);
        length = left - 2;
      } else if (length == 0) {
        KvString text;
        text.setFormatted(u"Object at address %08X has invalid size %d", unsigned(address), 0);
        reportError(text, KvString(u"Skip"));
        kvThrowError(eInvalidInput);
      }
      data.resize(int32_t(length));
      s.readBytes(data.writableData(), uint32_t(length));
      uint8_t stored[2];
      s.readBytes(stored, 2);
      meterBytes(metered, length + 2);
      const uint64_t next = s.position();
      KvDbObjectId id;
      try {
        const std::unique_ptr<KvDwgFileSplitStream> record =
            openRecordStream(data, handleBits, KvDbObjectId());
        KvDwgFileSplitStream& stream = *record;
        const uint16_t type = stream.readObjectType();
        KvRxClass* c = classForType(type);
        if (version_ > KvDb::kDwgAC1021)
          stream.seekHandleStream();
        else if (version_ > KvDb::kDwgAC1014)
          stream.readRL();
        const KvDbHandle handle = stream.readHandle();
        if (handle.isNull()) kvThrowError(eInvalidInput);
        id = database_->getObjectIdByHandle(handle, true);
        if (id.isNull()) kvThrowError(eInvalidInput);
        KvDbStub* stub = id.stub();
        const bool met = stub->isUnread() || stub->object();
        entries_[size_t(appendEntry(id, address, !met))].objectClass = c;
      } catch (const KvError&) {
        // A record that does not parse is passed over; the walk goes on with the next one.
      }
      s.moveTo(int64_t(next), KvStreamBuf::kBegin);
    }
    stopProgress();
  } catch (const KvError&) {
    stopProgress();
    if (entries_.empty()) throw;
  }
}

uint64_t KvDwgRecover::readRecordLength(KvStreamBuf& s, uint64_t& handleBits) {
  handleBits = 0;
  return kvdbReadModularShort(s, fmt::kMaxModularShortWords);
}

std::unique_ptr<KvDwgFileSplitStream> KvDwgRecover::openRecordStream(const KvArray<uint8_t>& data,
                                                                     uint64_t, KvDbObjectId id) {
  auto stream = std::make_unique<KvStaticRxObject<KvObjectDwgRecoverStream>>();
  stream->setController(this);
  if (!id.isNull()) stream->setCurrentObject(id);
  stream->openObjectForRead(data, uint64_t(data.length()) * 8);
  return stream;
}

uint64_t KvDwgRecover::firstRecordAddress() {
  sectionAddress[fmt::kObjectMap] = 0;
  const uint64_t found = findInFile(fmt::kSentinels[fmt::kClassesEnd], fmt::kSentinelSize);
  if (!found) {
    // Without the end of the classes nothing tells where the object records begin.
    reportError(KvString(u"Unable to find the end of section Classes"), KvString(u"Failed"));
    kvThrowError(eRecoveryFailed);
  }
  return found + kObjectsAfterClassesEnd;
}

void KvDwgRecover::classifyEntries() {
  KvStreamBuf& s = *stream_;
  const uint64_t mapAddress = sectionAddress[fmt::kObjectMap];
  for (size_t i = 0; i < entries_.size(); ++i) {
    KvDwgRecoverEntry& e = entries_[i];
    if (!e.objectClass && !e.error) {
      bool badOffset = false;
      try {
        if ((mapAddress && e.address >= mapAddress) || e.address >= fileSize_) {
          badOffset = true;
          kvThrowError(eDwgNeedsRecovery);
        }
        s.moveTo(int64_t(e.address), KvStreamBuf::kBegin);
        if (fileSize_ - e.address < 2 + kTypeBytes) kvThrowError(eInvalidInput);
        uint64_t handleBits = 0;
        const uint64_t length = readRecordLength(s, handleBits);
        if (length < kTypeBytes || fileSize_ - s.position() < kTypeBytes)
          kvThrowError(eInvalidInput);
        // The type opens the data (its at most 18 bits fit the first three bytes); a record
        // longer than the file still names its class. A record whose handles are counted from
        // its end is read whole for its stream to find them.
        const uint64_t head = std::min<uint64_t>(handleBits ? length : kTypeBytes,
                                                 fileSize_ - s.position());
        KvArray<uint8_t> data;
        data.resize(int32_t(head));
        s.readBytes(data.writableData(), uint32_t(head));
        const std::unique_ptr<KvDwgFileSplitStream> stream =
            openRecordStream(data, std::min<uint64_t>(handleBits, head * 8), e.id);
        e.objectClass = classForType(stream->readObjectType());
      } catch (const KvError&) {
        KvString text;
        if (badOffset)
          text.setFormatted(u"Object %ls has invalid offset %08X",
                            e.id.handle().toHexText().c_str(), unsigned(e.address));
        else
          text.setFormatted(u"Object %ls", e.id.handle().toHexText().c_str());
        reportError(text, KvString(u"Skip"));
        releaseResolver(e.id);
        e.error = 1;
      }
    }
    if (!e.error) noteTableObject(int32_t(i));
  }
}

void KvDwgRecover::noteTableObject(int32_t index) {
  const KvDwgRecoverEntry& e = entries_[size_t(index)];
  if (!e.objectClass || !e.objectClass->derivesFrom(KvDbSymbolTable::staticClass())) return;
  for (int row = 0; row < kTableRows; ++row) {
    if (tableClassOf(row) != e.objectClass) continue;
    if (slots_[row].entry < 0) slots_[row].entry = index;
    return;
  }
}
