// libFuzzer target for the surfaces that embed profiles: arbitrary bytes, taken as the DXF
// groups or the DWG record of an extruded, lofted, revolved or swept surface, or as the curve
// bytes of one profile kind, must end in a result or a KvError, never in a crash, a hang or an
// allocation the record cannot back. What was read is moved and written again.
#include <cstdint>

#include "KvDbExtrudedSurface.h"
#include "KvDbLoftedSurface.h"
#include "KvDbRevolvedSurface.h"
#include "KvDbSurfaceProfile.h"
#include "KvDbSweptSurface.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvprofilesurfacefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1024, KvDb::kDwgAC1032};
constexpr int32_t kCurveCodes[] = {17, 18, 19, 27, 35, 36, 77, 501};

// Every profile a surface holds is written again as curve bytes or skipped when it has none.
void writeBack(const KvDbEntity* profile) {
  if (!profile) return;
  KvArray<uint8_t> bytes;
  kvdbWriteProfileBytes(*profile, kvdbProfileTypeCode(profile), bytes, KvDb::kDwgAC1032);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const int which = data[0] % 5;
  try {
    if (which == 4) {
      // The curve decoder alone, over the rest of the bytes.
      const int32_t code = kCurveCodes[data[1] % 8];
      KvArray<uint8_t> bytes;
      for (size_t i = 2; i < size; ++i) bytes.pushBack(data[i]);
      const KvDbEntityPtr profile = kvdbCreateProfileEntity(code);
      kvdbReadProfileBytes(*profile, code, bytes, kVersions[data[1] / 8 % 3]);
      writeBack(profile.get());
      return 0;
    }
    // Not made resident, so that a long run does not grow the database.
    KvSmartPtr<KvDbSurface> surface;
    if (which == 0) surface = KvSmartPtr<KvDbSurface>(KvDbExtrudedSurface::createInstance().get());
    if (which == 1) surface = KvSmartPtr<KvDbSurface>(KvDbLoftedSurface::createInstance().get());
    if (which == 2) surface = KvSmartPtr<KvDbSurface>(KvDbRevolvedSurface::createInstance().get());
    if (which == 3) surface = KvSmartPtr<KvDbSurface>(KvDbSweptSurface::createInstance().get());
    kvFuzzReadRecord(
        database, kVersions, data + 1, size - 1,
        [&](KvDbDwgFiler& in) { surface->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { surface->readDxf(filer); });
    KvGeMatrix3d move;
    move.makeTranslation(KvGeVector3d(1, 2, 3));
    surface->transformByMatrix(move);
    if (const auto e = KvDbExtrudedSurface::query(surface.get())) writeBack(e->fetchProfile().get());
    if (const auto r = KvDbRevolvedSurface::query(surface.get())) writeBack(r->fetchProfile().get());
    if (const auto s = KvDbSweptSurface::query(surface.get())) {
      writeBack(s->fetchProfile().get());
      writeBack(s->fetchPath().get());
    }
    if (const auto l = KvDbLoftedSurface::query(surface.get())) {
      const KvArray<KvDbEntityPtr> sections = l->fetchCrossSections();
      for (int32_t i = 0; i < sections.length(); ++i) writeBack(sections[i].get());
      writeBack(l->fetchPath().get());
    }
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvprofilesurfacefuzz
