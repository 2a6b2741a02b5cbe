// libFuzzer target for the proxy form in DXF files: the groups our writer makes for a proxy
// entity of each version, damaged by the input's edits, are read back as a loader reads them.
// The read must end with the data taken or a result code, never read outside the text, never
// take more bits than the chunks that came, and never size anything from a count alone.
//
// Input: byte 0 picks the version (bits 0-2; bit 2 also cuts the text at the last edit); then
// groups of four bytes, each a 16-bit position scaled to the text, a
// value and an operation (set, xor, insert, delete).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvIOFuzzRuntime.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyStuff.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvproxydxfdatafuzz {

using KvDb::DwgVersion;

constexpr DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                    KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                    DwgVersion(31),   KvDb::kDwgAC1032};

struct Drawing {
  Drawing() {
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    original = KvProxyClass::createInstance();
    KvRxClassDescription d;
    d.name = KvString(u"KvFuzzDxfProxied");
    d.dxfClassName = KvString(u"KVFUZZDXFPROXIED");
    original->describe(d);
    database->addDrawingClass(original.get(), false);
    for (int i = 0; i < 2; ++i)
      targets.push_back(database->addObject(KvDbDictionary::createInstance().get()));
  }
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filerOver(KvStreamBuf* stream, DwgVersion version,
                                              KvSmartPtr<KvDbDxfLoader>& loader) const {
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream);
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->attachStream(stream);
    filer->setController(loader.get());
    return filer;
  }
  // The proxy form of a 2018 record's bits with its texts apart, references and graphics.
  std::string seed(DwgVersion version) const {
    KvProxyStuff data(true);
    data.setOriginalClass(original.get());
    data.setFormatVersion(KvDb::kDwgAC1032, 55);
    for (const uint8_t b : {0xDE, 0xAD, 0xBE, 0xEF, 0x40})
      data.data().bytes.append(b);
    data.data().bitCount = 35;
    for (const uint8_t b : {0x12, 0x34})
      data.stringData().bytes.append(b);
    data.stringData().bitCount = 16;
    data.references() = {{targets[0], kProxySoftPointer}, {targets[1], kProxyHardOwner}};
    KvArray<uint8_t> graphics;
    for (const uint8_t b : {16, 0, 0, 0, 1, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0})
      graphics.append(b);
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    KvSmartPtr<KvDbDxfLoader> loader;
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = filerOver(out.get(), version, loader);
    data.writeDxfData(*filer, &graphics);
    filer->writeString(0, KvString(u"EOF"));
    std::string text(size_t(out->size()), '\0');
    out->moveTo(0, KvStreamBuf::kBegin);
    out->readBytes(text.data(), uint32_t(text.size()));
    return text;
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvProxyClass> original;
  std::vector<KvDbObjectId> targets;
};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kvFuzzStartIOModule();
  static const Drawing drawing;
  const DwgVersion version = kVersions[data[0] & 7];
  static std::string seeds[8];
  std::string& seed = seeds[data[0] & 7];
  if (seed.empty()) seed = drawing.seed(version);
  const std::string text = kvApplyFuzzEdits(seed, data, size);
  const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
  if (!text.empty()) in->writeBytes(text.data(), uint32_t(text.size()));
  in->moveTo(0, KvStreamBuf::kBegin);
  KvSmartPtr<KvDbDxfLoader> loader;
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = drawing.filerOver(in.get(), version, loader);
  KvProxyStuff proxy(true);
  KvArray<uint8_t> graphics;
  try {
    if (!filer->atSubclassMarker(KvString(u"AcDbProxyEntity")) &&
        !filer->atSubclassMarker(KvString(u"AcDbZombieEntity")))
      return 0;
    if (proxy.readDxfData(*filer, &graphics) != eOk) return 0;
  } catch (const KvError&) {
    // Damaged groups are refused; that is the expected outcome for many inputs.
    return 0;
  }
  // No bit beyond the bytes that came.
  if ((proxy.data().bitCount + 7) / 8 != uint64_t(proxy.data().bytes.length()) ||
      (proxy.stringData().bitCount + 7) / 8 != uint64_t(proxy.stringData().bytes.length()))
    std::abort();
  if (uint64_t(proxy.data().bytes.length()) > text.size() ||
      uint64_t(graphics.length()) > text.size())
    std::abort();
  return 0;
}

}  // namespace kvproxydxfdatafuzz
