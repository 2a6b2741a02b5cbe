// The section curves that net, loft and skin surfaces share: a curve with its sections, each
// section a curve with the support data and values that tie it to its neighbours. Their values
// are kept and written back unchanged; nothing is evaluated from them here.
#ifndef ACIS_NET_SKIN_CURVES_H
#define ACIS_NET_SKIN_CURVES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "AcisBspline.h"
#include "AcisNamedDefinition.h"
#include "AcisStreams.h"

namespace ACIS {

class File;

// The kinds of a section's values: six doubles, or m and n with 2·m·(n+2) doubles.
constexpr int32_t kSectionSixValues = 211;
constexpr int32_t kSectionGrid = 212;
// Newer than 21500's readers can take; written as a grid below it.
constexpr int32_t kSectionGridNew = 213;

class NetSkinSection {
 public:
  // Counts from the file are checked against the bytes that remain (code 2).
  void readFields(File* document, AUXStreamIn& in);
  void writeFields(AUXStreamOut& out);
  // Whether its curve or support surface cannot be written at the version.
  bool collectMatching(int32_t version) const {
    return curve.collectMatching(version) || supportSurface.collectMatching(version);
  }

  NamedDefinition curve{false};
  double sectionVector[3] = {0, 0, 0};
  int32_t sectionInteger = 1;
  NamedDefinition supportSurface{true};
  BS2_Curve supportCurve;
  bool sectionLogical = false;
  int32_t kind = kSectionSixValues;
  int32_t m = 0, n = 0;
  std::vector<double> values;
  double d[6] = {0, 0, 0, 0, 0, 0};
  int32_t sectionFlag = 0;
};

class NetSkinBaseCurve {
 public:
  virtual ~NetSkinBaseCurve() = default;
  virtual void readFields(File* document, AUXStreamIn& in);
  virtual void writeFields(AUXStreamOut& out);
  // Whether a section, the curve or the surface cannot be written at the version.
  bool collectMatching(int32_t version) const {
    for (const auto& section : sections)
      if (section && section->collectMatching(version)) return true;
    return curve.collectMatching(version) || surface.collectMatching(version);
  }

  std::vector<std::unique_ptr<NetSkinSection>> sections;
  NamedDefinition curve{false};
  int32_t curveInteger = -1;
  std::vector<BS3_Curve> bsplineCurves;
  // Held by the v curves of a net only.
  NamedDefinition surface{true};
};

class NetSplineCurveU : public NetSkinBaseCurve {
 public:
  void readFields(File* document, AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  double parameter = 0.0;
};

class NetSplineCurveV : public NetSplineCurveU {
 public:
  void readFields(File* document, AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
};

// How many doubles a grid section of m by n holds, 2·m·(n+2), checked against the bytes that
// remain (code 2 for a negative, overflowing or impossible count).
size_t sectionValueCount(AUXStreamIn& in, int32_t m, int32_t n);

}  // namespace ACIS

#endif  // ACIS_NET_SKIN_CURVES_H
