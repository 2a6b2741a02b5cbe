#include "KvDwgR12Recover.h"

#include <algorithm>
#include <cstdio>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvDwgCrc.h"
#include "KvDwgR12Format.h"
#include "KvError.h"
#include "KvR12DwgFiler.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

namespace fmt = KvDwgR12Format;

namespace {

KvRxObjectPtr newR12Recover() { return KvDwgR12Recover::createInstance(); }

// The reports carry the texts of the host's message table as they stand, as every recovery of
// KvDbRecover does: this system's host has no other texts for them.
//
// The record class of each entity kind, by kind - 1 (kinds 5, 6 and 10 name none). Kinds 14, 19
// and 20 name the classes the records are read into (a block reference, a 2D polyline and its
// vertex, as nearly all such records become), not the multiple-insert, lightweight-polyline and
// vertex base classes, so that a report names what the damaged record would have been.
const char16_t* const kEntityClassNames[24] = {
    u"AcDbLine",        u"AcDbPoint",        u"AcDbCircle",       u"AcDbShape",
    u"",                u"",                 u"AcDbText",         u"AcDbArc",
    u"AcDbTrace",       u"",                 u"AcDbSolid",        u"AcDbBlockBegin",
    u"AcDbBlockEnd",    u"AcDbBlockReference", u"AcDbAttributeDefinition", u"AcDbAttribute",
    u"AcDbSequenceEnd", u"",                 u"AcDb2dPolyline",   u"AcDb2dVertex",
    u"AcDbLine",        u"AcDbFace",         u"AcDbDimension",    u"AcDbViewport"};

// The second header's table numbers, by the table kind they name (number 4 names none).
constexpr int kKindOfSecondHeaderNumber[12] = {0,
                                               fmt::kBlockTable,
                                               fmt::kLayerTable,
                                               fmt::kStyleTable,
                                               0,
                                               fmt::kLinetypeTable,
                                               fmt::kViewTable,
                                               fmt::kUcsTable,
                                               fmt::kVportTable,
                                               fmt::kAppIdTable,
                                               fmt::kDimStyleTable,
                                               fmt::kVxTable};

// A record of garbage could claim any length: the search checks no more than this many bytes
// in one load.
constexpr int32_t kMsgRecoveringDwg = 869;  // "Recovering .dwg file..."
constexpr uint64_t kScanBudget = uint64_t(64) << 20;
// The smallest record: kind, flags, length and its check value.
constexpr size_t kSmallestRecord = 6;

KvString utf8(const char* text) { return KvString(text, kvCodePageUtf8); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR12Recover, KvDwgR12FileLoader, newR12Recover)

KvSmartPtr<KvDwgR12Recover> KvDwgR12Recover::createInstance() {
  return KvSmartPtr<KvDwgR12Recover>(new KvRxObjectImpl<KvDwgR12Recover>(), kvAdopt);
}

void KvDwgR12Recover::setAuditInfo(KvDbAuditInfo* info) {
  if (!info) kvThrowError(eNullObjectPointer);
  KvDbFilerController::setAuditInfo(info);
  setRecoveryAuditInfo(info);
}

int32_t KvDwgR12Recover::progressMessage() const { return kMsgRecoveringDwg; }

void KvDwgR12Recover::readDrawingFile() {
  if (!recoveryAuditInfo()) kvThrowError(eNullObjectPointer);
  start(database_);
  scanBudget_ = kScanBudget;
  KvString total;
  try {
    KvDwgR12FileLoader::readDrawingFile();
  } catch (const KvError& e) {
    reportInfo(KvString(u"Recovery failed."));
    // Said as the recovery of later releases says it: the error, the step, what was passed over.
    const KvError_FileException failure(
        e.resultCode(), stream_ ? stream_->sourceName() : KvString(),
        failureText(e, readingStep_ ? KvString(readingStep_) : KvString()));
    failure.tellPlace(e.context()->place());
    throw failure;
  }
  total.setFormatted(u"Total errors found during recover: %d.", int(errorCount()));
  reportInfo(total);
}

// --- header -------------------------------------------------------------------------------------

void KvDwgR12Recover::readHeader() {
  try {
    KvDwgR12FileLoader::readHeader();
    return;
  } catch (const KvError&) {
    reportError(KvString(u"File header has errors"), KvString(u"Skip"));
  }
  if (fileVersion_ > 13) {
    try {
      readSecondHeader();
    } catch (const KvError&) {
      reportError(KvString(u"Second file header has errors"), KvString(u"Skip"));
    }
  }
  // Searched after every damaged header, not only after a damaged second header: the search
  // fills only the locators still 0, which an older file or a second header of zeros leaves.
  findEntitySection();
}

void KvDwgR12Recover::readSecondHeader() {
  const uint64_t found = findInFile(fmt::kSecondHeaderBegin, sizeof fmt::kSecondHeaderBegin);
  if (!found) return;
  const size_t at = size_t(found + sizeof fmt::kSecondHeaderBegin);
  KvR12DwgFiler f(file_.data(), file_.size());
  f.seek(at);
  f.readInt16();
  f.readInt16();
  uint32_t* locators[4] = {&entitiesStart_, &entitiesEnd_, &blocksStart_, &extrasStart_};
  for (uint32_t* locator : locators) {
    const uint32_t value = f.readUInt32();
    if (*locator == 0) *locator = value;
  }
  // A header cut before its handles flag leaves the records' handles to this copy of it.
  const int16_t handles = f.readInt16();
  const uint8_t* seed = f.readBytes(8);
  if ((handles & 0xFF) != 0 && held_.handSeed == 0) {
    held_.handlesPresent = true;
    // Stored least significant byte first, as the header's.
    for (int i = 7; i >= 0; --i)
      held_.handSeed = (held_.handSeed << 8) | seed[i];
  }
  const int16_t count = f.readInt16();
  for (int16_t i = 0; i < count; ++i) {
    const int16_t number = f.readInt16();
    const int16_t recordSize = f.readInt16();
    const int16_t recordCount = f.readInt16();
    const uint32_t address = f.readUInt32();
    if (number < 1 || number > 11 || !kKindOfSecondHeaderNumber[number]) continue;
    R12TableDescriptor& d = table(kKindOfSecondHeaderNumber[number]);
    if (d.recordSize == 0) d.recordSize = recordSize;
    if (d.count == 0) d.count = recordCount;
    if (d.address == 0) d.address = address;
  }
}

void KvDwgR12Recover::findEntitySection() {
  if (entitiesStart_ == 0) {
    const uint64_t found = findInFile(fmt::kEntitySectionBegin, sizeof fmt::kEntitySectionBegin);
    if (found) entitiesStart_ = uint32_t(found + sizeof fmt::kEntitySectionBegin);
  }
  if (entitiesEnd_ == 0) {
    const uint64_t found = findInFile(fmt::kEntitySectionEnd, sizeof fmt::kEntitySectionEnd);
    if (found) entitiesEnd_ = uint32_t(found);
  }
}

// --- tables -------------------------------------------------------------------------------------

void KvDwgR12Recover::readTable(int kind) {
  try {
    KvDwgR12FileLoader::readTable(kind);
  } catch (const KvError&) {
    KvString text;
    text.setFormatted(u"Table %ls records section has error(s)", utf8(tableClassName(kind)).c_str());
    reportError(text, KvString(u"Skip"));
  }
}

void KvDwgR12Recover::readTableRecord(int kind, KvR12DwgFiler& filer, int32_t index) {
  const size_t before = table(kind).records.size();
  try {
    KvDwgR12FileLoader::readTableRecord(kind, filer, index);
  } catch (const KvError& e) {
    KvString text;
    text.setFormatted(u"%ls record (index = %d) has error: %ls",
                      utf8(tableClassName(kind)).c_str(), int(index), e.description().c_str());
    reportError(text, KvString(u"Skip"));
    // The records after it keep their indices, which the file refers to them by.
    if (table(kind).records.size() == before) {
      R12TableRecord record;
      record.flags = fmt::kRecordKeptIfReferenced;
      completeRecordName(kind, record, index);
      table(kind).records.push_back(std::move(record));
    }
  }
}

void KvDwgR12Recover::reportDuplicateName(int kind, const std::string& name) {
  KvString text;
  text.setFormatted(u"Duplicate record name \"%ls\"",
                    KvString(name.c_str(), kvCodePageUtf8).c_str());
  reportError(text, KvString(u"Repaired"), KvString(u"Invalid"), utf8(tableClassName(kind)));
  if (KvDbAuditInfo* info = recoveryAuditInfo()) info->addErrorsFixed(1);
}

uint64_t KvDwgR12Recover::entityHandle(uint64_t handle) {
  if (replaying_) {
    const auto it = givenHandles_.find(recordStart_);
    return it == givenHandles_.end() ? handle : it->second;
  }
  // Without handles on, the drawing numbers its objects itself and the record's is not used.
  if (!held_.handlesPresent || handles_.insert(handle).second) return handle;
  const uint64_t given = std::max(*handles_.rbegin() + 1, held_.handSeed);
  handles_.insert(given);
  givenHandles_[recordStart_] = given;
  KvString text;
  text.setFormatted(u"Duplicate or invalid handle %ls", KvDbHandle(handle).toHexText().c_str());
  reportError(text, KvDbHandle(given).toHexText());
  return given;
}

std::string KvDwgR12Recover::tableRecordId(int kind, int32_t index) {
  try {
    return KvDwgR12FileLoader::tableRecordId(kind, index);
  } catch (const KvError&) {
  }
  const KvString name = kvdbAuditGeneratedNameNumbered(index, host_);
  KvString text;
  text.setFormatted(u"Invalid record index %d", int(index));
  // The walk reported it; the build reads the record again and finds the record it made.
  if (!replaying_) reportError(text, name, name);
  const std::string bytes(name.toAnsi());
  if (madeUpNames_[kind - 1].count(bytes)) return bytes;
  if (R12TableRecord* r = findRecordNamed(kind, bytes); r && r->name == bytes) {
    r->referenced = true;
    return bytes;
  }
  R12TableRecord record;
  record.name = bytes;
  record.referenced = true;
  madeUp_[kind - 1].push_back(std::move(record));
  madeUpNames_[kind - 1].insert(bytes);
  return bytes;
}

void KvDwgR12Recover::completeTables() {
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    std::vector<R12TableRecord>& records = table(kind).records;
    table(kind).indexed = records.size();
    for (R12TableRecord& r : madeUp_[kind - 1]) appendMadeUpRecord(kind, std::move(r));
    madeUp_[kind - 1].clear();
    madeUpNames_[kind - 1].clear();
  }
}

