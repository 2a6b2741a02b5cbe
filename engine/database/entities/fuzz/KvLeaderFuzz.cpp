// libFuzzer target for the leader, feature control frame and multiline readers: arbitrary bytes,
// taken as the DXF groups or the DWG record of one of them (chosen with the version by the first
// byte), must end in a result or a KvError, never in a crash, a hang, a read past the data or an
// allocation the data cannot back. A leader that reads is then walked along as a curve.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbFcf.h"
#include "KvDbLeader.h"
#include "KvDbMline.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvleaderfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1027, KvDb::kDwgAC1032};

void walkAlong(const KvDbLeader& leader) {
  double end = 0.0;
  if (leader.paramOfEnd(end) != eOk) return;
  KvGePoint3d point;
  KvGeVector3d deriv;
  double value = 0.0;
  for (int i = 0; i <= 4; ++i) {
    const double t = end * i / 4.0;
    leader.pointFromParam(t, point);
    leader.firstDerivAtParam(t, deriv);
    leader.distFromParam(t, value);
    leader.paramFromDist(value, value);
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 8];
  const bool dwg = (data[0] / 8) % 2 == 1;
  const int kind = (data[0] / 16) % 3;
  // Not made resident, so that a long run does not grow the drawing: a new object is open for
  // write without one.
  KvSmartPtr<KvDbEntity> entity;
  if (kind == 0) entity = KvDbLeader::createInstance();
  if (kind == 1) entity = KvDbFcf::createInstance();
  if (kind == 2) entity = KvDbMline::createInstance();
  try {
    if (dwg) {
      KvArray<uint8_t> bytes;
      for (size_t i = 1; i < size; ++i)
        bytes.pushBack(data[i]);
      kvFuzzReadDwg(database, version, 0, bytes,
                    [&](KvDbDwgFiler& in) { entity->readDwgFields(in); });
    } else {
      kvFuzzReadDxf(database, version, data + 1, size - 1,
                    [&](KvDbDxfFiler& filer) { entity->readDxf(filer); });
    }
    if (const KvDbLeaderPtr leader = KvDbLeader::cast(entity.get())) walkAlong(*leader);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 31\n 12\n 22\n 32\n 13\n 23\n 33\n 40\n 41\n 42\n"
         " 70\n 71\n 72\n 73\n 74\n 75\n 76\n 77\n100\n210\n211\n212\n213\n340\n  1\n  3\n"
         "AcDbEntity\nAcDbLeader\nAcDbFcf\nAcDbMline\nLEADER\nTOLERANCE\nMLINE\n%%v\n"
         "8\n3\n2\n0\n-1\n1e308\nnan\n0.5\n32767\n-32768\nEOF\n";
}

}  // namespace kvleaderfuzz
