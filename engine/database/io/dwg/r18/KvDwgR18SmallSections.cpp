#include "KvDwgR18SmallSections.h"

#include <algorithm>
#include <cstring>

#include "KvArray.h"
#include "KvDwgFileFormat.h"
#include "KvDwgR18Bytes.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"

using namespace KvDwgR18Bytes;
namespace fmt = KvDwgFileFormat;

namespace {

constexpr int32_t kFirstWideVersion = 27;
constexpr int32_t kFirstVersionWithoutDefaultDependency = 32;
constexpr int32_t kLastVersionWith32BitFreeSpace = 27;
constexpr int32_t kFirstVersionWithWideMaintenance = 32;

// Preview image codes, in the order the images are written.
constexpr uint8_t kPreviewCodes[4] = {fmt::kPreviewHeaderData, fmt::kPreviewBmp, fmt::kPreviewWmf,
                                      fmt::kPreviewPng};
using KvDwgFileFormat::kPreviewEntrySize;

constexpr int32_t kVbaPrologue[4] = {0, 0, 0x1C00, 0x19};
constexpr uint32_t kCheckValueSize = 16;
constexpr uint32_t kRecordWord = 0xABCDABCD;
constexpr int32_t kSecurityPrologue = 12;
constexpr uint8_t kFreeSpaceMarker = 4;
constexpr uint8_t kAuxPrologue[3] = {0xFF, 0x77, 0x01};
constexpr int16_t kAuxConstants[6] = {5, 0x893, 5, 0x893, 0, 1};

[[noreturn]] void damaged() { kvThrowError(eDwgObjectImproperlyRead); }

uint64_t remaining(KvStreamBuf& s) {
  const uint64_t size = s.size();
  const uint64_t at = s.position();
  return at >= size ? 0 : size - at;
}

void need(KvStreamBuf& s, uint64_t n) {
  if (remaining(s) < n) damaged();
}

int32_t readInt32(KvStreamBuf& s) {
  need(s, 4);
  return int32_t(read32(s));
}

int16_t readInt16(KvStreamBuf& s) {
  need(s, 2);
  return int16_t(read16(s));
}

std::vector<uint8_t> readBytes(KvStreamBuf& s, uint64_t n) {
  need(s, n);
  std::vector<uint8_t> b(static_cast<size_t>(n));
  if (n > 0) s.readBytes(b.data(), uint32_t(n));
  return b;
}

void writeBytes(KvStreamBuf& s, const std::vector<uint8_t>& b) {
  if (!b.empty()) s.writeBytes(b.data(), uint32_t(b.size()));
}

void writeDate(KvStreamBuf& s, const KvDwgJulianDate& d) {
  write32(s, uint32_t(d.day));
  write32(s, uint32_t(d.milliseconds));
}

// UTF-16 units, lowest byte first; the text ends at the first zero unit.
KvString wideText(const uint8_t* bytes, uint64_t units) {
  std::u16string text;
  text.reserve(size_t(units));
  for (uint64_t k = 0; k < units; ++k)
    text.push_back(char16_t(bytes[2 * k] | bytes[2 * k + 1] << 8));
  return KvString(std::u16string_view(text.c_str()));
}

KvDwgJulianDate readDate(KvStreamBuf& s) {
  KvDwgJulianDate d;
  d.day = readInt32(s);
  d.milliseconds = readInt32(s);
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts

bool KvDwgSectionTexts::wide() const { return version_ >= kFirstWideVersion; }

void KvDwgSectionTexts::writeText16(KvStreamBuf& s, const KvString& text) const {
  if (wide()) {
    const uint32_t n = uint32_t(text.charCount());
    if (n + 1 > 0xFFFF) kvThrowError(eInvalidInput);
    write16(s, uint16_t(n + 1));
    for (uint32_t k = 0; k < n; ++k)
      write16(s, uint16_t(text.charAt(int32_t(k))));
    write16(s, 0);
    return;
  }
  KvArray<char> narrow;
  kvrxWideToMultiByte(codePage_, text.wideText(), text.charCount(), narrow);
  // The conversion appends a terminating zero, which is the stored terminator.
  const uint32_t n = uint32_t(narrow.length() > 0 ? narrow.length() - 1 : 0);
  if (n + 1 > 0xFFFF) kvThrowError(eInvalidInput);
  write16(s, uint16_t(n + 1));
  if (n > 0) s.writeBytes(narrow.data(), n);
  s.writeByte(0);
}

void KvDwgSectionTexts::writeText32(KvStreamBuf& s, const KvString& text) const {
  if (wide()) {
    const uint32_t n = uint32_t(text.charCount());
    write32(s, 2 * n);
    for (uint32_t k = 0; k < n; ++k)
      write16(s, uint16_t(text.charAt(int32_t(k))));
    return;
  }
  KvArray<char> narrow;
  kvrxWideToMultiByte(codePage_, text.wideText(), text.charCount(), narrow);
  const uint32_t n = uint32_t(narrow.length() > 0 ? narrow.length() - 1 : 0);
  write32(s, n);
  if (n > 0) s.writeBytes(narrow.data(), n);
}

KvString KvDwgSectionTexts::readText16(KvStreamBuf& s) const {
  if (wide()) {
    // The unit count includes the terminator and is unsigned.
    need(s, 2);
    const uint32_t count = read16(s);
    if (count == 0) return KvString();
    const std::vector<uint8_t> b = readBytes(s, 2 * uint64_t(count));
    return wideText(b.data(), count - 1);
  }
  const int16_t count = readInt16(s);
  if (count < 0) damaged();
  if (count == 0) return KvString();
  const std::vector<uint8_t> b = readBytes(s, uint64_t(count));
  KvArray<KvChar> units;
  kvrxMultiByteToWide(codePage_, reinterpret_cast<const char*>(b.data()), count - 1, units);
  return KvString(units.data());
}

KvString KvDwgSectionTexts::readText32(KvStreamBuf& s) const {
  if (wide()) {
    // A byte count, unsigned. An odd last byte is no part of the text, but it is part of the
    // record: leaving it would shift every value read after the text.
    need(s, 4);
    const uint64_t count = read32(s);
    const std::vector<uint8_t> b = readBytes(s, count);
    const uint64_t units = count / 2;
    if (units == 0) return KvString();
    return wideText(b.data(), units);
  }
  const int32_t count = readInt32(s);
  if (count < 0) damaged();
  const std::vector<uint8_t> b = readBytes(s, uint64_t(count));
  if (count == 0) return KvString();
  KvArray<KvChar> units;
  kvrxMultiByteToWide(codePage_, reinterpret_cast<const char*>(b.data()), count, units);
  return KvString(units.data());
}

// ---------------------------------------------------------------------------------------------
// Records

void KvDwgSummaryInfoRecord::write(KvStreamBuf& s, const KvDwgSectionTexts& t) const {
  for (const KvString* text : {&title, &subject, &author, &keywords, &comments, &lastSavedBy,
                               &revisionNumber, &hyperlinkBase})
    t.writeText16(s, *text);
  write32(s, 0);
  write32(s, 0);
  writeDate(s, created);
  writeDate(s, updated);
  if (customProperties.size() > 0x7FFF) kvThrowError(eInvalidInput);
  write16(s, uint16_t(customProperties.size()));
  for (const auto& [name, value] : customProperties) {
    t.writeText16(s, name);
    t.writeText16(s, value);
  }
  write32(s, 0);
  write32(s, 0);
}

void KvDwgSummaryInfoRecord::read(KvStreamBuf& s, const KvDwgSectionTexts& t) {
  for (KvString* text : {&title, &subject, &author, &keywords, &comments, &lastSavedBy,
                         &revisionNumber, &hyperlinkBase})
    *text = t.readText16(s);
  readInt32(s);
  readInt32(s);
  created = readDate(s);
  updated = readDate(s);
  const int16_t count = readInt16(s);
  if (count < 0) damaged();
  customProperties.clear();
  for (int16_t k = 0; k < count; ++k) {
    KvString name = t.readText16(s);
    KvString value = t.readText16(s);
    customProperties.emplace_back(std::move(name), std::move(value));
  }
}

void KvDwgPreviewRecord::write(KvStreamBuf& s, uint32_t baseAddress) const {
  const std::vector<uint8_t>* images[4] = {&headerData, &bmp, &wmf, &png};
  uint8_t present = 0;
  uint64_t imageBytes = 0;
  for (const auto* image : images) {
    if (image->empty()) continue;
    ++present;
    imageBytes += image->size();
  }
  const uint64_t overall = 1 + uint64_t(kPreviewEntrySize) * present + imageBytes;
  if (overall > 0x7FFFFFFF) kvThrowError(eInvalidInput);
  const uint64_t start = s.position();
  s.writeBytes(fmt::kSentinels[fmt::kPreviewBegin], fmt::kSentinelSize);
  write32(s, uint32_t(overall));
  s.writeByte(present);
  // Images follow the entries: sentinel, size, count and the entries come first.
  uint64_t imageAt = start + 16 + 4 + 1 + uint64_t(kPreviewEntrySize) * present;
  for (int k = 0; k < 4; ++k) {
    if (images[k]->empty()) continue;
    s.writeByte(kPreviewCodes[k]);
    write32(s, uint32_t(baseAddress + imageAt));
    write32(s, uint32_t(images[k]->size()));
    imageAt += images[k]->size();
  }
  for (const auto* image : images)
    writeBytes(s, *image);
  s.writeBytes(fmt::kSentinels[fmt::kPreviewEnd], fmt::kSentinelSize);
}

void KvDwgPreviewRecord::read(KvStreamBuf& s, uint32_t baseAddress) {
  const uint64_t start = s.position();
  const std::vector<uint8_t> begin = readBytes(s, fmt::kSentinelSize);
  if (std::memcmp(begin.data(), fmt::kSentinels[fmt::kPreviewBegin], fmt::kSentinelSize) != 0)
    damaged();
  const int32_t overall = readInt32(s);
  if (overall < 1 || uint64_t(overall) + 16 > remaining(s)) damaged();
  const uint64_t end = s.position() + uint64_t(overall);
  need(s, 1);
  const uint8_t count = s.readByte();
  if (uint64_t(count) * kPreviewEntrySize > uint64_t(overall) - 1) damaged();
  struct Entry {
    uint8_t code;
    uint32_t address;
    uint32_t size;
  };
  std::vector<Entry> entries;
  for (uint8_t k = 0; k < count; ++k) {
    Entry e;
    e.code = s.readByte();
    e.address = uint32_t(readInt32(s));
    e.size = uint32_t(readInt32(s));
    entries.push_back(e);
  }
  headerData.clear();
  bmp.clear();
  wmf.clear();
  png.clear();
  for (const Entry& e : entries) {
    // Every image lies inside the record, behind the entries.
    const uint64_t offset = uint64_t(e.address) - baseAddress;
    if (e.address < baseAddress || offset < s.position() - start || offset > end - start ||
        e.size > end - start - offset)
      damaged();
    s.moveTo(int64_t(start + offset), KvStreamBuf::kBegin);
    std::vector<uint8_t> bytes = readBytes(s, e.size);
    switch (e.code) {
      case fmt::kPreviewHeaderData:
        headerData = std::move(bytes);
        break;
      case fmt::kPreviewBmp:
        bmp = std::move(bytes);
        break;
      case fmt::kPreviewWmf:
        wmf = std::move(bytes);
        break;
      case fmt::kPreviewPng:
        png = std::move(bytes);
        break;
      default:
        break;
    }
  }
  s.moveTo(int64_t(end), KvStreamBuf::kBegin);
  const std::vector<uint8_t> closing = readBytes(s, fmt::kSentinelSize);
  if (std::memcmp(closing.data(), fmt::kSentinels[fmt::kPreviewEnd], fmt::kSentinelSize) != 0)
    damaged();
}

namespace {

// Pages of the small sections are sized in multiples of this.
constexpr uint64_t kPageSizeUnit = 32;
// The preview section's page when there is no image to size it by.
constexpr uint32_t kEmptyPreviewPageSize = 0x400;
// A preview page holds the images and this much more, rounded to the unit.
constexpr uint64_t kPreviewPageSlack = 64;
// The preview record around its images: two sentinels, the size and the count (each image
// adds its entry).
constexpr uint64_t kPreviewFraming = 16 + 4 + 1 + 16;
// The summary information's page holds the record and this much more, rounded to the unit.
constexpr uint64_t kSummaryPageSlack = 32;
// The VBA project's page holds its bytes and this much more, rounded to the unit.
constexpr uint64_t kVbaPageSlack = 128;

uint64_t roundUpToUnit(uint64_t n) { return (n + kPageSizeUnit - 1) & ~(kPageSizeUnit - 1); }

}  // namespace

uint32_t kvdbSummaryInfoPageSize(uint64_t recordLength) {
  const uint64_t size = roundUpToUnit(recordLength) + kSummaryPageSlack;
  if (size > 0x7FFFFFFF) kvThrowError(eInvalidInput);
  return uint32_t(size);
}

uint32_t kvdbPreviewPageSize(const KvDwgPreviewRecord& record) {
  uint64_t images = 0;
  uint64_t framing = kPreviewFraming;
  for (const std::vector<uint8_t>* image :
       {&record.headerData, &record.bmp, &record.wmf, &record.png}) {
    if (image->empty()) continue;
    images += image->size();
    framing += kPreviewEntrySize;
  }
  if (images == 0) return kEmptyPreviewPageSize;
  // With all four images the framing outgrows the usual slack; the record must still fit.
  const uint64_t size = roundUpToUnit(images + std::max(kPreviewPageSlack, framing));
  if (size > 0x7FFFFFFF) kvThrowError(eInvalidInput);
  return uint32_t(size);
}

uint32_t kvdbVbaProjectPageSize(uint64_t projectLength) {
  const uint64_t size = roundUpToUnit(projectLength + kVbaPageSlack);
  if (size > 0x7FFFFFFF) kvThrowError(eInvalidInput);
  return uint32_t(size);
}

void kvdbWriteVbaProjectSection(KvStreamBuf& s, const std::vector<uint8_t>& project) {
  for (int32_t v : kVbaPrologue)
    write32(s, uint32_t(v));
  writeBytes(s, project);
  write32(s, 0);
}

KvArray<uint8_t> kvdbReadVbaProjectBytes(KvStreamBuf& s, uint32_t count) {
  readBytes(s, sizeof kVbaPrologue);
  if (remaining(s) < count) damaged();
  KvArray<uint8_t> data;
  // The count comes from an object's record: the array grows only as bytes arrive.
  constexpr uint32_t kChunk = 64 * 1024;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kChunk, count - done);
    data.resize(int32_t(done + n));
    s.readBytes(data.writableData() + done, n);
    done += n;
  }
  return data;
}