// --- entities -----------------------------------------------------------------------------------

bool KvDwgR12Recover::seekTo(uint64_t position, const char* section, bool visited) {
  // Address 0 is the file's version text: a locator that was never found, or no jump at all.
  // Read from there, the search for the next record would meet every record again.
  if (!visited && position != 0 && position < file_.size()) {
    position_ = size_t(position);
    return true;
  }
  KvString text;
  text.setFormatted(u"%ls address %08X", utf8(section).c_str(), unsigned(position));
  reportError(text, KvString(u"Skip"));
  return false;
}

bool KvDwgR12Recover::readEntity(R12EntityState& e, bool inBlock, size_t& end, R12Walk& walk) {
  // Each pass starts past the record before it: the loop ends at the end of the range.
  for (;;) {
    try {
      return KvDwgR12FileLoader::readEntity(e, inBlock, end, walk);
    } catch (const KvError&) {
      const R12EntityState failed = e;
      const char16_t* className =
          failed.kind >= 1 && failed.kind <= 24 ? kEntityClassNames[failed.kind - 1] : u"";
      KvString text;
      text.setFormatted(u"Load entity %ls on address %X error", className,
                        unsigned(failed.start));
      reportError(text, KvString(u"Skip"));
      if (!skipToNextEntity(failed, end)) return false;
    }
  }
}

