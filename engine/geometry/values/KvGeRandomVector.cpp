#include "KvGeRandomVector.h"

#include "KvRandomGen.h"

KvGeVector3d kvgeRandomVector(KvRandomSource& source, double length) {
  // Accepting a draw takes fewer than two tries on average (the shell holds about half of the
  // unit cube), and the generator's period keeps it from repeating a rejected draw forever.
  for (;;) {
    const double x = source.uniformReal(0.0, 1.0);
    const double y = source.uniformReal(0.0, 1.0);
    const double z = source.uniformReal(0.0, 1.0);
    const KvGeVector3d v(x, y, z);
    const double norm = v.length();
    if (norm >= 0.1 && norm <= 1.0) return v * (length / norm);
  }
}
