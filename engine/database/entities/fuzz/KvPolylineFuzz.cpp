// libFuzzer target for the lightweight polyline readers: arbitrary bytes, taken as the DXF
// groups or the DWG record of a polyline of a version chosen by the first byte, must end in a
// result or a KvError, never in a crash, a hang or a read past the data. The curve queries and
// the explode then run over whatever was read, side arrays of any length included.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbPolyline.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvpolylinefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1027, KvDb::kDwgAC1032};

void query(const KvDbPolyline& polyline) {
  double value = 0.0, end = 0.0;
  KvGePoint3d point;
  KvGeVector3d vector;
  polyline.areaOf(value);
  if (polyline.paramOfEnd(end) == eOk) {
    polyline.pointFromParam(end * 0.5, point);
    polyline.distFromParam(end, value);
    polyline.paramFromDist(value * 0.5, value);
    polyline.firstDerivAtParam(end * 0.25, vector);
    polyline.paramFromPoint(point, value);
  }
  KvArray<KvSmartPtr<KvDbEntity>> parts;
  polyline.explode(parts);
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  // Not made resident, so that a long run does not grow the drawing: a new object is open for
  // write without one.
  const KvDbPolylinePtr polyline = KvDbPolyline::createInstance();
  try {
    kvFuzzReadRecord(database, kVersions, data, size,
                     [&](KvDbDwgFiler& in) { polyline->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) { polyline->readDxfFields(filer); });
    query(*polyline);
    polyline->reverseDirection();
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 38\n 39\n 40\n 41\n 42\n 43\n 70\n 90\n 91\n100\n210\n220\n230\n"
         "AcDbEntity\nAcDbPolyline\n-1\n1e308\n2e16\nnan\ninf\n0.5\n-0.5\n1\n128\n"
         "2147483647\nEOF\n";
}

}  // namespace kvpolylinefuzz
