// The readers of the named sections that the loaders of the paged formats (2004, 2007, 2010 and
// later) share: each is given the section's stream, whichever container holds it.
#include <algorithm>
#include <cstring>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbObject.h"
#include "KvDbPreviewImage.h"
#include "KvDbRawHeader.h"
#include "KvDwgFileLoader.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgCrc.h"
#include "KvDwgFileController.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgSavedByMarker.h"
#include "KvError.h"
#include "KvFileDependencyManager.h"

namespace fmt = KvDwgFileFormat;

namespace {

// From 2007 on the framed data starts with its end in bits; the texts follow it.
bool splitsStrings(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1018; }

}  // namespace

void KvDwgFileLoader::readObjectMapFrom(KvStreamBuf& section, uint64_t length,
                                        const std::function<void()>& read) {
  section.moveTo(0, KvStreamBuf::kBegin);
  const KvDwgMapEntries map = kvdbReadObjectMap(section, length, false);
  read();
  attachMapEntries(map);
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
  const KvArray<uint8_t> data = readFramedAt(section, 0, length, true);
  readSavedByMarker(section);
  readFramedData(this, version_, data, [this](KvDwgFileSplitStream& stream) {
    stream.setMakesMissingIds(headerOnly_);
    readHeaderVariables(stream);
  });
}

