// libFuzzer target for the DWG and DXF readers of lights and light lists. The first byte chooses
// the class, the format and whether the rest is read as it is or laid over a valid record that
// this program wrote (a light with photometric values, a list of two entries). Either must end in
// a result or a KvError, never in a crash, a hang or an allocation sized by a count alone.
#include <cstdint>
#include <vector>

#include "KvDbLight.h"
#include "KvError.h"
#include "KvSceneFuzzSeeds.h"

namespace kvlightfuzz {

struct Templates {
  KvDbObjectId light;
  KvDbObjectId list;
};

const Templates& templates(KvDbDatabase* database) {
  static const Templates made = [database] {
    Templates t;
    const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
    KvDbLightValues v;
    v.name = KvString(u"Key");
    v.hasPhotometricData = true;
    v.webFileName = KvString(u"a.ies");
    light->setValues(v);
    t.light = database->addObject(light.get());
    light->downgradeToRead();
    const KvSmartPtr<KvDbLightList> list = KvDbLightList::createInstance();
    list->setEntries({{KvDbHandle(0x20), KvString(u"Key")}, {KvDbHandle(0x21), KvString(u"F")}});
    t.list = database->addObject(list.get());
    list->downgradeToRead();
    return t;
  }();
  return made;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = kvfuzz::startOnce();
  const bool list = (data[0] & 1) != 0;
  const bool dxf = (data[0] & 2) != 0;
  const bool overSeed = (data[0] & 4) != 0;
  const KvDb::DwgVersion version = (data[0] & 8) ? KvDb::kDwgAC1032 : KvDb::kDwgAC1015;
  // Not made resident, so that a long run does not grow the database.
  KvSmartPtr<KvDbObject> object;
  if (list)
    object = KvDbLightList::createInstance();
  else
    object = KvDbLight::createInstance();
  try {
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (overSeed) {
      const Templates& t = templates(database);
      const KvDbObjectPtr seed = (list ? t.list : t.light).openOrThrow();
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
  return "  0\n  1\n  5\n 10\n 40\n 41\n 42\n 50\n 63\n 70\n 90\n 91\n100\n280\n290\n295\n300\n"
         "421\nAcDbLight\nAcDbLightList\nAcDbEntity\n2000000000\n-1\n\x00\xff";
}

}  // namespace kvlightfuzz
