// SAT text of the primitive solids that the ACIS modeller builds: each a complete document of
// version 700 whose dimension-dependent numbers are filled in, centred on the origin with z as
// the axis. The modeller reads the text as it reads any SAT data.
#ifndef KV_ACIS_PRIMITIVES_H
#define KV_ACIS_PRIMITIVES_H

#include <cstdint>
#include <string>

// Lengths along x, y and z.
std::string kvacisBoxText(double x, double y, double z);
// Height, base radius along x, base radius along y, top radius along x: a cone when the top
// radius is not above 1e-6.
std::string kvacisFrustumText(double height, double xRadius, double yRadius, double topXRadius);
std::string kvacisSphereText(double radius);
// Empty (nothing to build) for a negative minor radius, or a negative major radius not smaller
// than the minor one.
std::string kvacisTorusText(double majorRadius, double minorRadius);
// Length along x, width along y, height along z; the slope falls from (-x/2, z/2) to (x/2, -z/2).
std::string kvacisWedgeText(double x, double y, double z);

// Whether the pyramid's parameters are usable: height and base radius above 1e-6, 3 to 32 sides,
// a top radius not negative.
bool kvacisPyramidInRange(double height, int32_t sides, double radius, double topRadius);
// Height, number of sides, radius of the base polygon's circumscribed circle and of the top
// polygon's (0: an apex). Empty for parameters out of range.
std::string kvacisPyramidText(double height, int32_t sides, double radius, double topRadius);

#endif  // KV_ACIS_PRIMITIVES_H