void KvDwgFileLoader::readSavedByMarker(KvStreamBuf& section) {
  // The CRC is read only when a CRC stream checks it; the closing sentinel follows it.
  uint64_t skip = fmt::kSentinelSize;
  if (!KvStreamWithCrc16::of(&section)) skip += 2;
  const uint64_t at = section.position();
  KvDbSavedByMarker marker;
  if (section.size() >= at && section.size() - at >= skip) {
    section.moveTo(int64_t(at + skip), KvStreamBuf::kBegin);
    marker = kvdbCheckSavedByMarker(section, kvdbSavedByChainStart());
  }
  kvdbSetFileSavedBy(database_, marker);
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

// --- queries of a loader given only the stream --------------------------------------------------

KvStreamBuf* KvDwgFileLoader::querySection(const char*, uint32_t&) { return nullptr; }

KvDbDate KvDwgFileLoader::fileDate() {
  KvDbDate date;
  namingFile([&] {
    uint32_t codePage = 0;
    KvStreamBuf* section = querySection(KvDwgR18::kSummaryInfoSection, codePage);
    if (!section) return;
    section->moveTo(0, KvStreamBuf::kBegin);
    KvDwgSummaryInfoRecord record;
    record.read(*section, KvDwgSectionTexts(version_, KvCodePage(codePage)));
    // A date before the calendar's start is no date; milliseconds past the day's end are kept
    // as its last, as the header's dates are.
    constexpr int32_t kLastMillisecond = 86399999;
    if (record.updated.day < 0) return;
    date.setJulianDayAndMs(uint32_t(record.updated.day),
                           uint32_t(std::clamp(record.updated.milliseconds, 0, kLastMillisecond)));
  });
  return date;
}

KvDwgAppInfoRecord KvDwgFileLoader::readAppInfo() {
  KvDwgAppInfoRecord record;
  namingFile([&] {
    uint32_t codePage = 0;
    KvStreamBuf* section = querySection(KvDwgR18::kAppInfoSection, codePage);
    if (!section) return;
    section->moveTo(0, KvStreamBuf::kBegin);
    record.read(*section, KvDwgSectionTexts(version_, KvCodePage(codePage)));
  });
  return record;
}

std::vector<int32_t> KvDwgFileLoader::readRevHistory() {
  std::vector<int32_t> words;
  namingFile([&] {
    uint32_t codePage = 0;
    KvStreamBuf* section = querySection(KvDwgR18::kRevHistorySection, codePage);
    if (!section) return;
    section->moveTo(0, KvStreamBuf::kBegin);
    // 2004 files hold three words, later ones four; what follows them is no one's.
    const int count = version_ < KvDb::kDwgAC1021 ? 3 : 4;
    for (int k = 0; k < count && section->size() - section->position() >= 4; ++k)
      words.push_back(int32_t(kvdbReadLe32(*section)));
  });
  return words;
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

bool KvDwgFileLoader::readPreviewFrom(KvStreamBuf& section, uint32_t baseAddress,
                                      KvDbPreviewImage& holder) {
  KvDwgPreviewRecord record;
  try {
    section.moveTo(0, KvStreamBuf::kBegin);
    record.read(section, baseAddress);
  } catch (const KvError&) {
    return false;
  }
  holder.clear();
  const std::vector<uint8_t>* images[4] = {&record.headerData, &record.bmp, &record.wmf,
                                           &record.png};
  KvArray<uint8_t>* into[4] = {&holder.headerData, &holder.bitmap, &holder.metafile, &holder.png};
  for (int k = 0; k < 4; ++k) {
    into[k]->resize(int32_t(images[k]->size()));
    std::copy(images[k]->begin(), images[k]->end(), into[k]->writableData());
  }
  return true;
}

void KvDwgFileLoader::readFileDepListFrom(KvStreamBuf& section, uint32_t codePage) {
  section.moveTo(0, KvStreamBuf::kBegin);
  KvDwgFileDepListRecord record;
  record.read(section, KvDwgSectionTexts(version_, KvCodePage(codePage)));
  KvFileDependencyManager& dependencies = kvdbFileDependencies(database_);
  for (const KvDwgFileDependency& stored : record.entries) {
    // An entry must name one of the section's features: one that does not is damage.
    if (stored.featureIndex < 0 || size_t(stored.featureIndex) >= record.features.size())
      raiseForFile(eDwgNeedsRecovery, KvString(u"File section \"AcDb:FileDepList\" names a "
                                               u"feature it does not list"));
    KvFileDependencyInfo entry;
    entry.feature = record.features[size_t(stored.featureIndex)];
    entry.fullFileName = stored.fullFileName;
    entry.putFoundPath(stored.foundPath);
    entry.fingerprintGuid = stored.fingerprintGuid;
    entry.versionGuid = stored.versionGuid;
    entry.timeStamp = stored.timeStamp;
    entry.fileSize = stored.fileSize;
    entry.affectsGraphics = stored.affectsGraphics;
    entry.referenceCount = stored.referenceCount;
    dependencies.restoreDependency(entry);
  }
}

uint64_t KvDwgFileLoader::readObjFreeSpaceFrom(KvStreamBuf& section) {
  section.moveTo(0, KvStreamBuf::kBegin);
  // Only a later save into the same file uses what it says; a damaged one still ends the load,
  // as the file cannot be trusted then.
  KvDwgObjFreeSpaceRecord record;
  record.read(section, version_);
  return record.abandonedBytes;
}

void KvDwgFileLoader::readAuxHeaderFrom(KvStreamBuf& section) {
  section.moveTo(0, KvStreamBuf::kBegin);
  KvDwgAuxHeaderRecord record;
  record.read(section);
  KvDbSaveCounts& counts = kvdbSaveCounts(database_);
  // A negative count is no count: the next save starts them again.
  counts.saves = std::max(record.saves, 0);
  counts.secondSaves = counts.saves;
  counts.keptHostValue = record.hostValue;
}

bool KvDwgFileLoader::readRecordInPage(uint64_t offset, uint64_t limit, KvStreamWithCrc16* crc,
                                       uint64_t& handleBits, KvArray<uint8_t>& data) {
  uint32_t available = 0;
  const uint8_t* bytes = recordPages_->bytesInPage(available);
  if (!bytes) return false;
  // The same fields as the reads through the stream take: the length as a modular short, from
  // 2010 on the handle bits as an unsigned modular char, the data, the CRC.
  const bool of2010 = version_ > KvDb::kDwgAC1021;
  const int maxWords = of2010 ? fmt::kMaxModularShortWords2010 : fmt::kMaxModularShortWords;
  size_t at = 0;
  uint64_t length = 0;
  for (int i = 0; i < maxWords; ++i) {
    if (available - at < 2) return false;
    const uint16_t word = uint16_t(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    length |= uint64_t(word & 0x7FFF) << (15 * i);
    if (!(word & 0x8000)) break;
  }
  uint64_t bits = 0;
  if (of2010) {
    size_t n = 0;
    do {
      if (n == size_t(fmt::kMaxUnsignedModularBytes) || at + n == available) return false;
    } while (bytes[at + n++] & 0x80);
    kvdbDecodeUnsignedModularChar(bytes + at, n, bits);
    at += n;
  }
  if (offset + at > limit || length + 2 > limit - (offset + at) || length > uint64_t(INT32_MAX) ||
      bits > length * 8 || length + 2 > available - at)
    return false;
  const size_t whole = at + size_t(length) + 2;
  if (crc) {
    const uint16_t check = kvdbCrc16(crc->crc, bytes, whole);
    if (check != 0) return false;
    crc->crc = check;
  }
  reserveRecordBuffer(data, length);
  data.resize(int32_t(length));
  if (length) std::memcpy(data.writableData(), bytes + at, size_t(length));
  recordPages_->skipInPage(uint32_t(whole));
  handleBits = bits;
  return true;
}

KvSmartPtr<KvDbObject> KvDwgFileLoader::loadSectionRecord(KvStreamBuf* objects, uint64_t length,
                                                           uint64_t offset) {
  if (!objects || offset >= length) {
    KvString text;
    text.setFormatted(u"Object has invalid offset %08llX", static_cast<unsigned long long>(offset));
    warn(text);
    return KvSmartPtr<KvDbObject>();
  }
  RecordReader& reader = recordReader();
  KvArray<uint8_t>& data = reader.takeBuffer();
  uint64_t handleBits = 0;
  readRecordData(*objects, offset, length, handleBits, data);
  const uint64_t end = objects->position();
  const uint64_t bits = uint64_t(data.length()) * 8;
  KvDwgFileSplitStream& stream = *reader.stream;
  stream.openObjectForRead(data, bits);
  prepareRecordStream(stream, bits, handleBits);
  const LoadDepth depth(*this);
  KvSmartPtr<KvDbObject> object = loadObject(stream, offset, end - offset);
  noteRecordRead(offset, end);
  return object;
}
