// libFuzzer target for the subdivision mesh readers: arbitrary bytes, taken as the DXF groups or
// the DWG record of a mesh of a version chosen by the first byte, must end in a result or a
// KvError, never in a crash, a hang, a read past the data or an allocation the data does not
// pay for. The queries, a transformation and a copy then run over whatever was read, face lists
// and edges that break their counts or name no vertex included, and the mesh is drawn into its
// explodes.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbSubDMesh.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"

namespace kvsubdmeshfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};

void query(KvDbSubDMesh& mesh) {
  int32_t count = 0;
  bool closed = false;
  KvCmColor color;
  KvGeExtents3d box;
  mesh.faceCount(count);
  mesh.faceCornerCount(count);
  mesh.isClosed(closed);
  mesh.getSubentityColor(KvDbSubDMeshSubentity::kFace, 0, color);
  mesh.geometricExtents(box);
  mesh.transformBy(KvGeMatrix3d().makeScale3d(KvGeScale3d(2.0, 1.0, 0.5)));
  // Drawn shaded (the explode) and as wireframe (the explode to geometry), overrides and vertex
  // data of any shape included; deeper levels only multiply the work.
  if (mesh.fetchSubdivisionLevel() <= 2) {
    KvArray<KvDbObjectPtr> pieces;
    mesh.explodeEntity(pieces);
    pieces.clear();
    mesh.explodeGeometry(pieces);
  }
  const KvDbSubDMeshPtr copy = KvDbSubDMesh::createInstance();
  copy->assignFrom(&mesh);
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  // Not made resident, so that a long run does not grow the drawing: a new object is open for
  // write without one.
  const KvDbSubDMeshPtr mesh = KvDbSubDMesh::createInstance();
  try {
    kvFuzzReadRecord(
        database, kVersions, data, size, [&](KvDbDwgFiler& in) { mesh->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { mesh->readDxfFields(filer); });
    query(*mesh);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 63\n 71\n 72\n 90\n 91\n 92\n 93\n 94\n 95\n100\n140\n330\n421\n"
         "431\nAcDbEntity\nAcDbSubDMesh\n-1\n0\n1\n2\n3\n4\n7\n9\n1e308\nnan\n0.5\n"
         "2147483647\n-2147483648\nEOF\n";
}

}  // namespace kvsubdmeshfuzz
