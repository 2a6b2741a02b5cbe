#ifndef KV_MD_LOOP_STEPS_H
#define KV_MD_LOOP_STEPS_H

// The body processor's repairs of loops and orientation: the outer loop first and one outer
// loop per face, faces and loops turned so the material lies on their left in the parameter
// plane, point-like loops removed or restored at poles, and the whole body turned inside out.
// Each walks the arrays of the body's storage and skips null slots and elements that no longer
// hang below the body; faces and loops handled before a failure stay changed.

#include "KvArray.h"
#include "KvResult.h"

class KvMdBodyProcessor;
class KvMdFace;

// The loops of the face by signed area in the parameter plane, each curve sampled at 17 points:
// clockwise ones into negative, counter-clockwise ones into positive, those within 1e-10 of no
// area into neither. With firstPositiveOnly the classification stops at the first positive loop.
void kvmdClassifyLoopsByArea(KvMdFace& face, KvArray<int32_t>& negative, KvArray<int32_t>& positive,
                             bool firstPositiveOnly);

// Puts each face's outer loop first and splits a face with several outer loops into one face per
// outer loop, each with the holes it immediately contains; loops that bound no area stay with
// the face that is split. Faces split or reordered are reported to the processor's callbacks,
// also when the step fails: 144 for a face whose loops all run clockwise. With outerOnly only
// faces with more than one loop are looked at.
KvResult kvmdFixLoops(KvMdBodyProcessor& processor, bool outerOnly);
// Turns over a face whose first loop does not run counter-clockwise around an inner point of
// its own; 144 when no inner point is found.
KvResult kvmdRestoreFaceOrientations(KvMdBodyProcessor& processor);
// Reverses each loop whose running around its inner point disagrees with its place (the first
// loop outer, the others holes), and moves each of its coedges to the other slot of its copair;
// 144 when no inner point is found, after the loops reversed so far had their copairs fixed.
KvResult kvmdRestoreLoopOrientations(KvMdBodyProcessor& processor);
// Deletes each loop of one coedge on a point-like edge that no other coedge uses, with the edge,
// the coedge and the vertex left without edges.
KvResult kvmdRemoveVertexLoops(KvMdBodyProcessor& processor);
// Reverses every shell of every complex.
KvResult kvmdReverseBody(KvMdBodyProcessor& processor);
// Adds the point-like loop a seamless cone, elliptic cone or self-touching torus face lacks at
// the one pole that lies inside it.
KvResult kvmdRestoreVertexLoops(KvMdBodyProcessor& processor);

#endif  // KV_MD_LOOP_STEPS_H
