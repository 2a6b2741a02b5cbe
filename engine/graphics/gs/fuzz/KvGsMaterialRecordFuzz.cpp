// libFuzzer target for a material node's record: arbitrary bytes, and edits of a record that
// the program writes (every texture kind, an image through the raster services), read as the
// material's traits. Reading must end, never read outside the stream, and refuse bad input only
// with eInvalidInput (or the stream's own eEndOfFile); the unedited record must read back and
// write the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KvError.h"
#include "KvGiClasses.h"
#include "KvGiMaterialItems.h"
#include "KvGiMaterialTexture.h"
#include "KvGiModule.h"
#include "KvGiRasterImage.h"
#include "KvGiVariant.h"
#include "KvGsFiler.h"
#include "KvGsMaterialNodeRecord.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRasterServicesModule.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvgsmaterialrecordfuzz {

using Bytes = std::vector<uint8_t>;

void startOnce() {
  static KvQuietSystemServices services;
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kKvGiModuleName, &kvgiModuleEntry},
      {kvgiRasterServicesModuleName, &kvgiRasterServicesEntry},
      {nullptr, nullptr}};
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    const bool ok = kvrxStartRuntime(&services);
    if (ok) kvgiAcquireModule();
    KvGsFiler::registerClass();
    return ok;
  }();
  (void)started;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

Bytes bytesOf(KvStreamBuf& stream) {
  Bytes bytes(static_cast<size_t>(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

Bytes written(const KvGiMaterialTraitsData& data) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(512);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
  kvgsSaveMaterialTraitsData(*filer, data);
  return bytesOf(*stream);
}

Bytes seedRecord() {
  KvGiMaterialTraitsData data;
  data.diffuseMap.setSourceFileName(KvString(u"grain.png"));
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  wood->setParameter2(2.5);
  data.specularMap.setTexture(wood.get());
  const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
  data.reflectionMap.setTexture(marble.get());
  const KvSmartPtr<KvGiGenericTexture> generic = KvGiGenericTexture::createInstance();
  const KvSmartPtr<KvGiVariant> table = KvGiVariant::createInstance();
  table->assignTableValue(KvString(u"scale"), *KvGiVariant::createFromDouble(0.5));
  table->assignTableValue(KvString(u"name"), *KvGiVariant::createFromString(KvString(u"x")));
  generic->setDefinition(*table);
  data.opacityMap.setTexture(generic.get());
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(24);
  image->setSize(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      image->setPixelColor(x, y, uint32_t(0x203040 * (x + 1) + 0x11 * y));
  const KvSmartPtr<KvGiRasterImageTexture> raster = KvGiRasterImageTexture::createInstance();
  raster->setRasterImage(image.get());
  data.bumpMap.setTexture(raster.get());
  return written(data);
}

// True when the bytes read as a whole record; a refusal must be one of the two errors.
bool readRecord(const Bytes& bytes, Bytes* rewritten) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(512);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), false, nullptr);
  if (!filer) return false;
  KvGiMaterialTraitsData data;
  try {
    kvgsLoadMaterialTraitsData(*filer, data);
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidInput && e.resultCode() != eEndOfFile) fail("unexpected error");
    return false;
  }
  if (stream->position() > bytes.size()) fail("read past the stream");
  if (rewritten) *rewritten = written(data);
  return true;
}

}  // namespace kvgsmaterialrecordfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgsmaterialrecordfuzz;
  startOnce();
  static const Bytes seed = seedRecord();
  static const bool seedReads = [] {
    Bytes again;
    return readRecord(seed, &again) && again == seed;
  }();
  if (!seedReads) fail("the written record does not read back to the same bytes");
  readRecord(Bytes(data, data + size), nullptr);
  Bytes edited = seed;
  for (size_t i = 0; i + 1 < size && i < 64; i += 2)
    edited[data[i] % edited.size()] = data[i + 1];
  if (size % 3 == 1) edited.resize(edited.size() - (data[0] % edited.size()));
  readRecord(edited, nullptr);
  return 0;
}
