// The faces of a body in the order the renderer draws and caches them (complex, shell, face),
// each with its selection marker, so that every pass that pairs faces with cache elements or
// markers numbers them the same way.
#ifndef WR_FACE_WALK_H
#define WR_FACE_WALK_H

#include <cstdint>

#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepRenderCache.h"

// Calls visit(face, marker) for every face until it answers false.
template <class Visit>
void wrForEachFace(const KvBrBrep& brep, Visit&& visit) {
  int32_t k = 0;
  KvBrBrepComplexTraverser complexes;
  for (complexes.startOnBrep(brep); !complexes.isDone(); complexes.advance()) {
    KvBrComplexShellTraverser shells;
    for (shells.startOnComplex(complexes.currentComplex()); !shells.isDone(); shells.advance()) {
      KvBrShellFaceTraverser faces;
      for (faces.startOnShell(shells.currentShell()); !faces.isDone(); faces.advance(), ++k) {
        const KvBrFace face = faces.currentFace();
        if (!visit(face, wrFaceMarker(face, k))) return;
      }
    }
  }
}

#endif  // WR_FACE_WALK_H