bool KvDwgR12Recover::readRecordGroups(const R12EntityState& e, bool inBlock, R12GroupList& out) {
  try {
    return KvDwgR12FileLoader::readRecordGroups(e, inBlock, out);
  } catch (const KvError&) {
    // A polyline or insert left out takes its members with it: they follow as records that no
    // owner opened.
    if (e.kind == fmt::kPolyline || e.kind == fmt::kInsert) {
      currentPolylineFlags_ = -1;
      sequenceOpen_ = false;
    }
    const char16_t* className = e.kind >= 1 && e.kind <= 24 ? kEntityClassNames[e.kind - 1] : u"";
    KvString text;
    text.setFormatted(u"Load entity %ls on address %X error", className, unsigned(e.start));
    reportError(text, KvString(u"Skip"));
    return false;
  }
}

void KvDwgR12Recover::strayMember(const R12EntityState& e) {
  const char16_t* className = e.kind >= 1 && e.kind <= 24 ? kEntityClassNames[e.kind - 1] : u"";
  KvString text;
  text.setFormatted(u"%ls on address %X", className, unsigned(e.start));
  reportError(text, KvString(u"Ignored"), KvString(u"Should match to owner"));
  if (KvDbAuditInfo* info = recoveryAuditInfo()) info->addErrorsFixed(1);
}

