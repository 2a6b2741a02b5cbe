#include "KvDwgR18PageHeaders.h"

#include <cstring>

#include "KvDbDatabaseFileState.h"
#include "KvDbDwgVersion.h"
#include "KvDwgFileFormat.h"
#include "KvDwgR18Bytes.h"
#include "KvDwgR18Checksums.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

using namespace KvDwgR18;
using namespace KvDwgR18Bytes;
namespace fmt = KvDwgFileFormat;

namespace {

// The 2007 container shares this plain part with the 2004 one.
bool isContainerVersion(int32_t v) { return v >= KvDb::kDwgAC1018Early; }

}  // namespace

void KvDwgR18PlainHeader::read(KvStreamBuf& file) {
  uint8_t b[kPlainHeaderSize];
  file.moveTo(0, KvStreamBuf::kBegin);
  file.readBytes(b, kPlainHeaderSize);
  std::memcpy(versionString, b, fmt::kVersionTextLength);
  versionString[fmt::kVersionTextLength] = 0;
  // "AC402b" is an early name of the 2004 format.
  versionNumber = kvdbDwgVersionFromString(versionString);
  if (!isContainerVersion(versionNumber) || versionNumber == KvDb::kDwgUnknown)
    kvThrowError(eInvalidFileVersion);
  maintenanceRelease = b[fmt::kMaintenanceOffset];
  previewAddress = get32(b + fmt::kImageSeekerOffset);
  appVersion = b[kPlainAppVersionOffset];
  appMaintenance = b[kPlainAppMaintenanceOffset];
  codePage = uint16_t(b[fmt::kCodePageOffset] | b[fmt::kCodePageOffset + 1] << 8);
  securityFlags = get32(b + kPlainSecurityFlagsOffset);
  summaryInfoAddress = get32(b + kPlainSummaryInfoOffset);
  vbaProjectAddress = get32(b + kPlainVbaProjectOffset);
  appInfoAddress = get32(b + kPlainAppInfoOffset);
  if (versionNumber > kLastVersionWithShortHeader) {
    maintenanceRelease = int32_t(get32(b + kPlainExtendedMaintenanceOffset));
    appMaintenance = int32_t(get32(b + kPlainExtendedMaintenanceOffset + 4));
  }
}

void KvDwgR18PlainHeader::giveTo(KvDbDatabase* database) const {
  kvdbSetFileVersion(database, KvDb::DwgVersion(versionNumber));
  kvdbSetFileMaintenance(database, maintenanceRelease);
  kvdbSetFileCodePage(database, int32_t(codePage));
  kvdbSetFileApplication(database, {appVersion, appMaintenance});
}

void KvDwgR18PlainHeader::write(KvStreamBuf& file) const {
  uint8_t b[kPlainHeaderSize] = {};
  std::memcpy(b, versionString, fmt::kVersionTextLength);
  const int32_t version = kvdbDwgVersionFromString(versionString);
  b[fmt::kMaintenanceOffset] = uint8_t(maintenanceRelease);
  b[kPlainByte0COffset] = kPlainByte0C;
  put32(b + fmt::kImageSeekerOffset, previewAddress);
  b[kPlainAppVersionOffset] = uint8_t(appVersion);
  b[kPlainAppMaintenanceOffset] = uint8_t(appMaintenance);
  b[fmt::kCodePageOffset] = uint8_t(codePage);
  b[fmt::kCodePageOffset + 1] = uint8_t(codePage >> 8);
  put32(b + kPlainSecurityFlagsOffset, (securityFlags & 3) ? securityFlags : 0);
  put32(b + kPlainSummaryInfoOffset, summaryInfoAddress);
  put32(b + kPlainVbaProjectOffset, vbaProjectAddress);
  put32(b + kPlainConstant28Offset, kPlainConstant28);
  put32(b + kPlainAppInfoOffset, appInfoAddress);
  if (version > kLastVersionWithShortHeader && version != KvDb::kDwgUnknown) {
    put32(b + kPlainExtendedMaintenanceOffset, uint32_t(maintenanceRelease));
    put32(b + kPlainExtendedMaintenanceOffset + 4, uint32_t(appMaintenance));
  }
  file.moveTo(0, KvStreamBuf::kBegin);
  file.writeBytes(b, kPlainHeaderSize);
}

