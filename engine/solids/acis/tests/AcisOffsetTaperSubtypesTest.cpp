#include "AcisOffsetTaperSubtypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AcisBspline.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSubtypeCores.h"
#include "AcisTestFiles.h"
#include "KvArray.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"

namespace acisoffsettapertest {

using ACIS::ABException;
using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

std::string offsetTokens(const std::string& text) {
  const size_t start = text.find("body");
  std::istringstream in(text.substr(start == std::string::npos ? 0 : start));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string offsetDocument(int32_t version, const std::string& subtype) {
  std::string header = std::to_string(version) + " 0 1 0 \r\n" +
                       (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
                       "1 1e-07 1e-10 \r\n";
  if (version >= 20800) header += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  return header + "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nspline-surface $-1 -1 $-1 forward { " +
         subtype + " } I I I I #\r\n" +
         (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

// The outer subtype's tokens in a written document, from its name to its closing brace.
std::string offsetSubtype(const std::string& text) {
  const std::string tokens = offsetTokens(text);
  const size_t open = tokens.find("{ ");
  const size_t close = tokens.rfind(" }");
  if (open == std::string::npos || close == std::string::npos) return "(no subtype) " + tokens;
  return tokens.substr(open + 2, close - open - 2);
}

ACIS::SUBTYPE_OBJECT* offsetSubtypeObject(const File& file) {
  for (int32_t i = file.recordCount(); i-- > 0;) {
    const auto* record = dynamic_cast<const ACIS::TableRecord*>(file.recordAt(i));
    if (!record) continue;
    for (size_t f = 0; f < record->schema().fields.size(); ++f) {
      const ACIS::FieldValue& v = record->field(f);
      if (v.extra && v.extra->subtype) return v.extra->subtype;
    }
  }
  return nullptr;
}

// The patch z = x y / 2 over [0, 1] x [0, 2], as an exact spline surface.
const std::string kOffsetPatch =
    "full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 2 1 0 0 0 1 0 0 0 2 0 1 2 1 0 0 0 0 0 0 0";
const std::string kOffsetBase =
    "spline forward { exact_spl_sur 20900 " + kOffsetPatch + " F I I I I UNEXTENDED } I I I I";
const std::string kNoApproximation =
    "none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
const std::string kTaperPlane = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";
const std::string kTaperLine = "straight 0 0 0 1 0 0 F 0 F 1";

// Reads the document, writes it in the binary form of its version, reads that and writes text
// again: the subtype's writer must give the same tokens back.
void expectDocumentRoundTrip(int32_t version, const std::string& text) {
  File file;
  ASSERT_TRUE(read(file, text));
  ASSERT_TRUE(file.subtypesUnderstood());
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | version)));
  EXPECT_EQ(offsetSubtype(write(binary, version)), offsetSubtype(text));
}

void expectOffsetRoundTrip(int32_t version, const std::string& body) {
  File file;
  ASSERT_TRUE(read(file, offsetDocument(version, body)));
  ASSERT_TRUE(file.subtypesUnderstood());
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | version)));
  EXPECT_EQ(offsetSubtype(write(binary, version)), offsetSubtype(offsetDocument(version, body)));
}

// The subtype's own fields after its base surface (the nested spline's closing brackets).
std::string offsetTail(const std::string& body) {
  const size_t end = body.rfind("} I I I I");
  return end == std::string::npos ? body : body.substr(end + 10);
}

TEST(AcisOffsetTaperSubtypes, OffsetSurfacesByVersion) {
  const std::string body21500 =
      "off_spl_sur 20900 " + kOffsetBase + " 0.5 reversed forward T " + kNoApproximation + " F";
  File file;
  ASSERT_TRUE(read(file, offsetDocument(21500, body21500)));
  ASSERT_TRUE(file.subtypesUnderstood());
  struct Case {
    int32_t version;
    const char* name;
    std::string tail;
  } cases[] = {
      {21500, "off_spl_sur", "0.5 reversed forward T " + kNoApproximation + " F"},
      {21200, "off_spl_sur", "0.5 reversed forward " + kNoApproximation},
      {700, "offsur", "0.5 reversed forward " + kNoApproximation},
      // Below 500 the four bounds stand after the distance: the base's envelope where the
      // ranges are open; nothing of the base's fields.
      {400, "offsur", "0.5 0 1 0 2 reversed forward"},
      {201, "offsur", "0.5 0 1 0 2 reversed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | c.version)));
    const std::string body = offsetSubtype(write(binary, c.version));
    EXPECT_EQ(body.substr(0, body.find(' ')), c.name);
    EXPECT_EQ(offsetTail(body), c.tail);
    expectDocumentRoundTrip(c.version, write(file, c.version));
    // Read back at its version, the offset surface holds what it held.
    const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(binary));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->distance, 0.5);
    EXPECT_TRUE(offset->reversed1);
    EXPECT_EQ(offset->reversed2, c.version >= 202 ? false : true);
  }
}

