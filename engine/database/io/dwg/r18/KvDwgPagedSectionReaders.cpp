// The readers of the named sections that the loaders of the paged formats (2004, 2007, 2010 and
// later) share: each is given the section's stream, whichever container holds it.
#include "KvDbDatabase.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbObject.h"
#include "KvDbRawHeader.h"
#include "KvDwgFileLoader.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvError.h"

namespace {

// From 2007 on the framed data starts with its end in bits; the texts follow it.
bool splitsStrings(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1018; }

}  // namespace

void KvDwgFileLoader::readObjectMapFrom(KvStreamBuf& section, uint64_t length) {
  section.moveTo(0, KvStreamBuf::kBegin);
  attachMapEntries(kvdbReadObjectMap(section, length, false));
}

namespace {

template <class Read>
void readFramedData(KvDbFilerController* controller, KvDb::DwgVersion version,
                    const KvArray<uint8_t>& data, Read&& read) {
  const uint64_t bits = uint64_t(data.length()) * 8;
  if (splitsStrings(version)) {
    KvStaticRxObject<KvDwgR21FileSplitStream> stream;
    stream.setController(controller);
    stream.openObjectForRead(data, bits);
    if (bits) stream.seekHandleStream();
    read(stream);
    return;
  }
  KvStaticRxObject<KvDwgFileSplitStream> stream;
  stream.setController(controller);
  stream.openObjectForRead(data, bits);
  read(stream);
}

}  // namespace

void KvDwgFileLoader::readClassesFrom(KvStreamBuf& section, uint64_t length) {
  // Real files end their last record in the final byte of the data: the records run to the
  // end, and the class numbered with the stated maximum stops them.
  readFramedData(this, version_, readFramedAt(section, 0, length, false),
                 [this](KvDwgFileSplitStream& stream) {
                   if (stream.endOfData() > 0)
                     kvdbReadDwgClassRecords(*this, stream, int64_t(stream.endOfData()));
                 });
}

void KvDwgFileLoader::readHeaderFrom(KvStreamBuf& section, uint64_t length) {
  readFramedData(this, version_, readFramedAt(section, 0, length, true),
                 [this](KvDwgFileSplitStream& stream) { readHeaderVariables(stream); });
}

KvArray<uint8_t> KvDwgFileLoader::readVbaProjectFrom(KvStreamBuf& section, uint32_t count) {
  section.moveTo(0, KvStreamBuf::kBegin);
  try {
    return kvdbReadVbaProjectBytes(section, count);
  } catch (const KvError&) {
    KvString text;
    text.setFormatted(u"File section \"%hs\" is shorter than its project",
                      KvDwgR18::kVbaProjectSection);
    raiseForFile(eDwgNeedsRecovery, text);
  }
}

void KvDwgFileLoader::readTemplateFrom(KvStreamBuf& section) {
  section.moveTo(0, KvStreamBuf::kBegin);
  if (kvdbReadTemplateSection(section) == 1)
    kvdbRawHeader(database_).vars.MEASUREMENT = 1;
}

void KvDwgFileLoader::readSummaryInfoFrom(KvStreamBuf& section, uint32_t codePage) {
  section.moveTo(0, KvStreamBuf::kBegin);
  KvDwgSummaryInfoRecord record;
  record.read(section, KvDwgSectionTexts(version_, KvCodePage(codePage)));
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database_);
  info->setTitle(record.title);
  info->setSubject(record.subject);
  info->setAuthor(record.author);
  info->setKeywords(record.keywords);
  info->setComments(record.comments);
  info->setLastSavedBy(record.lastSavedBy);
  info->setRevisionNumber(record.revisionNumber);
  info->setHyperlinkBase(record.hyperlinkBase);
  for (const auto& [name, value] : record.customProperties)
    info->addCustomInfo(name, value);
  kvdbPutSummaryInfo(info.get());
}

void KvDwgFileLoader::readObjFreeSpaceFrom(KvStreamBuf& section) {
  section.moveTo(0, KvStreamBuf::kBegin);
  // Only a later save into the same file would use what it says; a damaged one still ends the
  // load, as the file cannot be trusted then.
  KvDwgObjFreeSpaceRecord record;
  record.read(section, version_);
}

void KvDwgFileLoader::refuseProtectedDrawing(KvStreamBuf& security) {
  KvDwgSecurityRecord record;
  security.moveTo(0, KvStreamBuf::kBegin);
  record.read(security);
  raiseForFile(eDecryptionError,
               KvString(u"The drawing is password-protected; no crypt service can decrypt it"));
}

KvSmartPtr<KvDbObject> KvDwgFileLoader::loadSectionRecord(
    KvStreamBuf* objects, uint64_t length, uint64_t offset, KvDwgFileSplitStream& stream,
    const std::function<void(KvDwgFileSplitStream&, uint64_t, uint64_t)>& prepare) {
  if (!objects || offset >= length) {
    KvString text;
    text.setFormatted(u"Object has invalid offset %08llX", static_cast<unsigned long long>(offset));
    warn(text);
    return KvSmartPtr<KvDbObject>();
  }
  uint64_t handleBits = 0;
  const KvArray<uint8_t> data = readRecordData(*objects, offset, length, handleBits);
  const uint64_t bits = uint64_t(data.length()) * 8;
  stream.setController(this);
  stream.openObjectForRead(data, bits);
  if (prepare) prepare(stream, bits, handleBits);
  const LoadDepth depth(*this);
  return loadObject(stream, offset, objects->position() - offset);
}