bool KvDwgR12Recover::skipToNextEntity(const R12EntityState& failed, size_t end) {
  // The length is used only when it moves past the record's own head.
  if (failed.start && int16_t(failed.length) >= 4) {
    const size_t next = failed.start + failed.length;
    if (next >= file_.size()) {
      KvString text;
      text.setFormatted(u"%ls address %08X", u"NextEntity", unsigned(next));
      reportError(text, KvString(u"Skip"));
      return false;
    }
    position_ = next;
    // A record that ends at or past the end of its range leaves the range complete: the seek is
    // no finding, and nothing past the range is read as a record.
    return next < end;
  }
  // Records of the oldest versions carry no check value to tell a record from other bytes.
  if (fileVersion_ < 14) return false;
  const size_t limit = std::min(end, file_.size());
  for (size_t at = failed.start + 1; at + kSmallestRecord <= limit; ++at) {
    if (!entityKindIsValid(file_[at])) continue;
    if (recordStartsAt(at, limit)) {
      position_ = at;
      return true;
    }
    if (scanBudget_ == 0) return false;
  }
  return false;
}

bool KvDwgR12Recover::recordStartsAt(size_t at, size_t end) {
  const size_t length = size_t(file_[at + 2]) | size_t(file_[at + 3]) << 8;
  if (length <= 4 || length > end - at) return false;
  if (scanBudget_ < length) {
    scanBudget_ = 0;
    return false;
  }
  scanBudget_ -= length;
  return kvdbCrc16(fmt::kEntityCrcSeed, file_.data() + at, length) == 0;
}

// --- checks -------------------------------------------------------------------------------------

void KvDwgR12Recover::checkCrc(const char* section, uint16_t remainder, const char*) {
  if (!remainder) return;
  KvString text;
  text.setFormatted(u"CRC does not match in %ls", utf8(section).c_str());
  reportError(text, KvString());
}

bool KvDwgR12Recover::sectionOutsideFile(const char* section, uint64_t address, const char*) {
  KvString text;
  text.setFormatted(u"%ls address %08X", utf8(section).c_str(), unsigned(address));
  reportError(text, KvString(u"Skip"));
  return false;
}
