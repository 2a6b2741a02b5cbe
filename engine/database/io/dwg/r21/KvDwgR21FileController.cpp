#include "KvDwgR21FileController.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "KvDbDwgVersion.h"
#include "KvDwgR18Bytes.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PageCoder.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgReadPlace.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"
#include "KvSourceDateEpoch.h"

using namespace KvDwgR21;
using namespace KvDwgR18Bytes;

namespace {

// No map of a real file comes near this; it bounds what damaged sizes can allocate.
constexpr uint64_t kMaxSystemPageData = 0x10000000;

[[noreturn]] void needsRecovery() { kvThrowError(eDwgNeedsRecovery); }

uint64_t roundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

uint64_t rotate(uint64_t x, uint64_t n) {
  const unsigned s = unsigned(n & 31);
  return s == 0 ? x : (x << s) | (x >> (64 - s));
}

// The check value over the key that opens the header image.
uint64_t prefixCheck(uint64_t key, bool preRelease) {
  uint8_t bytes[16];
  put64(bytes, key);
  put64(bytes + 8, preRelease ? key : rotate(key, key));
  return preRelease ? kvdbR21SeededCrc64(bytes, 16, 0) : kvdbR21SeededCrc64Ecma(bytes, 16, 0);
}

using Field = uint64_t KvDwgR21FileHeader::*;
constexpr Field kFields[kHeaderRecordFields] = {
    &KvDwgR21FileHeader::headerSize,          &KvDwgR21FileHeader::fileSize,
    &KvDwgR21FileHeader::pageMapStoredCrc,    &KvDwgR21FileHeader::pageMapRepeat,
    &KvDwgR21FileHeader::pageMapSeed,         &KvDwgR21FileHeader::pageMapSecondOffset,
    &KvDwgR21FileHeader::pageMapSecondId,     &KvDwgR21FileHeader::pageMapOffset,
    &KvDwgR21FileHeader::pageMapId,           &KvDwgR21FileHeader::trailerOffset,
    &KvDwgR21FileHeader::pageMapStoredSize,   &KvDwgR21FileHeader::pageMapSize,
    &KvDwgR21FileHeader::pageMapEntries,      &KvDwgR21FileHeader::highestPageId,
    &KvDwgR21FileHeader::constant70,          &KvDwgR21FileHeader::constant78,
    &KvDwgR21FileHeader::pageMapCrc,          &KvDwgR21FileHeader::constant88,
    &KvDwgR21FileHeader::constant90,          &KvDwgR21FileHeader::constant98,
    &KvDwgR21FileHeader::sectionCountPlusOne, &KvDwgR21FileHeader::sectionMapCrc,
    &KvDwgR21FileHeader::sectionMapStoredSize, &KvDwgR21FileHeader::sectionMapSecondId,
    &KvDwgR21FileHeader::sectionMapId,        &KvDwgR21FileHeader::sectionMapSize,
    &KvDwgR21FileHeader::sectionMapStoredCrc, &KvDwgR21FileHeader::sectionMapRepeat,
    &KvDwgR21FileHeader::sectionMapSeed,      &KvDwgR21FileHeader::streamVersion,
    &KvDwgR21FileHeader::dataSeed,            &KvDwgR21FileHeader::dataSeedScattered,
    &KvDwgR21FileHeader::randomSeeds,         &KvDwgR21FileHeader::headerCrc,
};
// The pre-release record's fields in their order; null fields are read and dropped.
constexpr Field kPreReleaseFields[kPreReleaseRecordFields] = {
    &KvDwgR21FileHeader::headerSize,       &KvDwgR21FileHeader::fileSize,
    nullptr,                               nullptr,
    nullptr,                               nullptr,
    &KvDwgR21FileHeader::headerCrc,        &KvDwgR21FileHeader::pageMapId,
    &KvDwgR21FileHeader::pageMapOffset,    &KvDwgR21FileHeader::pageMapSecondId,
    &KvDwgR21FileHeader::pageMapSecondOffset, &KvDwgR21FileHeader::trailerOffset,
    &KvDwgR21FileHeader::pageMapSize,      &KvDwgR21FileHeader::pageMapStoredSize,
    &KvDwgR21FileHeader::pageMapEntries,   &KvDwgR21FileHeader::highestPageId,
    nullptr,                               nullptr,
    &KvDwgR21FileHeader::pageMapRepeat,    &KvDwgR21FileHeader::pageMapStoredCrc,
    &KvDwgR21FileHeader::pageMapCrc,       &KvDwgR21FileHeader::sectionMapId,
    &KvDwgR21FileHeader::sectionMapSecondId, &KvDwgR21FileHeader::sectionMapCrc,
    &KvDwgR21FileHeader::sectionMapSize,   &KvDwgR21FileHeader::sectionMapStoredCrc,
    &KvDwgR21FileHeader::sectionMapStoredSize, nullptr,
    &KvDwgR21FileHeader::sectionMapRepeat,
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Header record

void KvDwgR21FileHeader::reset() {
  for (Field f : kFields) this->*f = 0;
  headerSize = kHeaderSize;
  constant70 = kHeaderConstant70;
  constant78 = kHeaderConstant78;
  constant88 = kHeaderConstant88;
  constant90 = kHeaderConstant90;
  constant98 = kHeaderConstant98;
  streamVersion = kStreamVersion;
}

void KvDwgR21FileHeader::serialise(uint8_t* record) const {
  for (uint32_t k = 0; k < kHeaderRecordFields; ++k) put64(record + 8 * k, this->*kFields[k]);
}

void KvDwgR21FileHeader::parse(const uint8_t* record) {
  for (uint32_t k = 0; k < kHeaderRecordFields; ++k) this->*kFields[k] = get64(record + 8 * k);
}

void KvDwgR21FileHeader::parsePreRelease(const uint8_t* record) {
  for (uint32_t k = 0; k < kPreReleaseRecordFields; ++k)
    if (kPreReleaseFields[k]) this->*kPreReleaseFields[k] = get64(record + 8 * k);
}

// ---------------------------------------------------------------------------------------------
// Controller

KvDwgR21FileController::KvDwgR21FileController()
    : strong_(kStrongPolynomial, kStrongErrors), light_(kLightPolynomial, kLightErrors) {
  std::srand(unsigned(kvrxUnixSecondsNow()));
  const uint32_t w1 = kvdbR21RandomSeedWord();
  const uint32_t w2 = kvdbR21RandomSeedWord();
  random_.seed(w2, w1);
  header_.randomSeeds = uint64_t(w2) | uint64_t(w1) << 32;
}

KvDwgR21FileController::~KvDwgR21FileController() {
  // Sections a caller still holds must not point here.
  for (auto& s : sections_) s->setController(nullptr);
}

void KvDwgR21FileController::setFileStream(KvStreamBuf* file) {
  file_ = file;
  fileLength_ = file ? file->size() : 0;
}

void KvDwgR21FileController::setVersion(int32_t version, int32_t maintenance) {
  fileVersion_ = version;
  fileMaintenance_ = maintenance;
}

KvDwgR18PlainHeader KvDwgR21FileController::openContainer(KvStreamBuf* file) {
  const KvDwgR18PlainHeader plain = openHeaders(file);
  kvdbReadingDwgPart("page map", [&] { readPageMap(); });
  kvdbReadingDwgPart("section map", [&] { readSectionMap(); });
  return plain;
}

KvDwgR18PlainHeader KvDwgR21FileController::openHeaders(KvStreamBuf* file) {
  if (!file) kvThrowError(eInvalidInput);
  setFileStream(file);
  if (fileLength_ < kFirstPageOffset) needsRecovery();
  KvDwgR18PlainHeader plain;
  plain.read(*file);
  if (plain.versionNumber != KvDb::kDwgAC701a && plain.versionNumber != KvDb::kDwgAC1021)
    kvThrowError(eInvalidFileVersion);
  setVersion(plain.versionNumber, plain.maintenanceRelease);
  kvdbReadingDwgPart("file header", [&] {
    try {
      readFileHeader();
    } catch (const KvError&) {
      // The writer stores the header block twice, the second time as the file's last bytes.
      if (!recoveryMode_ || fileLength_ < kFirstPageOffset + kHeaderBlockSize) throw;
      readFileHeaderAt(fileLength_ - kHeaderBlockSize);
      systemPageDamaged("File header");
    }
  });
  // Short code words of data pages were completed with the writer's pad bytes.
  random_.seed(uint32_t(header_.randomSeeds), uint32_t(header_.randomSeeds >> 32));
  return plain;
}

KvDwgR21FileSection* KvDwgR21FileController::findSection(const char* name) const {
  if (!name) return nullptr;
  const auto it = sectionIndex_.find(name);
  return it == sectionIndex_.end() ? nullptr : sections_[it->second].get();
}

KvDwgR21FileSection* KvDwgR21FileController::addSection(const std::string& name) {
  auto section = kvdbNewR21FileSection(this);
  section->setName(name);
  const auto it = sectionIndex_.find(name);
  if (it != sectionIndex_.end()) {
    sections_[it->second] = section;
  } else {
    sectionIndex_[name] = sections_.size();
    sections_.push_back(section);
  }
  return section.get();
}

// ---------------------------------------------------------------------------------------------
// Header block

void KvDwgR21FileController::readFileHeader() { readFileHeaderAt(kHeaderBlockOffset); }

void KvDwgR21FileController::readFileHeaderAt(uint64_t offset) {
  if (!file_) kvThrowError(eInvalidInput);
  if (offset > fileLength_ || fileLength_ - offset < kHeaderBlockSize) needsRecovery();
  const bool preRelease = fileVersion_ < kFirstReleaseVersion;
  const uint32_t recordSize = preRelease ? kPreReleaseRecordSize : kHeaderRecordSize;
  uint8_t block[kHeaderBlockSize];
  {
    std::lock_guard<std::recursive_mutex> guard(fileLock_.section());
    file_->moveTo(int64_t(offset), KvStreamBuf::kBegin);
    file_->readBytes(block, kHeaderBlockSize);
  }
  checkData_.read(block + kCheckDataOffset);
  uint8_t image[kHeaderImageSize];
  kvdbR21DecodeInterleaved(image, block, kHeaderImageSize, kHeaderCodeWords, strong_);

  uint64_t check, key, dataCrc;
  int32_t stored, marker;
  if (preRelease) {
    key = get64(image);
    check = get64(image + 8);
    stored = int32_t(get32(image + 16));
    marker = int32_t(get32(image + 20));
    dataCrc = get64(image + 24);
  } else {
    check = get64(image);
    key = get64(image + 8);
    dataCrc = get64(image + 16);
    stored = int32_t(get32(image + 24));
    marker = int32_t(get32(image + 28));
  }
  if (prefixCheck(key, preRelease) != check) kvThrowError(eDwgCRCError);
  const bool plain = stored == -int32_t(recordSize) && marker == -1;
  if (!plain && (stored < 0 || marker != 0 || uint32_t(stored) > recordSize))
    kvThrowError(eInvalidInput);
  const uint32_t length = plain ? recordSize : uint32_t(stored);
  const uint8_t* data = image + kImagePrefixSize;
  const uint64_t crc = preRelease ? kvdbR21SeededCrc64Ecma(data, length, 0)
                                  : kvdbR21HeaderCrc64(data, length, 0);
  if (crc != dataCrc) kvThrowError(eDwgCRCError);

  uint8_t record[kHeaderRecordSize] = {};
  if (plain) {
    std::memcpy(record, data, length);
  } else {
    codec_.decompress(data, length, record, recordSize);
  }
  if (preRelease) {
    header_.parsePreRelease(record);
  } else {
    header_.parse(record);
  }
  const uint32_t crcOffset = preRelease ? kPreReleaseCrcOffset : kHeaderCrcOffset;
  std::memset(record + crcOffset, 0, 8);
  const uint64_t recordCrc = preRelease ? kvdbR21SeededCrc64Ecma(record, recordSize, 0)
                                        : kvdbR21HeaderCrc64(record, recordSize, 0);
  if (recordCrc != header_.headerCrc) kvThrowError(eDwgCRCError);
  if (header_.dataSeed != 0) {
    header_.pageMapSeed = kvdbR21GatherBits(header_.pageMapSeed);
    header_.sectionMapSeed = kvdbR21GatherBits(header_.sectionMapSeed);
  } else {
    header_.pageMapSeed = 0;
    header_.sectionMapSeed = 0;
  }
}

void KvDwgR21FileController::writeFileHeader() {
  if (!file_) kvThrowError(eInvalidInput);
  const uint64_t end = file_->size();
  if (end < kFirstPageOffset) kvThrowError(eInvalidInput);
  KvDwgR21FileHeader h = header_;
  h.fileSize = end + kHeaderBlockSize;
  h.trailerOffset = end - kFirstPageOffset;
  h.sectionMapSeed = random_.scatterBits(uint32_t(h.sectionMapSeed));
  h.pageMapSeed = random_.scatterBits(uint32_t(h.pageMapSeed));
  checkData_.generate(random_, headerFlags_);
  h.dataSeedScattered = random_.scatterBits(uint32_t(h.dataSeed));
  h.headerCrc = 0;
  uint8_t record[kHeaderRecordSize];
  h.serialise(record);
  h.headerCrc = kvdbR21HeaderCrc64(record, kHeaderRecordSize, 0);
  put64(record + kHeaderCrcOffset, h.headerCrc);
  header_.fileSize = h.fileSize;
  header_.trailerOffset = h.trailerOffset;
  header_.dataSeedScattered = h.dataSeedScattered;
  header_.headerCrc = h.headerCrc;

  std::vector<uint8_t> packed;
  codec_.compress(record, kHeaderRecordSize, packed);
  int32_t stored = int32_t(packed.size());
  int32_t marker = 0;
  if (packed.size() >= kHeaderRecordSize) {
    packed.assign(record, record + kHeaderRecordSize);
    stored = -int32_t(kHeaderRecordSize);
    marker = -1;
  }
  const uint64_t dataCrc = kvdbR21HeaderCrc64(packed.data(), packed.size(), 0);
  const uint64_t key = random_.nextQword();

  uint8_t image[kHeaderImageSize];
  const uint8_t* pad = random_.padBuffer();
  const uint32_t length = uint32_t(packed.size());
  const uint32_t group = (length + 39) & ~7u;
  put64(image, prefixCheck(key, false));
  put64(image + 8, key);
  put64(image + 16, dataCrc);
  put32(image + 24, uint32_t(stored));
  put32(image + 28, uint32_t(marker));
  std::memcpy(image + kImagePrefixSize, packed.data(), length);
  std::memcpy(image + kImagePrefixSize + length, pad, group - kImagePrefixSize - length);
  const uint32_t copies = kHeaderImageSize / group;
  for (uint32_t c = 1; c < copies; ++c) std::memcpy(image + c * group, image, group);
  std::memcpy(image + copies * group, pad, kHeaderImageSize - copies * group);

  uint8_t block[kHeaderBlockSize];
  std::memcpy(block + kHeaderCodedSize, pad, kHeaderBlockSize - kHeaderCodedSize);
  kvdbR21EncodeInterleaved(block, image, kHeaderImageSize, strong_, pad);
  checkData_.write(block + kCheckDataOffset);
  file_->moveTo(0, KvStreamBuf::kEnd);
  file_->writeBytes(block, kHeaderBlockSize);
  file_->moveTo(int64_t(kHeaderBlockOffset), KvStreamBuf::kBegin);
  file_->writeBytes(block, kHeaderBlockSize);
  fileLength_ = file_->size();
}

// ---------------------------------------------------------------------------------------------
// System pages and maps

const std::vector<uint8_t>& KvDwgR21FileController::readSystemPage(
    uint64_t offset, uint64_t storedSize, uint64_t size, uint64_t storedCrc, uint64_t crc,
    uint64_t repeat, uint64_t seed) {
  if (!file_) kvThrowError(eInvalidInput);
  if (storedSize > kMaxSystemPageData || size > kMaxSystemPageData || repeat == 0 ||
      (size != storedSize && size > storedSize * kMaxExpansion))
    needsRecovery();
  const uint64_t a = roundUp8(storedSize);
  const uint64_t available = fileLength_ > kFirstPageOffset ? fileLength_ - kFirstPageOffset : 0;
  if (offset > available || (a > 0 && repeat > available / a)) needsRecovery();
  const uint64_t d = a * repeat;
  const uint64_t n = d / strong_.dataBytes() + (d % strong_.dataBytes() ? 1 : 0);
  const uint64_t coded = n * kCodeWordSize;
  if (coded > available - offset) needsRecovery();
  scratch_.resize(size_t(coded));
  {
    std::lock_guard<std::recursive_mutex> guard(fileLock_.section());
    file_->moveTo(int64_t(offset + kFirstPageOffset), KvStreamBuf::kBegin);
    if (coded > 0) file_->readBytes(scratch_.data(), uint32_t(coded));
  }
  // A plain read uses the first of the copies; a recovery tries them all, in turn.
  const uint64_t copies = recoveryMode_ ? repeat : 1;
  std::vector<uint8_t> decoded(static_cast<size_t>(copies == 1 ? storedSize : d));
  kvdbR21DecodeInterleaved(decoded.data(), scratch_.data(), decoded.size(), size_t(n), strong_);
  copyFailed_ = false;
  for (uint64_t copy = 0;; ++copy) {
    // Copies whose stored bytes pass their CRC are the same bytes: once one of them fails
    // further on, the rest would too.
    bool storedIntact = false;
    try {
      const uint8_t* stored = decoded.data() + copy * a;
      if (kvdbR21SeededCrc64(stored, size_t(storedSize), seed) != storedCrc)
        kvThrowError(eDwgCRCError);
      storedIntact = true;
      systemPage_.assign(size_t(size), 0);
      if (storedSize == size) {
        std::copy(stored, stored + storedSize, systemPage_.begin());
      } else {
        codec_.decompress(stored, size_t(storedSize), systemPage_.data(), systemPage_.size());
      }
      if (kvdbR21SeededCrc64(systemPage_.data(), systemPage_.size(), seed) != crc)
        kvThrowError(eDwgCRCError);
      return systemPage_;
    } catch (const KvError&) {
      if (storedIntact || copy + 1 >= copies) throw;
      copyFailed_ = true;
    }
  }
}

const std::vector<uint8_t>& KvDwgR21FileController::encodeSystemPage(
    KvStreamBuf& map, uint64_t pageSize, uint64_t seed, KvDwgR21SystemPageInfo& info) {
  const uint64_t size = map.size();
  if (size > kMaxSystemPageData) kvThrowError(eOutOfRange);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  map.toStart();
  if (size > 0) map.readBytes(data.data(), uint32_t(size));
  info.size = size;
  info.crc = kvdbR21SeededCrc64(data.data(), data.size(), seed);
  std::vector<uint8_t> packed;
  codec_.compress(data.data(), data.size(), packed);
  if (packed.empty() || packed.size() >= data.size()) packed = data;
  info.storedSize = packed.size();
  info.storedCrc = kvdbR21SeededCrc64(packed.data(), packed.size(), seed);
  return codeSystemPage(packed, pageSize, info.repeat);
}

const std::vector<uint8_t>& KvDwgR21FileController::codeSystemPage(
    const std::vector<uint8_t>& stored, uint64_t pageSize, uint64_t& repeat) {
  const uint64_t a = roundUp8(stored.size());
  const uint64_t room = (pageSize / kCodeWordSize) * strong_.dataBytes();
  repeat = a == 0 ? 0 : room / a;
  // A page too small for even one copy would lose the map.
  if (repeat == 0) kvThrowError(eInvalidInput);
  std::vector<uint8_t> copies(size_t(a * repeat), 0);
  for (uint64_t c = 0; c < repeat; ++c)
    std::copy(stored.begin(), stored.end(), copies.begin() + std::ptrdiff_t(c * a));
  scratch_.assign(size_t(pageSize), 0);
  const uint8_t* pad = random_.padBuffer();
  kvdbR21EncodeInterleaved(scratch_.data(), copies.data(), copies.size(), strong_, pad);
  const uint64_t coded = kvdbR21CodeWordCount(copies.size(), strong_) * kCodeWordSize;
  for (uint64_t at = coded; at < pageSize;) {
    const uint64_t piece = std::min<uint64_t>(pageSize - at, kPadBufferSize);
    std::memcpy(scratch_.data() + at, pad, size_t(piece));
    at += piece;
  }
  return scratch_;
}

uint64_t KvDwgR21FileController::writePageData(const std::vector<uint8_t>& page) {
  if (!file_) kvThrowError(eInvalidInput);
  const uint64_t position = file_->size();
  if (position < kFirstPageOffset) kvThrowError(eInvalidInput);
  file_->moveTo(0, KvStreamBuf::kEnd);
  uint64_t written = 0;
  while (written < page.size()) {
    const uint32_t n = uint32_t(std::min<uint64_t>(page.size() - written, 0x40000000));
    file_->writeBytes(page.data() + written, n);
    written += n;
  }
  const uint64_t missing = (kPageAlignment - written % kPageAlignment) % kPageAlignment;
  if (missing > 0) file_->writeBytes(random_.padBuffer(), uint32_t(missing));
  // Entry 0 is never a page; ids count from 1.
  if (pageTable_.empty()) pageTable_.emplace_back();
  PageEntry entry;
  entry.id = int64_t(pageTable_.size());
  entry.offset = position - kFirstPageOffset;
  entry.size = written + missing;
  pageTable_.push_back(entry);
  fileLength_ = file_->size();
  return uint64_t(entry.id);
}

void KvDwgR21FileController::beginWriting(KvStreamBuf* file) {
  if (!file) kvThrowError(eInvalidInput);
  const uint64_t seeds = header_.randomSeeds;
  header_.reset();
  header_.randomSeeds = seeds;
  random_.seed(uint32_t(seeds), uint32_t(seeds >> 32));
  checkData_ = KvDwgR21HeaderCheckData();
  pageTable_.clear();
  sections_.clear();
  sectionIndex_.clear();
  // Pages go to the end of the file: nothing it held before may stay behind them.
  file->moveTo(0, KvStreamBuf::kBegin);
  if (file->size() != 0) file->truncateHere();
  setFileStream(file);
  // The plain bytes and the header block are written over these zeros last.
  const std::vector<uint8_t> zeros(kFirstPageOffset, 0);
  file->writeBytes(zeros.data(), uint32_t(zeros.size()));
  const std::vector<uint8_t> reserved(kReservedPageSize, 0);
  writePageData(reserved);
  writePageData(reserved);
}

void KvDwgR21FileController::writeSectionMap() {
  auto map = KvMemoryStreamImpl<>::createNew();
  for (const auto& section : sections_)
    if (section->size() != 0) section->writeSectionInfo(*map);
  const KvDwgR21FileSectionPtr closing = kvdbNewR21FileSection(this);
  closing->setPageSize(kLargePageSize);
  closing->writeSectionInfo(*map);
  KvDwgR21SystemPageInfo info;
  const uint64_t pageSize = KvDwgR21PageCoder(kStrongDataBytes).pageSize(map->size());
  const std::vector<uint8_t>& page =
      encodeSystemPage(*map, pageSize, header_.sectionMapSeed, info);
  header_.sectionMapStoredSize = info.storedSize;
  header_.sectionMapSize = info.size;
  header_.sectionMapStoredCrc = info.storedCrc;
  header_.sectionMapCrc = info.crc;
  header_.sectionMapRepeat = info.repeat;
  header_.sectionMapId = writePageData(page);
  header_.sectionMapSecondId = writePageData(page);
}

void KvDwgR21FileController::writePageMap() {
  // Entry 0 is no page; entries 1 and 2 are the pages beginWriting kept.
  if (!file_ || pageTable_.size() < 3) kvThrowError(eInvalidInput);
  const uint64_t b = pageTable_.size() - 1;
  const uint64_t pageSize =
      KvDwgR21PageCoder(kStrongDataBytes).pageSize((b + 5) * kPageMapEntrySize);
  size_t first = 1;
  size_t second = 2;
  if (pageSize <= kReservedPageSize) {
    pageTable_[first].id = int64_t(b + 3);
    pageTable_[second].id = int64_t(b + 4);
  } else {
    // The kept pages stay in the file, unused.
    pageTable_[1].id = -int64_t(b + 3);
    pageTable_[2].id = -int64_t(b + 4);
    const uint64_t at = file_->size() - kFirstPageOffset;
    pageTable_.push_back(PageEntry{int64_t(b + 5), at, pageSize});
    pageTable_.push_back(PageEntry{int64_t(b + 6), at + pageSize, pageSize});
    first = pageTable_.size() - 2;
    second = pageTable_.size() - 1;
  }
  header_.pageMapId = uint64_t(pageTable_[first].id);
  header_.pageMapOffset = pageTable_[first].offset;
  header_.pageMapSecondId = uint64_t(pageTable_[second].id);
  header_.pageMapSecondOffset = pageTable_[second].offset;
  header_.highestPageId = uint64_t(pageTable_[second].id);
  header_.pageMapEntries = pageTable_.size() - 1;

  auto map = KvMemoryStreamImpl<>::createNew();
  for (size_t k = 1; k < pageTable_.size(); ++k) {
    write64(*map, pageTable_[k].size);
    write64(*map, uint64_t(pageTable_[k].id));
  }
  KvDwgR21SystemPageInfo info;
  const std::vector<uint8_t>& page = encodeSystemPage(*map, pageSize, header_.pageMapSeed, info);
  header_.pageMapStoredSize = info.storedSize;
  header_.pageMapSize = info.size;
  header_.pageMapStoredCrc = info.storedCrc;
  header_.pageMapCrc = info.crc;
  header_.pageMapRepeat = info.repeat;
  for (const size_t k : {first, second}) {
    file_->moveTo(int64_t(kFirstPageOffset + pageTable_[k].offset), KvStreamBuf::kBegin);
    file_->writeBytes(page.data(), uint32_t(page.size()));
  }
  fileLength_ = file_->size();
}

uint64_t KvDwgR21FileController::pageFileOffset(uint64_t id) const {
  if (id >= pageTable_.size()) kvrxThrowInvalidIndex();
  return pageTable_[id].offset + kFirstPageOffset;
}

uint64_t KvDwgR21FileController::pageFileSize(uint64_t id) const {
  if (id >= pageTable_.size()) kvrxThrowInvalidIndex();
  return pageTable_[id].size;
}

const std::vector<uint8_t>& KvDwgR21FileController::readMapCopies(
    const char* name, uint64_t offset, uint64_t secondOffset, uint64_t storedSize,
    uint64_t size, uint64_t storedCrc, uint64_t crc, uint64_t repeat, uint64_t seed) {
  if (!recoveryMode_)
    return readSystemPage(offset, storedSize, size, storedCrc, crc, repeat, seed);
  try {
    const std::vector<uint8_t>& map =
        readSystemPage(offset, storedSize, size, storedCrc, crc, repeat, seed);
    if (copyFailed_) systemPageDamaged(name);
    return map;
  } catch (const KvError&) {
    if (secondOffset == offset) throw;
  }
  const std::vector<uint8_t>& map =
      readSystemPage(secondOffset, storedSize, size, storedCrc, crc, repeat, seed);
  systemPageDamaged(name);
  return map;
}

void KvDwgR21FileController::readPageMap() {
  const KvDwgR21FileHeader& h = header_;
  const std::vector<uint8_t>& map =
      readMapCopies("Page map", h.pageMapOffset, h.pageMapSecondOffset, h.pageMapStoredSize,
                    h.pageMapSize, h.pageMapStoredCrc, h.pageMapCrc, h.pageMapRepeat,
                    h.pageMapSeed);
  const uint64_t entries = map.size() / kPageMapEntrySize;
  // Ids name pages of the file; more ids than the file has pages and map entries is damage.
  if (h.highestPageId > entries + fileLength_ / kPageAlignment) needsRecovery();
  pageTable_.assign(size_t(h.highestPageId + 1), PageEntry{});
  uint64_t running = 0;
  for (uint64_t k = 0; k < entries; ++k) {
    const int64_t size = int64_t(get64(map.data() + k * kPageMapEntrySize));
    const int64_t id = int64_t(get64(map.data() + k * kPageMapEntrySize + 8));
    if (size < 0 || uint64_t(size) > fileLength_ || id == INT64_MIN) needsRecovery();
    const uint64_t index = uint64_t(id < 0 ? -id : id);
    if (index > h.highestPageId) needsRecovery();
    pageTable_[size_t(index)] = PageEntry{id, running, uint64_t(size)};
    running += uint64_t(size);
  }
}

void KvDwgR21FileController::readSectionMap() {
  const KvDwgR21FileHeader& h = header_;
  const uint64_t offset = pageFileOffset(h.sectionMapId) - kFirstPageOffset;
  const uint64_t secondOffset = h.sectionMapSecondId < pageTable_.size()
                                    ? pageFileOffset(h.sectionMapSecondId) - kFirstPageOffset
                                    : offset;
  // A copy: the sections' own reads reuse the controller's scratch arrays.
  std::vector<uint8_t> map =
      readMapCopies("Section map", offset, secondOffset, h.sectionMapStoredSize,
                    h.sectionMapSize, h.sectionMapStoredCrc, h.sectionMapCrc,
                    h.sectionMapRepeat, h.sectionMapSeed);
  sections_.clear();
  sectionIndex_.clear();
  auto stream = KvFlatMemStream::createNew(map.data(), map.size(), 0);
  while (!stream->atEnd()) {
    auto section = kvdbNewR21FileSection(this);
    section->readSectionInfo(*stream);
    if (section->name().empty()) continue;
    const auto it = sectionIndex_.find(section->name());
    if (it != sectionIndex_.end()) {
      sections_[it->second] = section;
    } else {
      sectionIndex_[section->name()] = sections_.size();
      sections_.push_back(section);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Pages

size_t KvDwgR21FileController::decompressPage(const uint8_t* in, size_t length, uint8_t* out,
                                              size_t capacity) {
  return codec_.decompress(in, length, out, capacity);
}

void KvDwgR21FileController::compressPage(const uint8_t* in, size_t length,
                                          std::vector<uint8_t>& out) {
  codec_.compress(in, length, out);
}

void KvDwgR21FileController::decryptPageData(uint8_t* bytes, size_t length) {
  decryptPage(bytes, length);
}

void KvDwgR21FileController::encryptPageData(uint8_t* bytes, size_t length) {
  encryptPage(bytes, length);
}