void KvDwgR18SystemPageHeader::format(uint8_t bytes[KvDwgR18::kSystemPageHeaderSize]) const {
  put32(bytes, type);
  put32(bytes + 4, decompressedSize);
  put32(bytes + 8, compressedSize);
  put32(bytes + 12, compressionType);
  put32(bytes + 16, checksum);
}

void KvDwgR18SystemPageHeader::parse(const uint8_t bytes[KvDwgR18::kSystemPageHeaderSize]) {
  type = get32(bytes);
  decompressedSize = get32(bytes + 4);
  compressedSize = get32(bytes + 8);
  compressionType = get32(bytes + 12);
  checksum = get32(bytes + 16);
}

void KvDwgR18SystemPageHeader::read(KvStreamBuf& stream, uint32_t expectedType) {
  uint8_t b[KvDwgR18::kSystemPageHeaderSize];
  stream.readBytes(b, sizeof b);
  parse(b);
  if (type != expectedType) kvThrowError(eDwgNeedsRecovery);
}

void KvDwgR18SystemPageHeader::write(KvStreamBuf& stream) const {
  uint8_t b[KvDwgR18::kSystemPageHeaderSize];
  format(b);
  stream.writeBytes(b, sizeof b);
}

void KvDwgR18DataPageHeader::format(uint8_t bytes[KvDwgR18::kDataPageHeaderSize]) const {
  put32(bytes, type);
  put32(bytes + 4, uint32_t(sectionNumber));
  put32(bytes + 8, storedSize);
  put32(bytes + 12, pageSize);
  put64(bytes + 16, startOffset);
  put32(bytes + 24, headerChecksum);
  put32(bytes + 28, dataChecksum);
}

void KvDwgR18DataPageHeader::parse(const uint8_t bytes[KvDwgR18::kDataPageHeaderSize]) {
  type = get32(bytes);
  sectionNumber = int32_t(get32(bytes + 4));
  storedSize = get32(bytes + 8);
  pageSize = get32(bytes + 12);
  startOffset = get64(bytes + 16);
  headerChecksum = get32(bytes + 24);
  dataChecksum = get32(bytes + 28);
}

void KvDwgR18DataPageHeader::scramble(uint8_t bytes[KvDwgR18::kDataPageHeaderSize],
                                      uint64_t offset) {
  const uint32_t word = KvDwgR18::kDataPageScramble ^ uint32_t(offset);
  for (uint32_t i = 0; i < KvDwgR18::kDataPageHeaderSize; i += 4)
    put32(bytes + i, get32(bytes + i) ^ word);
}

void KvDwgR18DataPageHeader::readAt(KvStreamBuf& file, uint64_t offset) {
  uint8_t b[KvDwgR18::kDataPageHeaderSize];
  file.moveTo(int64_t(offset), KvStreamBuf::kBegin);
  file.readBytes(b, sizeof b);
  scramble(b, offset);
  parse(b);
}

void KvDwgR18DataPageHeader::writeAt(KvStreamBuf& file, uint64_t offset) const {
  uint8_t b[KvDwgR18::kDataPageHeaderSize];
  format(b);
  scramble(b, offset);
  file.moveTo(int64_t(offset), KvStreamBuf::kBegin);
  file.writeBytes(b, sizeof b);
}

uint32_t KvDwgR18DataPageHeader::computeHeaderChecksum(uint32_t storedDataChecksum) const {
  KvDwgR18DataPageHeader copy = *this;
  copy.headerChecksum = 0;
  uint8_t b[KvDwgR18::kDataPageHeaderSize];
  copy.format(b);
  return kvdbR18PageChecksum(storedDataChecksum, b, sizeof b);
}
