// libFuzzer target for the readers of the polyline family: arbitrary bytes, taken as the DXF
// records (ASCII, Release 12 or later) of a POLYLINE with what follows it, or as the DWG record of
// a polyline, vertex or face record chosen by the first bytes, must end in a result or a KvError,
// never in a crash, a hang or a read past the data. A polyline read from DXF then puts its
// vertices into the vertex cache, fills a lightweight polyline from it, explodes (rebuilding every
// vertex) and lets the cache go.
#include <cstdint>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbDatabase.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolyline.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvvertexpolylinefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1004, KvDb::kDwgAC1009, KvDb::kDwgAC1014,
                                          KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032};

KvSmartPtr<KvDbEntity> newEntity(uint8_t selector) {
  switch (selector % 9) {
    case 0:
      return KvSmartPtr<KvDbEntity>(KvDb2dPolyline::createInstance().get());
    case 1:
      return KvSmartPtr<KvDbEntity>(KvDb3dPolyline::createInstance().get());
    case 2:
      return KvSmartPtr<KvDbEntity>(KvDbPolygonMesh::createInstance().get());
    case 3:
      return KvSmartPtr<KvDbEntity>(KvDbPolyFaceMesh::createInstance().get());
    case 4:
      return KvSmartPtr<KvDbEntity>(KvDb2dVertex::createInstance().get());
    case 5:
      return KvSmartPtr<KvDbEntity>(KvDb3dPolylineVertex::createInstance().get());
    case 6:
      return KvSmartPtr<KvDbEntity>(KvDbPolygonMeshVertex::createInstance().get());
    case 7:
      return KvSmartPtr<KvDbEntity>(KvDbPolyFaceMeshVertex::createInstance().get());
    default:
      return KvSmartPtr<KvDbEntity>(KvDbFaceRecord::createInstance().get());
  }
}

void cycleVertexCache(KvDbEntity* entity) {
  KvArray<KvSmartPtr<KvDbEntity>> pieces;
  if (const KvSmartPtr<KvDb2dPolyline> flat = KvDb2dPolyline::query(entity)) {
    KvDb2dPolylineImpl* impl = flat->polylineImpl();
    impl->buildVertexCache(flat.get());
    const KvSmartPtr<KvDbPolyline> drawn = KvDbPolyline::createInstance();
    flat->fillFromCache(drawn.get());
    flat->explode(pieces);
    impl->dropVertexCache(flat.get());
  } else if (const KvSmartPtr<KvDb3dPolyline> spatial = KvDb3dPolyline::query(entity)) {
    KvDb3dPolylineImpl* impl = spatial->polylineImpl();
    impl->buildVertexCache(spatial.get());
    spatial->explode(pieces);
    impl->dropVertexCache(spatial.get());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 6];
  const bool dwg = (data[0] / 6) % 2 == 1;
  try {
    if (dwg) {
      // Not made resident, so that a long run does not grow the drawing.
      const KvSmartPtr<KvDbEntity> entity = newEntity(data[1]);
      KvArray<uint8_t> bytes;
      for (size_t i = 2; i < size; ++i)
        bytes.pushBack(data[i]);
      kvFuzzReadDwg(kvFuzzDrawing(), version < KvDb::kDwgAC1012 ? KvDb::kDwgAC1012 : version, 0,
                    bytes, [&](KvDbDwgFiler& in) { entity->readDwgFields(in); });
    } else {
      // The vertex records the loader reads join a drawing of their own, dropped afterwards.
      const KvSmartPtr<KvDbDatabase> database =
          KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
      const KvSmartPtr<KvDbEntity> entity = newEntity(data[1]);
      database->addObject(entity.get());
      kvFuzzReadDxf(database.get(), version, data + 2, size - 2,
                    [&](KvDbDxfFiler& filer) { entity->readDxf(filer); });
      cycleVertexCache(entity.get());
    }
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 38\n 39\n 40\n 41\n 42\n 50\n 66\n 70\n 71\n 72\n 73\n 74\n 75\n"
         " 91\n100\n210\n220\n230\nAcDbEntity\nAcDbVertex\nAcDb2dPolyline\nAcDb3dPolyline\n"
         "AcDbPolygonMesh\nAcDbPolyFaceMesh\nAcDb2dVertex\nAcDb3dPolylineVertex\n"
         "AcDbPolygonMeshVertex\nAcDbPolyFaceMeshVertex\nAcDbFaceRecord\nVERTEX\nSEQEND\nseqend\n"
         "LINE\nENDSEC\n8\n16\n32\n64\n128\n192\n-1\n1e308\nnan\n0.0\n2.0\nEOF\n";
}

}  // namespace kvvertexpolylinefuzz
