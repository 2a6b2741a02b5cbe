// libFuzzer target for the spline readers: arbitrary bytes, taken as the DXF groups or the DWG
// record of a spline of a version chosen by the first byte, must end in a result or a KvError,
// never in a crash, a hang or a read past the data. A spline that reads is then asked for its
// curve, which interpolates fit data and evaluates whatever definition the bytes gave.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbSpline.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvGePlane.h"

namespace kvsplinefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1027, KvDb::kDwgAC1032};

void askForTheCurve(const KvDbSpline& spline) {
  double start = 0.0, end = 0.0;
  if (spline.paramOfStart(start) != eOk || spline.paramOfEnd(end) != eOk) return;
  KvGePoint3d point;
  KvGeVector3d deriv;
  for (int i = 0; i <= 4; ++i) {
    const double t = start + (end - start) * i / 4.0;
    spline.pointFromParam(t, point);
    spline.secondDerivAtParam(t, deriv);
  }
  KvGePlane plane;
  int32_t planarity = 0;
  spline.planeOf(plane, planarity);
  spline.numFitPoints();
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the drawing: a new object is open for
  // write without one.
  const KvDbSplinePtr spline = KvDbSpline::createInstance();
  try {
    kvFuzzReadRecord(database, kVersions, data, size,
                     [&](KvDbDwgFiler& in) { spline->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) { spline->readDxf(filer); });
    askForTheCurve(*spline);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 31\n 12\n 22\n 32\n 13\n 23\n 33\n 40\n 41\n 42\n 43\n"
         " 44\n 70\n 71\n 72\n 73\n 74\n100\n210\n220\n230\nAcDbEntity\nAcDbSpline\nSPLINE\n"
         "1024\n1064\n1096\n1160\n8\n11\n3\n2\n0\n-1\n1e308\nnan\n0.5\n1e16\n32767\nEOF\n";
}

}  // namespace kvsplinefuzz