void KvDwgAppInfoRecord::write(KvStreamBuf& s, const KvDwgSectionTexts& t) const {
  if (t.version() < kFirstWideVersion) {
    t.writeText16(s, name);
    write32(s, uint32_t(classVersion));
    t.writeText16(s, u"4001");
    t.writeText16(s, productInformation);
    t.writeText16(s, versionText);
    return;
  }
  const uint8_t zero[kCheckValueSize] = {};
  write32(s, uint32_t(classVersion));
  t.writeText16(s, name);
  write32(s, uint32_t(versionWord));
  s.writeBytes(zero, kCheckValueSize);
  t.writeText16(s, versionText);
  s.writeBytes(zero, kCheckValueSize);
  t.writeText16(s, comment);
  s.writeBytes(zero, kCheckValueSize);
  t.writeText16(s, productInformation);
}

void KvDwgAppInfoRecord::read(KvStreamBuf& s, const KvDwgSectionTexts& t) {
  if (t.version() < kFirstWideVersion) {
    name = t.readText16(s);
    classVersion = readInt32(s);
    t.readText16(s);
    productInformation = t.readText16(s);
    versionText = t.readText16(s);
    return;
  }
  classVersion = readInt32(s);
  name = t.readText16(s);
  versionWord = readInt32(s);
  readBytes(s, kCheckValueSize);
  versionText = t.readText16(s);
  readBytes(s, kCheckValueSize);
  comment = t.readText16(s);
  readBytes(s, kCheckValueSize);
  productInformation = t.readText16(s);
}

