// libFuzzer target for the device state a layout helper reads back (restoreDeviceState and
// loadDeviceStateFromStream): bit 0 of the first byte picks the model or the paper helper, bit 1
// the plain restore or the load, and bit 2 puts the cache file's header section ("VGSS",
// version 200) in front of the rest, so that most inputs reach the sections. The helper wraps a
// vectorizing device with one view, so what follows the helper's section reaches the device's
// own sections. Either must end in true, false or a KvError, never in a crash, a hang or a read
// past the stream.
#include <cstdint>

#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsFiler.h"
#include "KvGsLayoutHelper.h"
#include "KvGsModule.h"
#include "KvMemoryStream.h"
#include "KvObjectReaderFuzz.h"

namespace kvlayouthelperstatefuzz {

using kvfuzz::startOnce;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = startOnce();
  // The helpers read their state through the graphics-system module's filer.
  static const bool gsModuleLoaded = [] {
    kvgsAcquireGsModule();
    return true;
  }();
  (void)gsModuleLoaded;
  static const KvSmartPtr<KvGiContextForDbDatabase> context = [database] {
    KvSmartPtr<KvGiContextForDbDatabase> c(KvRxObjectImpl<KvGiContextForDbDatabase>::createObject());
    c->setOptionFlags(KvGiContextForDbDatabase::kChangeTrackingDisabled, true);
    c->attachDatabase(database, false);
    return c;
  }();
  const KvSmartPtr<KvGsBaseVectorizeDevice> device =
      KvRxObjectImpl<KvGsBaseVectorizeDevice>::createObject();
  device->assignUserContext(context.get());
  device->appendView(device->makeView(nullptr).get());
  const uint8_t mode = data[0];
  try {
    KvSmartPtr<KvGsLayoutHelper> helper;
    if (mode & 1)
      helper = KvSmartPtr<KvGsLayoutHelper>(
          kvgsCreatePaperLayoutHelper(device.get(), database->paperSpaceBlockId()).get());
    else
      helper = KvSmartPtr<KvGsLayoutHelper>(
          kvgsCreateModelLayoutHelper(device.get(), database->modelSpaceBlockId()).get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(512);
    if (mode & 4) {
      const uint8_t head[20] = {0, 0, 0, 0, 12, 0, 0, 0, 'V', 'G', 'S', 'S',
                                0xC8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
      stream->writeBytes(head, 20);
    }
    if (size > 1) stream->writeBytes(data + 1, uint32_t(size - 1));
    stream->toStart();
    if (mode & 2)
      helper->loadDeviceStateFromStream(stream.get());
    else if (const KvSmartPtr<KvGsFiler> filer =
                 kvgsCreateGsFilerForDevice(stream.get(), false, database))
      helper->restoreDeviceState(filer.get());
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "VGSS\x01\x02\x04\x08\x0c\x10\x14\xc8\xff";
}

}  // namespace kvlayouthelperstatefuzz