TEST(AcisOffsetTaperSubtypes, TheNormalFlipFollowsTheFirstReverseWordAndToggles) {
  for (const char* word : {"reversed", "forward"}) {
    SCOPED_TRACE(word);
    File file;
    ASSERT_TRUE(
        read(file, offsetDocument(21500, "off_spl_sur 20900 " + kOffsetBase + " 0.5 " + word +
                                             " forward T " + kNoApproximation + " F")));
    auto* offset = dynamic_cast<ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
    ASSERT_NE(offset, nullptr);
    const bool flipped = std::string(word) == "reversed";
    EXPECT_EQ(offset->isNormalFlipped(), flipped);
    offset->toggleNormalFlipped();
    EXPECT_EQ(offset->isNormalFlipped(), !flipped);
    offset->toggleNormalFlipped();
    EXPECT_EQ(offset->isNormalFlipped(), flipped);
  }
}

TEST(AcisOffsetTaperSubtypes, TheLastOffsetWordsMustBeFalse) {
  // From 21600 a true second flag is followed by a word that must be false.
  const std::string body = "off_spl_sur 20900 " + kOffsetBase + " 0.5 reversed forward F T ";
  expectOffsetRoundTrip(21600, body + "F " + kNoApproximation + " F");
  File bad;
  ASSERT_TRUE(read(bad, offsetDocument(21600, body + "T " + kNoApproximation + " F")));
  EXPECT_FALSE(bad.subtypesUnderstood());
  const std::string fields = kOffsetBase + " 0.5 reversed forward F T T " + kNoApproximation;
  File document;
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(), 21600);
  try {
    ACIS::Off_spl_sur offset(&document);
    offset.readFields(in);
    FAIL() << "read";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 5);
  }
  // Writing a non-zero integer there is refused too.
  File file;
  ASSERT_TRUE(read(file, offsetDocument(21600, body + "F " + kNoApproximation + " F")));
  auto* held = dynamic_cast<ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
  ASSERT_NE(held, nullptr);
  held->integer = 1;
  try {
    write(file, 21700);
    FAIL() << "written";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 5);
  }
}

// The B-spline surface's point at (u, v), from its basis functions.
double offsetBasis(const std::vector<double>& k, int i, int p, double t) {
  if (p == 0) {
    const bool last = t == k.back() && k[size_t(i + 1)] == k.back() && k[size_t(i)] < k.back();
    return (k[size_t(i)] <= t && t < k[size_t(i + 1)]) || last ? 1.0 : 0.0;
  }
  double a = 0, b = 0;
  const double d1 = k[size_t(i + p)] - k[size_t(i)], d2 = k[size_t(i + p + 1)] - k[size_t(i + 1)];
  if (d1 > 0) a = (t - k[size_t(i)]) / d1 * offsetBasis(k, i, p - 1, t);
  if (d2 > 0) b = (k[size_t(i + p + 1)] - t) / d2 * offsetBasis(k, i + 1, p - 1, t);
  return a + b;
}

KvGePoint3d offsetSurfacePoint(const ACIS::BS3_Surface& s, double u, double v) {
  const size_t stride = s.name == "nurbs" ? 4 : 3;
  const int nu = int(s.uKnots.size()) - s.uDegree - 1, nv = int(s.vKnots.size()) - s.vDegree - 1;
  double x[4] = {0, 0, 0, 0};
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double* p = &s.points[(size_t(j) * size_t(nu) + size_t(i)) * stride];
      const double w = stride == 4 ? p[3] : 1.0;
      const double b =
          offsetBasis(s.uKnots, i, s.uDegree, u) * offsetBasis(s.vKnots, j, s.vDegree, v) * w;
      for (int k = 0; k < 3; ++k)
        x[k] += b * p[k];
      x[3] += b;
    }
  return {x[0] / x[3], x[1] / x[3], x[2] / x[3]};
}

// The distance from the point to z = x y / 2, by a coarse search and a fine one around it.
double offsetDistanceToBase(const KvGePoint3d& p) {
  auto d2 = [&](double x, double y) {
    const double dx = p.x - x, dy = p.y - y, dz = p.z - x * y / 2;
    return dx * dx + dy * dy + dz * dz;
  };
  double bx = 0, by = 0, best = 1e300;
  for (double x = -1; x <= 2; x += 0.01)
    for (double y = -1; y <= 3; y += 0.01)
      if (d2(x, y) < best) best = d2(x, y), bx = x, by = y;
  const double cx = bx, cy = by;
  for (double x = cx - 0.01; x <= cx + 0.01; x += 0.0001)
    for (double y = cy - 0.01; y <= cy + 0.01; y += 0.0001)
      if (d2(x, y) < best) best = d2(x, y);
  return std::sqrt(best);
}

