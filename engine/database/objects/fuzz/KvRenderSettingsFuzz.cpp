// libFuzzer target for the DWG and DXF readers of render settings: the first byte chooses the
// class (common, mental ray or RapidRT settings), the format, the release (AC1027 of maintenance
// 57 or AC1032) and whether the rest is read as it is or laid over a valid record that this
// program wrote. Either must end in a result or a KvError, never in a crash or a hang.
#include <cstdint>
#include <vector>

#include "KvDbRenderSettings.h"
#include "KvError.h"
#include "KvSceneFuzzSeeds.h"

namespace kvrendersettingsfuzz {

KvRxClass* classOf(uint8_t choice) {
  switch (choice % 3) {
    case 0: return KvDbRenderSettings::staticClass();
    case 1: return KvDbMentalRayRenderSettings::staticClass();
    default: return KvDbRapidRTRenderSettings::staticClass();
  }
}

KvDbObjectId templateOf(KvDbDatabase* database, uint8_t choice) {
  static KvDbObjectId made[3];
  KvDbObjectId& id = made[choice % 3];
  if (id.isNull()) {
    const KvSmartPtr<KvDbRenderSettings> settings =
        KvDbRenderSettings::cast(classOf(choice)->newInstance().get());
    KvDbRenderSettingsValues v;
    v.name = KvString(u"Draft");
    v.rapidRTExtraFlag = true;
    settings->setCommonValues(v);
    id = database->addObject(settings.get());
    settings->downgradeToRead();
  }
  return id;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = kvfuzz::startOnce();
  const uint8_t choice = data[0] & 3;
  const bool dxf = (data[0] & 4) != 0;
  const bool overSeed = (data[0] & 8) != 0;
  const KvDb::DwgVersion version = (data[0] & 16) ? KvDb::kDwgAC1027 : KvDb::kDwgAC1032;
  const KvSmartPtr<KvDbObject> object = KvDbObject::cast(classOf(choice)->newInstance().get());
  try {
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (overSeed) {
      const KvDbObjectPtr seed = templateOf(database, choice).openOrThrow();
      bytes = kvfuzz::overlay(dxf ? kvfuzz::dxfSeed(database, seed.get(), version)
                                  : kvfuzz::dwgSeed(database, seed.get(), version),
                              data + 1, size - 1);
    }
    if (dxf)
      kvfuzz::readDxf(database, object.get(), bytes.data(), bytes.size(), version);
    else
      kvfuzz::readDwg(database, object.get(), version, bytes.data(), bytes.size());
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n 40\n 70\n 90\n100\n290\nAcDbRenderSettings\nAcDbMentalRayRenderSettings\n"
         "AcDbRapidRTRenderSettings\n3\n2\n-1\n\x00\xff";
}

}  // namespace kvrendersettingsfuzz
