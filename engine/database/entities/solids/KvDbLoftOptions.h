// The options of the loft that made a lofted surface or solid: draft angles and magnitudes at
// both ends, the lofting type along the plane normals and the shape switches. Plain values,
// copied whole.
#ifndef KV_DB_LOFT_OPTIONS_H
#define KV_DB_LOFT_OPTIONS_H

#include <cstdint>

struct KvDbLoftOptions {
  // Filed as a 16-bit value.
  int32_t normalKind = 0;
  double startDraftAngle = 1.5707963267948966;
  double endDraftAngle = 1.5707963267948966;
  double startDraftMagnitude = 0.0;
  double endDraftMagnitude = 0.0;
  bool arcLengthParam = false;
  bool noTwist = true;
  bool alignDirection = true;
  bool simplify = true;
  bool closed = false;
  bool ruled = false;
  bool virtualGuide = true;

  bool operator==(const KvDbLoftOptions& other) const = default;
};

#endif  // KV_DB_LOFT_OPTIONS_H