void KvDwgFileDepListRecord::write(KvStreamBuf& s, const KvDwgSectionTexts& t) const {
  if (features.empty() || entries.empty()) {
    if (t.version() >= kFirstVersionWithoutDefaultDependency) {
      write32(s, 0);
      write32(s, 0);
      return;
    }
    KvDwgFileDepListRecord fallback;
    fallback.features = {KvString(u"Acad:Text")};
    KvDwgFileDependency text;
    text.fullFileName = u"txt.shx";
    text.timeStamp = -1;
    text.referenceCount = 1;
    fallback.entries = {text};
    fallback.write(s, t);
    return;
  }
  write32(s, uint32_t(features.size()));
  for (const KvString& f : features)
    t.writeText32(s, f);
  write32(s, uint32_t(entries.size()));
  for (const KvDwgFileDependency& e : entries) {
    t.writeText32(s, e.fullFileName);
    t.writeText32(s, e.foundPath);
    t.writeText32(s, e.fingerprintGuid);
    t.writeText32(s, e.versionGuid);
    write32(s, uint32_t(e.featureIndex));
    write32(s, uint32_t(e.timeStamp));
    write32(s, uint32_t(e.fileSize));
    write16(s, e.affectsGraphics ? 1 : 0);
    write32(s, uint32_t(e.referenceCount));
  }
}

