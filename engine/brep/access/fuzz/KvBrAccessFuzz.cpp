// libFuzzer target for reading a body through the access handles and traversers: edits of a
// document made here (boxes with a coloured face), or arbitrary SAT text. Every walk, every
// geometry, colour and material query runs over whatever reads; never a crash or a hang. The
// document's own exception and the geometry library's errors are answers, not faults.
#include <cstdint>
#include <memory>
#include <string>

#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvBrTraverser.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvIBrEntity.h"
#include "KvString.h"

namespace kvbraccessfuzz {

// Walks one level; the bound keeps a damaged ring from turning a walk into a hang.
template <class Traverser, class Owner, class Start, class Visit>
void level(Traverser& t, const Owner& owner, Start start, int32_t bound, Visit visit) {
  if ((t.*start)(owner) != kBrOk) return;
  for (int32_t n = 0; !t.isDone() && n <= bound; t.advance(), ++n)
    visit(t);
}

void queryFace(const KvBrFace& face) {
  delete face.createSurface();
  KvGeNurbSurface nurbs;
  face.fillSurface(nurbs);
  KvGeEntityKind kind = kEntity3d;
  face.surfaceKind(kind);
  face.isSameSenseAsSurface();
  KvCmEntityColor color;
  face.readColor(color);
  uint64_t handle = 0;
  face.getMaterialHandleValue(handle);
  KvGeMatrix3d matrix;
  int32_t p = 0, t = 0, a = 0;
  face.readMaterialMapping(matrix, p, t, a);
}

void walkAll(const ACIS::File& document) {
  const int32_t bound = document.recordCount() + 1;
  KvBrBrep brep;
  brep.setImplementation(document.brepFile());
  KvGeMatrix3d placement;
  brep.getTransformation(placement);
  KvBrBrepFaceTraverser faces;
  level(faces, brep, &KvBrBrepFaceTraverser::startOnBrep, bound, [&](KvBrBrepFaceTraverser& f) {
    const KvBrFace face = f.currentFace();
    queryFace(face);
    KvBrFaceLoopTraverser loops;
    level(loops, face, &KvBrFaceLoopTraverser::startOnFace, bound, [&](KvBrFaceLoopTraverser& l) {
      const KvBrLoop loop = l.currentLoop();
      KvBrLoopEdgeTraverser coedges;
      level(coedges, loop, &KvBrLoopEdgeTraverser::startOnLoop, bound,
            [&](KvBrLoopEdgeTraverser& c) {
              delete c.currentParamCurve();
              KvGeNurbCurve2d uv;
              c.currentParamCurveAsNurb(uv);
              delete c.currentEdgeCurve();
              c.currentCoedgeSense();
              KvBrEdgeLoopTraverser around;
              if (around.startFromLoopEdge(c) == kBrOk)
                for (int32_t n = 0; !around.isDone() && n <= bound; around.advance(), ++n)
                  around.currentLoop();
            });
      KvBrLoopVertexTraverser vertices;
      level(vertices, loop, &KvBrLoopVertexTraverser::startOnLoop, bound,
            [&](KvBrLoopVertexTraverser& v) {
              v.currentVertex().position();
              KvGePoint2d at;
              auto* vertex = dynamic_cast<KvIBrVertex*>(v.currentVertex().implementation());
              if (vertex)
                vertex->getParamInLoop(at, dynamic_cast<KvIBrLoop*>(loop.implementation()));
            });
    });
  });
  KvBrBrepEdgeTraverser edges;
  level(edges, brep, &KvBrBrepEdgeTraverser::startOnBrep, bound, [&](KvBrBrepEdgeTraverser& e) {
    const KvBrEdge edge = e.currentEdge();
    edge.curveKind();
    delete edge.createCurve();
    KvGeNurbCurve3d nurbs;
    edge.fillNurbCurve(nurbs);
    KvCmEntityColor color;
    edge.readColor(color);
    KvBrVertex start;
    if (edge.getStartVertex(start)) start.position();
  });
  KvBrBrepComplexTraverser complexes;
  level(complexes, brep, &KvBrBrepComplexTraverser::startOnBrep, bound,
        [&](KvBrBrepComplexTraverser& c) {
          KvBrComplexShellTraverser shells;
          level(shells, c.currentComplex(), &KvBrComplexShellTraverser::startOnComplex, bound,
                [&](KvBrComplexShellTraverser& s) {
                  KvBrShellFaceTraverser shellFaces;
                  level(shellFaces, s.currentShell(), &KvBrShellFaceTraverser::startOnShell, bound,
                        [&](KvBrShellFaceTraverser&) {});
                });
        });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  if (size > 0 && data[0] % 2 == 0) {
    text = kvacisfixtures::boxesSat(1 + data[0] / 2 % 2, true);
    // Triples of (position high, position low, byte) edit the document.
    for (size_t i = 1; i + 2 < size; i += 3)
      text[(size_t(data[i]) << 8 | data[i + 1]) % text.size()] = char(data[i + 2]);
  } else if (size > 0) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  ACIS::File document;
  try {
    if (!document.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                                1, nullptr, false))
      return 0;
    walkAll(document);
  } catch (const ACIS::ABException&) {
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() { return "0123456789 .-$@#{}\r\nIFTbodyfacecoedgeref"; }

}  // namespace kvbraccessfuzz
