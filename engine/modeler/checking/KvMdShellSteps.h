#ifndef KV_MD_SHELL_STEPS_H
#define KV_MD_SHELL_STEPS_H

// The body processor's steps over whole shells and complexes, and the repair sequence run on
// bodies read from solid-model files: shells made connected with one outer shell per complex,
// inward-pointing shells of solids dropped, sheets whose faces close volumes turned into solids,
// and imported bodies cleaned up.

#include "KvResult.h"

class KvMdBodyProcessor;

// Regroups each shell's faces by connectivity and gives every outer shell a complex of its own,
// each with the void shells inside it. Every void shell is placed before anything moves: when
// one lies inside no outer shell, or no point inside it can be found, the complex stays as it
// was and the step answers 144. A complex without an outer shell ends the step with 0. Free
// edges and vertices of a regrouped shell stay in the complex, in a shell of their own.
KvResult kvmdFixShells(KvMdBodyProcessor& processor);
// In a solid body, takes every shell that points into the volume it bounds out of its complex;
// a complex of one shell is left alone. 144 when an orientation cannot be decided.
KvResult kvmdRemoveSolidInnerShells(KvMdBodyProcessor& processor);
// Turns a sheet whose faces enclose volumes into a solid of the closed cells: faces that hang on
// a free edge are removed, cells inside other cells dropped, each cell turned outwards, and
// every cell shell given its own complex; the pairs of edges several cells share are ordered
// around them. 144 when an orientation, an inner point or the next face around an edge cannot be
// found.
KvResult kvmdExtractSolidFromSheet(KvMdBodyProcessor& processor);
// Cuts the edges of sphere faces, and of faces on tori without a hole, at every surface pole that
// lies inside an edge. Returns 0.
KvResult kvmdSplitEdgesAtSurfacePoles(KvMdBodyProcessor& processor);
// The repair sequence of imported bodies: vertex loops removed, edges cut at poles, missing
// parameter curves restored, inaccurate vertices and edges refined, seamless flags set, outer
// loops put first; a body whose box diagonal is longer than 5000 gets ten times the equal-point
// tolerance. Any error of the sequence gives 144, the tolerance then kept.
KvResult kvmdFixImportedBody(KvMdBodyProcessor& processor);

#endif  // KV_MD_SHELL_STEPS_H
