// libFuzzer target for the protection of paged drawings. The first byte chooses the surface:
// the "AcDb:Security" record (read with a password, a host that has none to offer), the
// "AcDb:Signature" record, or an encrypted, compressed section of a 2004 container whose data is
// the input: written under a password's key it must read back as the input, and read back after
// one byte of its file is changed it must give data or raise KvError. Nothing may crash, hang or
// read outside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbSecurityParams.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvdwgsecurityfuzz {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    const bool ok = kvrxStartRuntime(&services);
    if (!ok || !kvrxLoadModuleByName(KvString(kvdbCoreModuleName))) abort();
    // A wrong password must not hold every input for two seconds.
    KvDwgFileSecurity::setWrongPasswordDelay(std::chrono::milliseconds(0));
    return ok;
  }();
  (void)started;
}

KvSmartPtr<KvMemoryStreamImpl<>> streamOf(const uint8_t* data, size_t size) {
  KvSmartPtr<KvMemoryStreamImpl<>> s = KvMemoryStreamImpl<>::createNew();
  if (size) s->writeBytes(data, uint32_t(size));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

void readRecords(const uint8_t* data, size_t size, bool signature) {
  static KvTestHostAppServices host;
  const auto section = streamOf(data, size);
  KvDwgFileSecurity security;
  security.setRequestPassword(KvString(u"pw"));
  try {
    if (signature)
      security.readSignatureData(*section);
    else
      security.readSecurityData(*section, &host, KvString(u"fuzz.dwg"));
  } catch (const KvError&) {
  }
}

void protectedPages(const uint8_t* data, size_t size) {
  if (size == 0 || size > 3 * 0x7400) return;
  const size_t flip = data[0];
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbSecurityParams params;
  params.flags = 0x1;
  params.password = KvString(u"pw");
  database->setSecurityParams(params);

  KvDwgR18FileController writer;
  if (!writer.prepareSave(*database)) abort();
  auto file = KvMemoryStreamImpl<>::createNew();
  writer.setFileStream(file.get());
  KvDwgR18FileSectionPtr section = kvdbNewR18FileSection(&writer);
  section->setName("AcDb:AcDbObjects");
  section->setPageDataSize(0x7400);
  section->setCompression(2);
  section->setEncryption(1);
  section->setSectionNumber(0);
  writer.fileInfo()->sections.insert("AcDb:AcDbObjects", section);
  section->resetForWriting();
  section->writeBytes(data, uint32_t(size));
  section->truncateHere();

  // The same controller reads back what it wrote: the key is the one it wrote with.
  std::vector<uint8_t> back(size);
  section->moveTo(0, KvStreamBuf::kBegin);
  section->readBytes(back.data(), uint32_t(size));
  if (back != std::vector<uint8_t>(data, data + size)) abort();

  // One changed byte of the stored pages: read again from the file.
  const uint64_t length = file->size();
  if (length <= 0x100) return;
  const uint64_t at = 0x100 + (flip * 131) % (length - 0x100);
  uint8_t b = 0;
  file->moveTo(int64_t(at), KvStreamBuf::kBegin);
  file->readBytes(&b, 1);
  b ^= uint8_t(1 + (flip & 0x7F));
  file->moveTo(int64_t(at), KvStreamBuf::kBegin);
  file->writeBytes(&b, 1);
  KvDwgR18FileSectionPtr reread = kvdbNewR18FileSection(&writer);
  reread->setName("AcDb:AcDbObjects");
  reread->setPageDataSize(0x7400);
  reread->setCompression(2);
  reread->setEncryption(1);
  try {
    const auto map = KvMemoryStreamImpl<>::createNew();
    section->writeSectionInfo(*map);
    map->moveTo(0, KvStreamBuf::kBegin);
    reread->readSectionInfo(*map);
    reread->moveTo(0, KvStreamBuf::kBegin);
    reread->readBytes(back.data(), uint32_t(size));
  } catch (const KvError&) {
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0:
      readRecords(data + 1, size - 1, false);
      break;
    case 1:
      readRecords(data + 1, size - 1, true);
      break;
    default:
      protectedPages(data + 1, size - 1);
      break;
  }
  return 0;
}

}  // namespace kvdwgsecurityfuzz