TEST(AcisOffsetTaperSubtypes, TheOffsetsNurbsLiesAtItsDistanceFromTheBase) {
  File file;
  ASSERT_TRUE(
      read(file, offsetDocument(21500, "off_spl_sur 20900 " + kOffsetBase +
                                           " 0.5 forward forward T " + kNoApproximation + " F")));
  const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
  ASSERT_NE(offset, nullptr);
  ACIS::BS3_Surface nurbs;
  ASSERT_TRUE(offset->makeNurbs(nurbs));
  ASSERT_GE(nurbs.uKnots.size(), 4u);
  ASSERT_GE(nurbs.vKnots.size(), 4u);
  const double u0 = nurbs.uKnots.front(), u1 = nurbs.uKnots.back();
  const double v0 = nurbs.vKnots.front(), v1 = nurbs.vKnots.back();
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const KvGePoint3d p =
          offsetSurfacePoint(nurbs, u0 + (u1 - u0) * i / 4, v0 + (v1 - v0) * j / 4);
      EXPECT_NEAR(offsetDistanceToBase(p), 0.5, 1e-4) << i << " " << j;
    }
  // Read from 400, whose bounds stand in the file, the form's knots run over those bounds.
  std::string at400 = write(file, 400);
  // The writer's layout puts the four bounds on a line of their own.
  const size_t bounds = at400.find("\t0 1 0 2 ");
  ASSERT_NE(bounds, std::string::npos) << at400;
  at400.replace(bounds, 10, "\t2 5 -1 3 ");
  File old;
  ASSERT_TRUE(read(old, at400));
  const auto* bounded = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(old));
  ASSERT_NE(bounded, nullptr);
  ACIS::BS3_Surface laid;
  ASSERT_TRUE(bounded->makeNurbs(laid));
  EXPECT_EQ(laid.uKnots.front(), 2.0);
  EXPECT_EQ(laid.uKnots.back(), 5.0);
  EXPECT_EQ(laid.vKnots.front(), -1.0);
  EXPECT_EQ(laid.vKnots.back(), 3.0);
  EXPECT_EQ(laid.points, nurbs.points);
  // At level "full" the stored approximation is the form.
  File full;
  ASSERT_TRUE(
      read(full, offsetDocument(21500, "off_spl_sur 20900 " + kOffsetBase +
                                           " 0.5 forward forward T " + kOffsetPatch + " F")));
  const auto* stored = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(full));
  ASSERT_NE(stored, nullptr);
  ACIS::BS3_Surface copy;
  ASSERT_TRUE(stored->makeNurbs(copy));
  EXPECT_EQ(copy.points, stored->base.approx.points);
}

TEST(AcisOffsetTaperSubtypes, AnOffsetOfAnAnalyticSurfaceHasItsNurbsForm) {
  // Each point of the form lies at the offset's distance from its base.
  struct Case {
    const char* what;
    std::string base;
    double (*distance)(const KvGePoint3d&);
    bool made;
  } cases[] = {
      {"a sphere of radius 5", "sphere 0 0 0 5 1 0 0 0 0 1 forward_v I I I I",
       [](const KvGePoint3d& p) { return std::fabs(p.distanceTo(KvGePoint3d(0, 0, 0)) - 5); },
       true},
      {"a plane over its own ranges", "plane 0 0 0 0 0 1 1 0 0 forward_v F 0 F 1 F 0 F 2",
       [](const KvGePoint3d& p) { return std::fabs(p.z); }, true},
      {"a plane without ranges", "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(
        read(file, offsetDocument(21500, "off_spl_sur 20900 " + c.base + " 0.5 forward forward T " +
                                             kNoApproximation + " F")));
    const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
    ASSERT_NE(offset, nullptr);
    ACIS::BS3_Surface nurbs;
    ASSERT_EQ(offset->makeNurbs(nurbs), c.made);
    if (!c.made) continue;
    const double u0 = nurbs.uKnots.front(), u1 = nurbs.uKnots.back();
    const double v0 = nurbs.vKnots.front(), v1 = nurbs.vKnots.back();
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j) {
        const KvGePoint3d p =
            offsetSurfacePoint(nurbs, u0 + (u1 - u0) * i / 4, v0 + (v1 - v0) * j / 4);
        EXPECT_NEAR(c.distance(p), 0.5, 1e-5) << i << " " << j;
      }
  }
}

