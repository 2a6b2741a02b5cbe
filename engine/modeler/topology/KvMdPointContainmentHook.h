#ifndef KV_MD_POINT_CONTAINMENT_HOOK_H
#define KV_MD_POINT_CONTAINMENT_HOOK_H

// Complexes and bodies classify points by ray casting through their faces, which the checking
// library above the topology does (KvMdInnerPointGenerator). The topology reaches it through one
// installed function; the checking library installs it (kvmdInstallPointContainment).

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvMdFace;

// 0 inside, 1 outside, 2 on a face, against the volume the faces bound.
using KvMdPointContainmentFunction = int32_t (*)(const KvArray<KvMdFace*>& faces,
                                                 const KvGePoint3d& point,
                                                 const KvGeTolerance& tol);

// Returns the previous function; null removes it. Safe to call from any thread.
KvMdPointContainmentFunction kvmdSetPointContainmentFunction(KvMdPointContainmentFunction function);
KvMdPointContainmentFunction kvmdPointContainmentFunction();
// Runs the installed function. KvError eNotImplementedYet "point containment is not installed"
// while none is: no answer is better than a guess from a second, weaker test.
int32_t kvmdClassifyPointAgainstFaces(const KvArray<KvMdFace*>& faces, const KvGePoint3d& point,
                                      const KvGeTolerance& tol);

#endif  // KV_MD_POINT_CONTAINMENT_HOOK_H