void KvDwgFileDepListRecord::read(KvStreamBuf& s, const KvDwgSectionTexts& t) {
  features.clear();
  entries.clear();
  const int32_t featureCount = readInt32(s);
  // Each feature takes at least its 4-byte length, each entry at least 34 bytes.
  if (featureCount < 0 || uint64_t(featureCount) * 4 > remaining(s)) damaged();
  for (int32_t k = 0; k < featureCount; ++k)
    features.push_back(t.readText32(s));
  const int32_t entryCount = readInt32(s);
  if (entryCount < 0 || uint64_t(entryCount) * 34 > remaining(s)) damaged();
  for (int32_t k = 0; k < entryCount; ++k) {
    KvDwgFileDependency e;
    e.fullFileName = t.readText32(s);
    e.foundPath = t.readText32(s);
    e.fingerprintGuid = t.readText32(s);
    e.versionGuid = t.readText32(s);
    e.featureIndex = readInt32(s);
    e.timeStamp = readInt32(s);
    e.fileSize = readInt32(s);
    e.affectsGraphics = readInt16(s) != 0;
    e.referenceCount = readInt32(s);
    entries.push_back(std::move(e));
  }
}

void kvdbWriteRevHistorySection(KvStreamBuf& s, int32_t version) {
  if (version < kFirstWideVersion) {
    writeZeros(s, 12);
    return;
  }
  for (uint32_t v : {0u, 0u, 1u, 0u})
    write32(s, v);
}