TEST(AcisOffsetTaperSubtypes, AnOffsetOfASphereWrittenBelow500HoldsTheSpheresRanges) {
  // Read at 21500 the offset takes the sphere's open ranges; below 500 the four bounds are the
  // sphere's natural ones, and read back they are the offset's.
  File file;
  ASSERT_TRUE(read(file, offsetDocument(21500,
                                        "off_spl_sur 20900 sphere 0 0 0 5 1 0 0 0 0 1 "
                                        "forward_v I I I I 0.5 forward forward T " +
                                            kNoApproximation + " F")));
  const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
  ASSERT_NE(offset, nullptr);
  const std::unique_ptr<KvGeSurface> sphere = ACIS::surfaceOfDefinition(&file, offset->surface);
  ASSERT_NE(sphere, nullptr);
  KvGeParamInterval u, v;
  sphere->getEnvelope(u, v);
  ASSERT_TRUE(u.isBounded() && v.isBounded());
  for (const ACIS::Interval* range : {&offset->uRange, &offset->vRange})
    EXPECT_TRUE(range->boundedBelow && range->boundedAbove);
  File old;
  ASSERT_TRUE(read(old, write(file, 400)));
  const auto* back = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(old));
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->uRange.lower, u.lowerBound, 1e-12);
  EXPECT_NEAR(back->uRange.upper, u.upperBound, 1e-12);
  EXPECT_NEAR(back->vRange.lower, v.lowerBound, 1e-12);
  EXPECT_NEAR(back->vRange.upper, v.upperBound, 1e-12);
}

// The record's reversal against the offset's own way: where they differ, the library surface
// of the record is turned, at the same parameters.
TEST(AcisOffsetTaperSubtypes, TheRecordsSurfaceFacesTheWayTheRecordSays) {
  struct Case {
    const char* record;
    const char* offset;
    bool turned;
  } cases[] = {{"forward", "forward", false},
               {"reversed", "forward", true},
               {"forward", "reversed", true},
               {"reversed", "reversed", false}};
  KvGeVector3d reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + c.offset);
    std::string text = offsetDocument(21500, "off_spl_sur 20900 " + kOffsetBase + " 0.5 " +
                                                 c.offset + " forward T " + kOffsetPatch + " F");
    const std::string head = "spline-surface $-1 -1 $-1 forward";
    text.replace(text.find(head), head.size(),
                 std::string("spline-surface $-1 -1 $-1 ") + c.record);
    File file;
    ASSERT_TRUE(read(file, text));
    const auto* record =
        dynamic_cast<const ACIS::TableRecord*>(file.recordAt(file.recordCount() - 1));
    ASSERT_NE(record, nullptr);
    const std::unique_ptr<KvGeNurbSurface> surface = ACIS::splineApproxNurbs(*record);
    ASSERT_NE(surface, nullptr);
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    surface->evalPoint(KvGePoint2d(0.5, 1.0), 1, derivatives, normal);
    if (!c.turned && std::string(c.record) == "forward") reference = normal;
    ASSERT_GT(reference.length(), 0.5);
    EXPECT_NEAR(normal.dotProduct(reference), c.turned ? -1.0 : 1.0, 1e-9);
  }
}

