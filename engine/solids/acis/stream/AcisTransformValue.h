// The placement a transform value stands for, kept in the form the files hold: unit axes with
// the scale apart, and the rotate, reflect and shear words that follow from the axes.
#ifndef ACIS_TRANSFORM_VALUE_H
#define ACIS_TRANSFORM_VALUE_H

#include "AcisStreams.h"

namespace ACIS {

// The largest axis length becomes the scale and leaves the axes; reflect follows the sign of
// the axes' determinant.
void normalizeScale(TransformData& t);
// Rotation and shear as the axes show them; a degenerate matrix leaves both as they were.
void deriveRotateShear(TransformData& t);

}  // namespace ACIS

#endif  // ACIS_TRANSFORM_VALUE_H