void KvDwgSecurityRecord::write(KvStreamBuf& s) const {
  write32(s, uint32_t(kSecurityPrologue));
  write32(s, 0);
  write32(s, kRecordWord);
  write32(s, uint32_t(providerType));
  write32(s, uint32_t(2 * providerName.charCount()));
  for (int32_t k = 0; k < providerName.charCount(); ++k)
    write16(s, uint16_t(providerName.charAt(k)));
  write32(s, uint32_t(algorithm));
  write32(s, uint32_t(keyLength));
  write32(s, uint32_t(encryptedTest.size()));
  writeBytes(s, encryptedTest);
}

void KvDwgSecurityRecord::read(KvStreamBuf& s) {
  readInt32(s);
  readInt32(s);
  readInt32(s);
  providerType = readInt32(s);
  const int32_t nameBytes = readInt32(s);
  if (nameBytes < 0 || nameBytes % 2 != 0) damaged();
  const std::vector<uint8_t> b = readBytes(s, uint64_t(nameBytes));
  std::u16string units;
  for (int32_t k = 0; k < nameBytes / 2; ++k)
    units.push_back(char16_t(b[2 * k] | b[2 * k + 1] << 8));
  providerName = KvString(std::u16string_view(units.c_str()));
  algorithm = readInt32(s);
  keyLength = readInt32(s);
  const int32_t testLength = readInt32(s);
  if (testLength < 0) damaged();
  encryptedTest = readBytes(s, uint64_t(testLength));
}

void KvDwgSignatureRecord::write(KvStreamBuf& s) const {
  write32(s, uint32_t(4 * sections.size() + 12));
  write32(s, uint32_t(signature.size()));
  write32(s, kRecordWord);
  for (int32_t n : sections)
    write32(s, uint32_t(n));
  writeBytes(s, signature);
}

void KvDwgSignatureRecord::read(KvStreamBuf& s) {
  const int32_t prologue = readInt32(s);
  const int32_t length = readInt32(s);
  readInt32(s);
  if (prologue < 12 || (prologue - 12) % 4 != 0 || length < 0 ||
      uint64_t(prologue - 12) > remaining(s))
    damaged();
  sections.clear();
  for (int32_t k = 0; k < (prologue - 12) / 4; ++k)
    sections.push_back(readInt32(s));
  signature = readBytes(s, uint64_t(length));
}