TEST(AcisOffsetTaperSubtypes, TapersByVersion) {
  const std::string own = kTaperPlane + " " + kTaperLine;
  struct Case {
    std::string body21500;
    std::vector<std::pair<int32_t, std::string>> rows;
  } cases[] = {
      // The under taper: the form flag in its body from 21500, its own flag after the fields.
      {"ortho_spl_sur 20900 " + own + " nullbs 0.5 " + kNoApproximation + " T F",
       {{21200, "ortho_spl_sur 20900 " + own + " nullbs 0.5 " + kNoApproximation + " F"},
        {700, "orthosur " + own + " nullbs 0.5 " + kNoApproximation + " F"},
        {400, "orthosur " + own + " F 0 F 1 F 0 F 2 0 0 0 0 0 0 0 F"},
        {200, "tapersur " + own + " 0 0 0 -1 0 F 0 F 1 F 0 F 2 0"}}},
      {"swept_tpr_spl_sur 20900 " + own + " nullbs 0.5 " + kNoApproximation + " T 0 0 1 0.5 2",
       {{21200,
         "swept_tpr_spl_sur 20900 " + own + " nullbs 0.5 " + kNoApproximation + " 0 0 1 0.5 2"},
        {700, "swepttapersur " + own + " nullbs 0.5 " + kNoApproximation + " 0 0 1 0.5 2"},
        {400, "swepttapersur " + own + " F 0 F 1 F 0 F 2 0 0 0 0 0 0 0 0 0 1 0.5 2"},
        {201, "swepttapersur " + own + " 0 0 1 0.5 2 F 0 F 1 F 0 F 2 0"}}},
      {"ruled_tpr_spl_sur 20900 " + own + " nullbs 0.5 " + kNoApproximation + " T 0 0 1 0.5 2 3",
       {{21200,
         "ruled_tpr_spl_sur 20900 " + own + " nullbs 0.5 " + kNoApproximation + " 0 0 1 0.5 2 3"},
        {700, "ruledtapersur " + own + " nullbs 0.5 " + kNoApproximation + " 0 0 1 0.5 2 3"},
        {400, "ruledtapersur " + own + " F 0 F 1 F 0 F 2 0 0 0 0 0 0 0 0 0 1 0.5 2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body21500.substr(0, 20));
    expectOffsetRoundTrip(21500, c.body21500);
    File file;
    ASSERT_TRUE(read(file, offsetDocument(21500, c.body21500)));
    ASSERT_TRUE(file.subtypesUnderstood());
    for (const auto& [version, body] : c.rows) {
      SCOPED_TRACE(version);
      EXPECT_EQ(offsetSubtype(write(file, version)), body);
      expectDocumentRoundTrip(version, write(file, version));
    }
  }
}

TEST(AcisOffsetTaperSubtypes, EdgeTapersAreExactSurfacesBelow201) {
  for (const char* name : {"swept_tpr_spl_sur", "ruled_tpr_spl_sur"}) {
    SCOPED_TRACE(name);
    File file;
    ASSERT_TRUE(
        read(file, offsetDocument(21500, std::string(name) + " 20900 " + kTaperPlane + " " +
                                             kTaperLine + " nullbs 0.5 " + kOffsetPatch +
                                             " T 0 0 1 0.5 2" + (name[0] == 'r' ? " 3" : ""))));
    ASSERT_TRUE(file.subtypesUnderstood());
    const std::string at200 = offsetSubtype(write(file, 200));
    EXPECT_EQ(at200.substr(0, 9), "exactsur ");
    File back;
    ASSERT_TRUE(read(back, write(file, 200)));
    const ACIS::SUBTYPE_OBJECT* exact = offsetSubtypeObject(back);
    ASSERT_NE(exact, nullptr);
    ASSERT_NE(exact->surfaceApproximation(), nullptr);
    EXPECT_EQ(exact->surfaceApproximation()->points.size(), 12u);
  }
}

TEST(AcisOffsetTaperSubtypes, TaperNamesAreFoundWhateverTheirCase) {
  struct Case {
    const char* name;
    const char* written21500;
  } cases[] = {{"TAPERSUR", "ortho_spl_sur"},          {"orthosur", "ortho_spl_sur"},
               {"Ortho_Spl_Sur", "ortho_spl_sur"},     {"SweptTaperSur", "swept_tpr_spl_sur"},
               {"ruledtapersur", "ruled_tpr_spl_sur"}, {"OFFSUR", "off_spl_sur"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(nullptr, c.name);
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(subtype->subtypeName(21500), c.written21500);
  }
}

TEST(AcisOffsetTaperSubtypes, TheTapersNurbsMovesItsCurveAlongTheDraft) {
  // The line y = z = 0 on the plane z = 0 (normal +z), over u in [0, 1] and v in [0, 2]: each
  // point P(u) goes to P + v (l D - b N), l = 1/a and b = c/a, or l = a and b = c when a is 0.
  struct Case {
    const char* what;
    int32_t version;
    std::string fields;
    KvGeVector3d step;  // l D - b N
  } cases[] = {
      // Read at 21500 the under taper holds no direction: c = -1, a = 0, along the normal only.
      {"along the normal", 21500,
       kTaperPlane + " " + kTaperLine +
           " nullbs 0.5 none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR "
           "NON_SINGULAR 0 0 0 0 0 0 F",
       KvGeVector3d(0, 0, 1)},
      // Below 300 D, c and a stand after the curve: D (0, 1, 0), c 0.5, a 2.
      {"with the draft direction", 200,
       kTaperPlane + " " + kTaperLine + " 0 1 0 0.5 2 F 0 F 1 F 0 F 2 0",
       KvGeVector3d(0, 0.5, -0.25)},
      // A straight saved without a range of its own is its whole line, sampled over u.
      {"along a straight without a range", 21500,
       kTaperPlane +
           " straight 0 0 0 1 0 0 I I nullbs 0.5 none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR "
           "NON_SINGULAR 0 0 0 0 0 0 F",
       KvGeVector3d(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::Under_Taper_spl_sur taper(nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.fields.data()), c.fields.size(),
                               c.version);
    taper.readFields(in);
    ACIS::BS3_Surface nurbs;
    ASSERT_TRUE(taper.makeNurbs(nurbs));
    EXPECT_EQ(nurbs.vDegree, 1);
    EXPECT_EQ(nurbs.vKnots, (std::vector<double>{0, 0, 2, 2}));
    EXPECT_EQ(nurbs.uKnots.front(), 0.0);
    EXPECT_EQ(nurbs.uKnots.back(), 1.0);
    std::mt19937 random(34135);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 40; ++k) {
      const double u = unit(random), v = 2 * unit(random);
      const KvGePoint3d p = offsetSurfacePoint(nurbs, u, v);
      // On the line moved by v steps: x anywhere in [0, 1], y and z from the step alone.
      EXPECT_NEAR(p.y, v * c.step.y, 1e-9);
      EXPECT_NEAR(p.z, v * c.step.z, 1e-9);
      EXPECT_GE(p.x, -1e-9);
      EXPECT_LE(p.x, 1 + 1e-9);
    }
    // The ends of the line at both rows.
    EXPECT_LE(offsetSurfacePoint(nurbs, 0, 2).distanceTo(KvGePoint3d(0, 0, 0) + c.step * 2), 1e-9);
    EXPECT_LE(offsetSurfacePoint(nurbs, 1, 0).distanceTo(KvGePoint3d(1, 0, 0)), 1e-9);
  }
  // Without a curve the taper has no form.
  ACIS::Under_Taper_spl_sur empty(nullptr);
  ACIS::BS3_Surface none;
  EXPECT_FALSE(empty.makeNurbs(none));
}

TEST(AcisOffsetTaperSubtypes, ATaperOnASphereMovesItsCurveAlongTheSpheresNormal) {
  // The line through (0, 0, 5) along x over u in [0, 1], on the sphere of radius 5 about the
  // origin; read at 21500 the under taper moves each point by v along the sphere's normal at its
  // foot. A cone runs without end and has no NURBS form to stand on.
  const std::string tail =
      " straight 0 0 5 1 0 0 I I nullbs 0.5 none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR "
      "NON_SINGULAR 0 0 0 0 0 0 F";
  struct Case {
    const char* what;
    std::string surface;
    bool made;
  } cases[] = {
      {"a sphere", "sphere 0 0 0 5 1 0 0 0 0 1 forward_v I I I I", true},
      {"a cone", "cone 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fields = c.surface + tail;
    ACIS::Under_Taper_spl_sur taper(nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(),
                               21500);
    taper.readFields(in);
    ACIS::BS3_Surface nurbs;
    ASSERT_EQ(taper.makeNurbs(nurbs), c.made);
    if (!c.made) continue;
    EXPECT_LE(offsetSurfacePoint(nurbs, 0, 0).distanceTo(KvGePoint3d(0, 0, 5)), 1e-6);
    EXPECT_LE(offsetSurfacePoint(nurbs, 0, 2).distanceTo(KvGePoint3d(0, 0, 7)), 1e-6);
    const KvGeVector3d normal = KvGeVector3d(1, 0, 5) * (1 / std::sqrt(26.0));
    EXPECT_LE(offsetSurfacePoint(nurbs, 1, 2).distanceTo(KvGePoint3d(1, 0, 5) + normal * 2), 1e-6);
  }
}

// A full cylinder of radius 1 and height 2 about z as a rational quadratic in u (four quarter
// arcs), straight in v. Its form words say "open": what the old form gives is the shape's own.
std::string offsetCylinderBase() {
  const double w = 0.70710678118654757;
  const double ring[9][3] = {{1, 0, 1}, {1, 1, w},   {0, 1, 1},  {-1, 1, w}, {-1, 0, 1},
                             {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
  std::ostringstream points;
  points.precision(17);
  for (double z : {0.0, 2.0})
    for (const auto& p : ring)
      points << p[0] << " " << p[1] << " " << z << " " << p[2] << " ";
  return "spline forward { exact_spl_sur 20900 full nurbs 2 1 both open open none none 5 2 0 2 "
         "1.5707963267948966 2 3.1415926535897931 2 4.7123889803846897 2 6.2831853071795862 2 "
         "0 1 2 1 " +
         points.str() + "0 0 0 0 0 0 0 F I I I I UNEXTENDED } I I I I";
}

// Below 5.0 the offset surface holds no closure words: read from such a file it takes them from
// the shape of its approximation, and a later version writes those.
TEST(AcisOffsetTaperSubtypes, OldOffsetSurfacesTakeTheirClosuresFromTheShape) {
  struct Case {
    const char* what;
    std::string base;
    std::string tail700;
  } cases[] = {
      {"an open patch", kOffsetBase,
       "0.5 reversed forward none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 "
       "0"},
      {"a cylinder closed round u", offsetCylinderBase(),
       "0.5 reversed forward none F 0 F 6.2831853071795862 F 0 F 2 PERIODIC OPEN NON_SINGULAR "
       "NON_SINGULAR 0 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File source;
    ASSERT_TRUE(read(source, offsetDocument(21500, "off_spl_sur 20900 " + c.base +
                                                       " 0.5 reversed forward T " +
                                                       kNoApproximation + " F")));
    // The old form itself: the four bounds, the two reverse words and nothing of the base.
    const std::string at400 = write(source, 400);
    File old;
    ASSERT_TRUE(read(old, at400));
    ASSERT_TRUE(old.subtypesUnderstood());
    const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(old));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offsetTail(offsetSubtype(write(old, 700))), c.tail700);
    // The same through the binary form of 4.0, and back to 4.0 unchanged.
    File binary;
    ASSERT_TRUE(read(binary, write(old, ACIS::kWordBinary | 400)));
    EXPECT_EQ(offsetTail(offsetSubtype(write(binary, 700))), c.tail700);
    EXPECT_EQ(offsetSubtype(write(binary, 400)), offsetSubtype(at400));
    expectDocumentRoundTrip(700, write(old, 700));
  }
}

// The distance from p to the elliptical cylinder (x / 2)^2 + y^2 = 1, by a coarse search of
// the ellipse's angle and a fine one around the best; negative inside.
double offsetDistanceToEllipse(const KvGePoint3d& p) {
  auto d2 = [&](double t) {
    const double dx = p.x - 2 * std::cos(t), dy = p.y - std::sin(t);
    return dx * dx + dy * dy;
  };
  double best = 1e300, at = 0;
  for (int i = 0; i < 3600; ++i) {
    const double t = i * 2 * 3.141592653589793 / 3600;
    if (d2(t) < best) best = d2(t), at = t;
  }
  for (double t = at - 0.002; t <= at + 0.002; t += 1e-7)
    best = std::min(best, d2(t));
  const bool inside = p.x * p.x / 4 + p.y * p.y < 1;
  return inside ? -std::sqrt(best) : std::sqrt(best);
}

// An elliptical cylinder runs without end along its axis: at level "summary" the offset's form
// spans the summary's u range once round, and the first reverse word turns it round in u; at
// any other level there is none.
TEST(AcisOffsetTaperSubtypes, AnEllipticalCylinderIsOffsetOverItsSummary) {
  const std::string cylinder = "cone 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 forward I I I I";
  const std::string summary =
      "summary 2 1 3 2 -3.1415926535897931 3.1415926535897931 0 OPEN PERIODIC NON_SINGULAR "
      "NON_SINGULAR 0 0 0 0 0 0";
  const auto offsetOver = [&](File& file, const std::string& word, const std::string& level) {
    const std::string body = "off_spl_sur 20900 " + cylinder + " 0.5 " + word + " forward T " +
                             level + " F";
    expectOffsetRoundTrip(21500, body);
    EXPECT_TRUE(read(file, offsetDocument(21500, body)));
    return dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
  };
  File forwardFile, reversedFile, noneFile;
  const ACIS::Off_spl_sur* forward = offsetOver(forwardFile, "forward", summary);
  const ACIS::Off_spl_sur* reversed = offsetOver(reversedFile, "reversed", summary);
  const ACIS::Off_spl_sur* none = offsetOver(noneFile, "forward", kNoApproximation);
  ASSERT_NE(forward, nullptr);
  ASSERT_NE(reversed, nullptr);
  ASSERT_NE(none, nullptr);
  ACIS::BS3_Surface empty;
  EXPECT_FALSE(none->makeNurbs(empty));

  ACIS::BS3_Surface f, r;
  ASSERT_TRUE(forward->makeNurbs(f));
  ASSERT_TRUE(reversed->makeNurbs(r));
  for (const ACIS::BS3_Surface* s : {&f, &r}) {
    ASSERT_GE(s->uKnots.size(), 2u);
    ASSERT_GE(s->vKnots.size(), 2u);
    EXPECT_NEAR(s->uKnots.front(), 1.0, 1e-12);
    EXPECT_NEAR(s->uKnots.back(), 3.0, 1e-12);
    EXPECT_NEAR(s->vKnots.front(), -3.141592653589793, 1e-9);
    EXPECT_NEAR(s->vKnots.back(), 3.141592653589793, 1e-9);
  }
  double lowest = 1e300, highest = -1e300;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 12; ++j) {
      const double u = 1.0 + 2.0 * i / 8;
      const double v = -3.141592653589793 + 2 * 3.141592653589793 * j / 12;
      const KvGePoint3d p = offsetSurfacePoint(f, u, v);
      EXPECT_NEAR(offsetDistanceToEllipse(p), 0.5, 1e-5) << u << " " << v;
      lowest = std::min(lowest, p.z);
      highest = std::max(highest, p.z);
      // Turned round in u: the same surface met from the other end.
      const KvGePoint3d q = offsetSurfacePoint(r, 4.0 - u, v);
      EXPECT_NEAR(q.distanceTo(p), 0.0, 1e-9) << u << " " << v;
    }
  // Along the axis the form spans the summary's range, one end to the other.
  EXPECT_GT(highest - lowest, 1.0);
}

// A base surface that carries its own ranges gives them to the offset: written at 4.0 they are
// the four bounds, and the offset's form spans them.
TEST(AcisOffsetTaperSubtypes, TheBasesOwnRangesAreTheOffsets) {
  // A cylinder of radius 1 about z: u along the axis over [0, 2], the angle over [-1, 1].
  const std::string body =
      "off_spl_sur 20900 cone 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward F 0 F 2 F -1 F 1 0.5 "
      "reversed forward T " +
      kNoApproximation + " F";
  expectOffsetRoundTrip(21500, body);
  File file;
  ASSERT_TRUE(read(file, offsetDocument(21500, body)));
  const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
  ASSERT_NE(offset, nullptr);
  const std::string at400 = write(file, 400);
  EXPECT_EQ(offsetSubtype(at400),
            "offsur cone 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward F 0 F 2 F -1 F 1 0.5 0 2 -1 1 "
            "reversed forward");
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | 400)));
  EXPECT_EQ(offsetSubtype(write(binary, 400)), offsetSubtype(at400));

  ACIS::BS3_Surface nurbs;
  ASSERT_TRUE(offset->makeNurbs(nurbs));
  ASSERT_GE(nurbs.uKnots.size(), 2u);
  ASSERT_GE(nurbs.vKnots.size(), 2u);
  EXPECT_EQ(nurbs.uKnots.front(), 0.0);
  EXPECT_EQ(nurbs.uKnots.back(), 2.0);
  EXPECT_EQ(nurbs.vKnots.front(), -1.0);
  EXPECT_EQ(nurbs.vKnots.back(), 1.0);
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) {
      const KvGePoint3d p = offsetSurfacePoint(nurbs, 2.0 * i / 6, -1.0 + 2.0 * j / 6);
      // Outward by the distance, within the angles of the base, along its height.
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.5, 1e-5) << i << " " << j;
      EXPECT_LE(std::fabs(std::atan2(p.y, p.x)), 1.0 + 1e-6);
      EXPECT_GE(p.z, -1e-6);
      EXPECT_LE(p.z, 2.0 + 1e-6);
    }
}

}  // namespace acisoffsettapertest
namespace acisoffsettapertest {

TEST(AcisOffsetTaperSubtypes, AnOffsetWithoutBothRangesTakesTheEnvelopeOfItsForm) {
  // An offset of a whole sphere: what one bounded range alone would do to the form is held
  // against the form made with neither.
  File file;
  ASSERT_TRUE(read(file, offsetDocument(21500,
                                        "off_spl_sur 20900 sphere 0 0 0 5 1 0 0 0 0 1 "
                                        "forward_v I I I I 0.5 forward forward T " +
                                            kNoApproximation + " F")));
  auto* offset = dynamic_cast<ACIS::Off_spl_sur*>(offsetSubtypeObject(file));
  ASSERT_NE(offset, nullptr);
  offset->uRange = offset->vRange = ACIS::Interval();
  ACIS::BS3_Surface whole;
  ASSERT_TRUE(offset->makeNurbs(whole));
  const ACIS::Interval open, zeroOne = ACIS::boundedInterval(0, 1),
                             twoThree = ACIS::boundedInterval(2, 3);
  struct Case {
    const char* what;
    ACIS::Interval u, v;
    bool laid;
  } cases[] = {
      {"a u range alone", zeroOne, open, false},
      {"a v range alone", open, twoThree, false},
      {"a u range bounded below only", ACIS::Interval(), open, false},
      {"both ranges", zeroOne, twoThree, true},
  };
  cases[2].u.boundedBelow = true;
  cases[2].u.lower = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    offset->uRange = c.u;
    offset->vRange = c.v;
    ACIS::BS3_Surface nurbs;
    ASSERT_TRUE(offset->makeNurbs(nurbs));
    EXPECT_EQ(nurbs.points, whole.points);
    if (!c.laid) {
      EXPECT_EQ(nurbs.uKnots, whole.uKnots);
      EXPECT_EQ(nurbs.vKnots, whole.vKnots);
      continue;
    }
    EXPECT_DOUBLE_EQ(nurbs.uKnots.front(), 0);
    EXPECT_DOUBLE_EQ(nurbs.uKnots.back(), 1);
    EXPECT_DOUBLE_EQ(nurbs.vKnots.front(), 2);
    EXPECT_DOUBLE_EQ(nurbs.vKnots.back(), 3);
    // The record keeps its own ranges.
    EXPECT_TRUE(offset->uRange.boundedBelow && offset->uRange.boundedAbove);
  }
}

}  // namespace acisoffsettapertest
