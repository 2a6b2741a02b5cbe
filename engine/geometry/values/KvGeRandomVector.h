#ifndef KV_GE_RANDOM_VECTOR_H
#define KV_GE_RANDOM_VECTOR_H

// Pseudo-random directions for ray casting. The source decides the sequence, so a source seeded
// the same way gives the same rays on every run.

#include "KvGeVector3d.h"

class KvRandomSource;

// Three coordinates uniform in [0, 1), drawn again until the vector's length lies in [0.1, 1],
// then scaled to the given length: every direction points into the positive octant.
KvGeVector3d kvgeRandomVector(KvRandomSource& source, double length);

#endif  // KV_GE_RANDOM_VECTOR_H