void KvDwgObjFreeSpaceRecord::write(KvStreamBuf& s, int32_t version) const {
  if (version <= kLastVersionWith32BitFreeSpace) {
    write32(s, uint32_t(abandonedBytes));
    write32(s, uint32_t(objectCount));
    writeDate(s, updated);
    write32(s, uint32_t(objectsStart));
    s.writeByte(kFreeSpaceMarker);
    for (uint32_t v : KvDwgFileFormat::kFreeSpacePairs)
      write32(s, v);
    return;
  }
  write64(s, abandonedBytes);
  write64(s, uint64_t(objectCount));
  writeDate(s, updated);
  s.writeByte(kFreeSpaceMarker);
  for (uint32_t v : KvDwgFileFormat::kFreeSpacePairs)
    write64(s, v);
}

void KvDwgObjFreeSpaceRecord::read(KvStreamBuf& s, int32_t version) {
  if (version <= kLastVersionWith32BitFreeSpace) {
    abandonedBytes = uint32_t(readInt32(s));
    objectCount = readInt32(s);
    updated = readDate(s);
    objectsStart = readInt32(s);
    return;
  }
  need(s, 16);
  abandonedBytes = read64(s);
  objectCount = int64_t(read64(s));
  updated = readDate(s);
  objectsStart = 0;
}

void kvdbWriteTemplateSection(KvStreamBuf& s, int16_t measurement) {
  write16(s, 0);
  write16(s, uint16_t(measurement));
}

int16_t kvdbReadTemplateSection(KvStreamBuf& s) {
  const uint64_t length = remaining(s);
  if (length < 2) damaged();
  s.moveTo(int64_t(length - 2), KvStreamBuf::kCurrent);
  return readInt16(s);
}

void KvDwgAuxHeaderRecord::write(KvStreamBuf& s) const {
  const bool wideMaintenance = version >= kFirstVersionWithWideMaintenance;
  auto writeVersion = [&] {
    write16(s, uint16_t(version));
    if (wideMaintenance) {
      write32(s, uint32_t(maintenanceRelease));
    } else {
      write16(s, uint16_t(maintenanceRelease));
    }
  };
  const int32_t n = saves;
  const int32_t q = n > 0x7FFF ? n - 0x7FFF : 0;
  s.writeBytes(kAuxPrologue, 3);
  writeVersion();
  write32(s, uint32_t(n));
  write32(s, 0xFFFFFFFF);
  write16(s, uint16_t(n - q));
  write16(s, uint16_t(q));
  write32(s, 0);
  writeVersion();
  writeVersion();
  for (int16_t v : kAuxConstants)
    write16(s, uint16_t(v));
  writeZeros(s, 20);
  writeDate(s, created);
  writeDate(s, updated);
  write32(s, handseed < 0x7FFFFFFF ? uint32_t(handseed) : 0xFFFFFFFF);
  write32(s, uint32_t(hostValue));
  write16(s, 0);
  // (n - q) - q, as the paged formats lay this field out; it equals the first part of the save
  // count (n - q) whenever the drawing has no more than 0x7FFF saves. Kept for every version, so
  // that files of one drawing do not differ here by their format.
  write16(s, uint16_t((n - q) - q));
  writeZeros(s, 12);
  write32(s, uint32_t(n));
  writeZeros(s, 16);
}

void KvDwgAuxHeaderRecord::read(KvStreamBuf& s) {
  // Other writers store other prologue bytes (FF 77 00, FF 88 00); they are not checked.
  readBytes(s, 3);
  version = readInt16(s);
  const bool wideMaintenance = version >= kFirstVersionWithWideMaintenance;
  auto readMaintenance = [&] {
    return wideMaintenance ? readInt32(s) : int32_t(uint16_t(readInt16(s)));
  };
  maintenanceRelease = readMaintenance();
  saves = readInt32(s);
  readInt32(s);
  readInt16(s);
  readInt16(s);
  readInt32(s);
  for (int k = 0; k < 2; ++k) {
    readInt16(s);
    readMaintenance();
  }
  readBytes(s, 12 + 20);
  created = readDate(s);
  updated = readDate(s);
  const int32_t seed = readInt32(s);
  handseed = seed < 0 ? ~uint64_t(0) : uint64_t(seed);
  hostValue = readInt32(s);
}
