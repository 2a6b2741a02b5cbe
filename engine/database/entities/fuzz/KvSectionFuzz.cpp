// libFuzzer target for the section readers: arbitrary bytes, taken as the DXF groups or the DWG
// record of a SECTIONOBJECT entity, its SECTION_SETTINGS object or a SECTION_MANAGER, must end in
// a result or a KvError, never in a crash, a hang or an allocation the record cannot back.
#include <cstdint>

#include "KvDbSection.h"
#include "KvDbSectionManager.h"
#include "KvDbSectionSettings.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvsectionfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1021, KvDb::kDwgAC1027, KvDb::kDwgAC1032};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the database.
  const int which = (data[0] / 6) % 3;
  KvSmartPtr<KvDbObject> object;
  if (which == 0) object = KvDbSection::createInstance();
  if (which == 1) object = KvDbSectionSettings::createInstance();
  if (which == 2) object = KvDbSectionManager::createInstance();
  try {
    kvFuzzReadRecord(
        database, kVersions, data, size, [&](KvDbDwgFiler& in) { object->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { object->readDxf(filer); });
    // What was read is written again, as a conversion would.
    if (const KvSmartPtr<KvDbSection> section = KvDbSection::query(object.get())) {
      KvArray<KvGePoint3d> points;
      section->fetchVertices(points);
      section->fetchPlaneNormal();
      if (section->fetchState() != KvDbSection::kPlane) section->isSelfIntersecting();
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvsectionfuzz
