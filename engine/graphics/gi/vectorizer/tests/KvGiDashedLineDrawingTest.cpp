// Lines of a drawing drawn through the base vectorizer into the linetyper: the linetype record
// each line names gives the pattern its dashes follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDb3dPolyline.h"
#include "KvDbEllipse.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvError.h"
#include "KvDbSymbolTable.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiClasses.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDbDrawingFixture.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiLinetyper.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPlotGenerator.h"
#include "KvPsPlotStyleData.h"
#include "KvTestPaths.h"

namespace kvgidashedlinedrawingtest {
namespace {

const char* const kDrawing =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n"
    "0\nTABLE\n2\nSTYLE\n70\n1\n"
    "0\nSTYLE\n2\nLABELS\n70\n0\n40\n2.5\n41\n0.8\n50\n0.0\n71\n0\n42\n2.5\n3\ntxt\n4\n\n"
    "0\nENDTAB\n"
    "0\nTABLE\n2\nLTYPE\n70\n2\n"
    "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n0\n40\n0.0\n"
    "0\nLTYPE\n2\nDASHED\n70\n0\n3\n__ __\n72\n65\n73\n2\n40\n0.75\n49\n0.5\n49\n-0.25\n"
    "0\nLTYPE\n2\nDOTS\n70\n0\n3\n. .\n72\n65\n73\n2\n40\n1.0\n49\n0.0\n49\n-1.0\n"
    "0\nLTYPE\n2\nLONG\n70\n0\n3\n___ ___\n72\n65\n73\n2\n40\n2.0\n49\n1.5\n49\n-0.5\n"
    "0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n6\nDASHED\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n"
    "0\nLINE\n8\n0\n6\nCONTINUOUS\n10\n0\n20\n1\n30\n0\n11\n10\n21\n1\n31\n0\n"
    "0\nLINE\n8\n0\n10\n0\n20\n2\n30\n0\n11\n10\n21\n2\n31\n0\n"
    "0\nLINE\n8\n0\n6\nDOTS\n10\n0\n20\n3\n30\n0\n11\n4.5\n21\n3\n31\n0\n"
    // Two polylines (0,0)-(4,0)-(4,4) in LONG: with linetype generation (flag 128) and without.
    "0\nPOLYLINE\n8\n0\n6\nLONG\n66\n1\n70\n128\n10\n0\n20\n0\n30\n0\n"
    "0\nVERTEX\n8\n0\n10\n0\n20\n0\n30\n0\n0\nVERTEX\n8\n0\n10\n4\n20\n0\n30\n0\n"
    "0\nVERTEX\n8\n0\n10\n4\n20\n4\n30\n0\n0\nSEQEND\n8\n0\n"
    "0\nPOLYLINE\n8\n0\n6\nLONG\n66\n1\n70\n0\n10\n0\n20\n0\n30\n0\n"
    "0\nVERTEX\n8\n0\n10\n0\n20\n0\n30\n0\n0\nVERTEX\n8\n0\n10\n4\n20\n0\n30\n0\n"
    "0\nVERTEX\n8\n0\n10\n4\n20\n4\n30\n0\n0\nSEQEND\n8\n0\n"
    "0\nENDSEC\n0\nEOF\n";

// The pieces as they reach the end of the conveyor: each polyline's first and last x.
struct Drawn {
  std::vector<std::pair<double, double>> pieces;
  std::vector<std::vector<KvGePoint3d>> runs;
  // Filled outlines, closed back to their first point.
  std::vector<std::vector<KvGePoint3d>> outlines;
};
class Recorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    drawn.pieces.emplace_back(points[0].x, points[count - 1].x);
    drawn.runs.emplace_back(points, points + count);
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    if (count <= 0 || !points) return;
    drawn.outlines.emplace_back(points, points + count);
    drawn.outlines.back().push_back(points[0]);
  }
  Drawn drawn;
};

class DashedLineDrawing : public KvGiDbDrawingFixture {
 protected:
  void SetUp() override {
    KvGiDbDrawingFixture::SetUp();
    if (HasFatalFailure()) return;
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
    db = read(kDrawing);
    ASSERT_TRUE(db);
  }

  std::vector<std::pair<double, double>> draw(const KvDbEntity& line) {
    return drawRuns(line).pieces;
  }
  Drawn drawRuns(const KvDbEntity& line) {
    KvGiContextForDbDatabase context;
    context.attachDatabase(db.get(), false);
    KvGiBaseVectorizer v;
    v.bindContext(&context);
    const KvSmartPtr<KvGiLinetyper> linetyper =
        KvGiLinetyper::cast(KvGiLinetyper::staticClass()->newInstance().get());
    EXPECT_TRUE(linetyper);
    if (!linetyper) return Drawn();
    Recorder recorder;
    linetyper->inputSide().attachSource(v.outputFace());
    linetyper->outputSide().attachDestination(recorder);
    v.beginDrawing();
    recorder.attachDrawContext(&v);
    linetyper->setDrawContext(&v);
    linetyper->setLinetype(line.fetchLinetypeId().stub(), line.fetchLinetypeScale(), 0.0, 0.0);
    v.drawNested(&line);
    v.endDrawing();
    linetyper->inputSide().detachSource(v.outputFace());
    return recorder.drawn;
  }
  // Visits each curve of the development drawings; false without them.
  template <class Visit>
  bool walkCorpusCurves(Visit&& visit, bool allCurves = false);

  KvSmartPtr<KvDbDatabase> db;
};

TEST_F(DashedLineDrawing, EachLineFollowsItsLinetypeRecord) {
  const std::vector<KvSmartPtr<KvDbEntity>> lines = modelSpace(db.get());
  ASSERT_EQ(lines.size(), 6u);

  // DASHED on a line of 10: a first and a closing dash of 0.375 and twelve of 0.5 between, each
  // followed by a gap of 0.25.
  const auto dashed = draw(*lines[0]);
  ASSERT_EQ(dashed.size(), 14u);
  EXPECT_NEAR(dashed.front().first, 0.0, 1e-9);
  EXPECT_NEAR(dashed.front().second, 0.375, 1e-9);
  for (size_t k = 1; k + 1 < dashed.size(); ++k) {
    EXPECT_NEAR(dashed[k].first, 0.625 + 0.75 * double(k - 1), 1e-9) << k;
    EXPECT_NEAR(dashed[k].second - dashed[k].first, 0.5, 1e-9) << k;
  }
  EXPECT_NEAR(dashed.back().second, 10.0, 1e-9);

  // The continuous linetype and the layer's linetype leave the line whole.
  for (size_t i : {size_t(1), size_t(2)}) {
    const auto whole = draw(*lines[i]);
    ASSERT_EQ(whole.size(), 1u) << i;
    EXPECT_NEAR(whole[0].first, 0.0, 1e-12);
    EXPECT_NEAR(whole[0].second, 10.0, 1e-12);
  }

  // DOTS on a line of 4.5: dots at both ends and every unit between, the end gaps taking the
  // rest (t = 4, R = 0.5).
  const auto dots = draw(*lines[3]);
  const std::vector<double> expected = {0.0, 1.25, 2.25, 3.25, 4.5};
  ASSERT_EQ(dots.size(), expected.size());
  for (size_t i = 0; i < dots.size(); ++i) {
    EXPECT_NEAR(dots[i].first, expected[i], 1e-9) << i;
    EXPECT_NEAR(dots[i].second, expected[i], 1e-9) << i;
  }
}

// Lengths of the runs a recorder got.
std::vector<double> lengthsOf(const Drawn& r) {
  std::vector<double> out;
  for (const auto& run : r.runs) {
    double l = 0.0;
    for (size_t i = 1; i < run.size(); ++i) l += run[i].distanceTo(run[i - 1]);
    out.push_back(l);
  }
  return out;
}

// With linetype generation one pattern runs on round the corner (a dash crosses it); without,
// each segment starts the pattern again and no dash crosses the corner.
TEST_F(DashedLineDrawing, LinetypeGenerationDecidesWhereThePatternStarts) {
  const std::vector<KvSmartPtr<KvDbEntity>> entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 6u);
  // Length 8, pattern 2: t = 4, R = 0: 0.75, three dashes of 1.5 and a closing 0.75; the one
  // from 3.25 to 4.75 runs over the corner at 4.
  const Drawn generated = drawRuns(*entities[4]);
  const std::vector<double> runOn = lengthsOf(generated);
  ASSERT_EQ(runOn.size(), 5u);
  const double expected[5] = {0.75, 1.5, 1.5, 1.5, 0.75};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(runOn[i], expected[i], 1e-9) << i;
  ASSERT_EQ(generated.runs[2].size(), 3u);
  EXPECT_TRUE(generated.runs[2][1].isEqualTo(KvGePoint3d(4, 0, 0)));

  // Per segment (length 4, t = 2, R = 0): 0.75, 1.5 and 0.75 on each, none over the corner.
  const Drawn restarted = drawRuns(*entities[5]);
  const std::vector<double> perSegment = lengthsOf(restarted);
  ASSERT_EQ(perSegment.size(), 6u);
  const double each[3] = {0.75, 1.5, 0.75};
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(perSegment[i], each[i % 3], 1e-9) << i;
  for (const auto& run : restarted.runs) EXPECT_EQ(run.size(), 2u);
  EXPECT_TRUE(restarted.runs[2].back().isEqualTo(KvGePoint3d(4, 0, 0)));
  EXPECT_TRUE(restarted.runs[3].front().isEqualTo(KvGePoint3d(4, 0, 0)));
}

// A text style record hands the graphics system the style its text and shapes are drawn in, as
// a linetype's text elements ask for it; traits of another kind get nothing.
TEST_F(DashedLineDrawing, TextStyleRecordsGiveTheirDrawingStyle) {
  class StyleTraits : public KvStaticRxObject<KvGiTextStyleTraits> {
   public:
    void assignTextStyle(const KvGiTextStyle& s) override {
      style = s;
      ++calls;
    }
    void getTextStyle(KvGiTextStyle& s) const override { s = style; }
    KvGiTextStyle style;
    int calls = 0;
  };
  const KvDbObjectId id =
      KvDbSymbolTable::cast(db->textStyleTableId().openOrThrow().get())
          ->fetchRecordId(KvString(u"LABELS"));
  ASSERT_FALSE(id.isNull());
  StyleTraits traits;
  id.openOrThrow()->applyTraits(&traits);
  ASSERT_EQ(traits.calls, 1);
  EXPECT_DOUBLE_EQ(traits.style.textHeight(), 2.5);
  EXPECT_DOUBLE_EQ(traits.style.widthFactor(), 0.8);
  class LayerOnly : public KvStaticRxObject<KvGiDrawableTraits> {};
  LayerOnly other;
  EXPECT_EQ(id.openOrThrow()->applyTraits(&other), 0u);
}

// The distance from the point to the nearest segment of the runs.
double distanceToRuns(const KvGePoint3d& p, const std::vector<std::vector<KvGePoint3d>>& runs) {
  double best = 1e300;
  for (const auto& run : runs) {
    if (run.size() == 1) best = std::min(best, p.distanceTo(run[0]));
    for (size_t i = 1; i < run.size(); ++i) {
      const KvGeVector3d d = run[i] - run[i - 1];
      const double dd = d.dotProduct(d);
      const double t = dd > 0.0 ? std::clamp((p - run[i - 1]).dotProduct(d) / dd, 0.0, 1.0) : 0.0;
      best = std::min(best, p.distanceTo(run[i - 1] + d * t));
    }
  }
  return best;
}

// The curves of the development drawings this suite holds: every line, arc, circle and
// lightweight polyline of model space with no thickness and no width (with allCurves also every
// ellipse, spline and 3-D polyline), handed over with the drawing's context, its first two dash
// patterns and a short name of its kind.
struct CorpusCurve {
  KvGiContextForDbDatabase& context;
  const std::vector<KvGiObjectId>& patterns;
  const KvSmartPtr<KvDbEntity>& entity;
  const std::string& kind;
};
template <class Visit>
bool DashedLineDrawing::walkCorpusCurves(Visit&& visit, bool allCurves) {
  const std::filesystem::path folder =
      std::filesystem::path(kvDxfProbePath()).parent_path().parent_path() / ".." / "shared" /
      "corpus-dev" / "dxf";
  if (!std::filesystem::is_directory(folder)) return false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".dxf" || entry.file_size() > 20'000'000) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDbDatabase> drawing;
    try {
      drawing = read(bytes);
    } catch (const KvError&) {
      continue;  // a drawing this reader refuses is another suite's finding
    }
    if (!drawing) continue;
    KvGiContextForDbDatabase context;
    context.attachDatabase(drawing.get(), false);
    std::vector<KvGiObjectId> patterns;
    {
      const KvSmartPtr<KvDbSymbolTableIterator> it =
          KvDbSymbolTable::cast(drawing->linetypeTableId().openOrThrow().get())->newIterator();
      for (; !it->done() && patterns.size() < 2; it->step()) {
        KvGiBaseVectorizer v;
        v.bindContext(&context);
        const KvSmartPtr<KvGiLinetyper> probe =
            KvGiLinetyper::cast(KvGiLinetyper::staticClass()->newInstance().get());
        probe->inputSide().attachSource(v.outputFace());
        v.beginDrawing();
        probe->setDrawContext(&v);
        if (!(probe->setLinetype(it->recordId().stub(), 1.0, 0.0, 0.0) & 0x8E0000))
          patterns.push_back(it->recordId().stub());
        v.endDrawing();
        probe->inputSide().detachSource(v.outputFace());
      }
    }
    for (const KvSmartPtr<KvDbEntity>& e : modelSpace(drawing.get())) {
      std::string kind;
      double thickness = 0.0;
      if (const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(e.get())) {
        kind = "line";
        thickness = line->fetchThickness();
      } else if (const KvSmartPtr<KvDbArc> arc = KvSmartPtr<KvDbArc>::queryFrom(e.get())) {
        kind = "arc";
        thickness = arc->fetchThickness();
      } else if (const KvSmartPtr<KvDbCircle> circle =
                     KvSmartPtr<KvDbCircle>::queryFrom(e.get())) {
        kind = "circle";
        thickness = circle->fetchThickness();
      } else if (const KvSmartPtr<KvDbPolyline> pline =
                     KvSmartPtr<KvDbPolyline>::queryFrom(e.get())) {
        kind = "polyline";
        thickness = pline->fetchThickness();
        bool wide = std::fabs(pline->fetchConstantWidth()) > 1e-10;
        for (uint32_t i = 0; i < pline->vertexCount() && !wide; ++i) {
          double sw = 0.0, ew = 0.0;
          pline->fetchWidthsAt(i, sw, ew);
          wide = std::fabs(sw) > 1e-10 || std::fabs(ew) > 1e-10;
        }
        if (wide) continue;
      } else if (allCurves && KvSmartPtr<KvDbEllipse>::queryFrom(e.get())) {
        kind = "ellipse";
      } else if (allCurves && KvSmartPtr<KvDbSpline>::queryFrom(e.get())) {
        kind = "spline";
      } else if (allCurves && KvSmartPtr<KvDb3dPolyline>::queryFrom(e.get())) {
        kind = "3d polyline";
      } else {
        continue;
      }
      if (std::fabs(thickness) > 1e-10) continue;
      visit(CorpusCurve{context, patterns, e, kind});
      if (::testing::Test::HasFatalFailure()) return true;
    }
  }
  return true;
}

// Real drawings: every line, arc, circle and lightweight polyline (no thickness, no width) drawn
// at its linetype (its layer's for ByLayer) has every point of every dash on the curve as it is
// drawn whole, within the deviation both tessellations allow.
TEST_F(DashedLineDrawing, CorpusDashesLieOnTheirCurves) {
  constexpr double kDeviation = 1e-3;
  int dashedEntities = 0, dashPoints = 0;
  const bool found = walkCorpusCurves([&](const CorpusCurve& c) {
    const KvSmartPtr<KvDbEntity>& e = c.entity;
    // Drawn in its own linetype (its layer's for ByLayer) or in the one given.
    const auto drawIn = [&](KvGiObjectId given, bool dashed, uint32_t* flags) {
      KvGiBaseVectorizer v;
      v.bindContext(&c.context);
      const KvSmartPtr<KvGiLinetyper> linetyper =
          KvGiLinetyper::cast(KvGiLinetyper::staticClass()->newInstance().get());
      Recorder recorder;
      recorder.setDeviationValues(kvgiUniformDeviations(kDeviation));
      linetyper->setDeviationValues(kvgiUniformDeviations(kDeviation));
      linetyper->inputSide().attachSource(v.outputFace());
      linetyper->outputSide().attachDestination(recorder);
      v.beginDrawing();
      recorder.attachDrawContext(&v);
      linetyper->setDrawContext(&v);
      if (!dashed) linetyper->disable();
      const double scale = e->fetchLinetypeScale();
      uint32_t answer =
          linetyper->setLinetype(given ? given : e->fetchLinetypeId().stub(), scale, 0.0, 0.0);
      if (!given && (answer & 0x20000)) {
        const KvSmartPtr<KvDbLayerTableRecord> layer =
            KvDbLayerTableRecord::cast(e->layerObjectId().openOrThrow().get());
        if (layer) answer = linetyper->setLinetype(layer->fetchLinetypeId().stub(), scale, 0.0, 0.0);
      }
      if (flags) *flags = answer;
      v.drawNested(e.get());
      v.endDrawing();
      linetyper->inputSide().detachSource(v.outputFace());
      return recorder.drawn;
    };
    std::vector<KvGiObjectId> linetypes = {nullptr};
    linetypes.insert(linetypes.end(), c.patterns.begin(), c.patterns.end());
    for (KvGiObjectId given : linetypes) {
      uint32_t flags = 0;
      const Drawn dashed = drawIn(given, true, &flags);
      if (flags & 0x8E0000) continue;  // drawn whole: nothing to hold
      Drawn whole = drawIn(given, false, nullptr);
      // Drawn whole, a closed curve may be filled.
      whole.runs.insert(whole.runs.end(), whole.outlines.begin(), whole.outlines.end());
      if (whole.runs.empty()) {
        // Not drawn at all (its layer off or frozen): nothing dashed either.
        EXPECT_TRUE(dashed.runs.empty()) << c.kind;
        continue;
      }
      size_t segments = 0, points = 0;
      for (const auto& run : whole.runs) segments += run.size();
      for (const auto& run : dashed.runs) points += run.size();
      if (double(segments) * double(points) > 2e6) continue;  // kept quick
      ++dashedEntities;
      for (const auto& run : dashed.runs)
        for (const KvGePoint3d& p : run) {
          ++dashPoints;
          const double scale = 1.0 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
          ASSERT_LE(distanceToRuns(p, whole.runs), kDeviation + 1e-9 * scale) << c.kind;
        }
    }
  });
  if (!found) GTEST_SKIP() << "no development corpus";
  std::cout << "[ dashes   ] " << dashedEntities << " entities, " << dashPoints
            << " dash points on their curves\n";
}

// Whether some segment of the runs lies within the tolerance of the point. Dash points come in
// order along their curve, so the search starts at the segment of the last hit (hint) and walks
// outwards from it.
bool nearRuns(const KvGePoint3d& p, const std::vector<std::vector<KvGePoint3d>>& runs,
              double tolerance, std::pair<size_t, size_t>& hint) {
  const auto within = [&](size_t r, size_t i) {
    const std::vector<KvGePoint3d>& run = runs[r];
    if (run.size() == 1) return p.distanceTo(run[0]) <= tolerance;
    const KvGeVector3d d = run[i] - run[i - 1];
    const double dd = d.dotProduct(d);
    const double t = dd > 0.0 ? std::clamp((p - run[i - 1]).dotProduct(d) / dd, 0.0, 1.0) : 0.0;
    return p.distanceTo(run[i - 1] + d * t) <= tolerance;
  };
  if (hint.first < runs.size()) {
    const std::vector<KvGePoint3d>& run = runs[hint.first];
    const size_t last = run.size() == 1 ? 1 : run.size() - 1;
    for (size_t step = 0; step <= last; ++step)
      for (const size_t i : {hint.second + step, hint.second - step}) {
        if (i < 1 || i > last) continue;
        if (within(hint.first, i)) {
          hint.second = i;
          return true;
        }
      }
  }
  for (size_t r = 0; r < runs.size(); ++r)
    for (size_t i = 1; i <= (runs[r].size() == 1 ? 1 : runs[r].size() - 1); ++i)
      if (within(r, i)) {
        hint = {r, i};
        return true;
      }
  return false;
}

// The distance in the device plane (x, y) from the point to the nearest segment of the runs.
double planarDistanceToRuns(const KvGePoint3d& p,
                            const std::vector<std::vector<KvGePoint3d>>& runs) {
  const auto flat = [](const KvGePoint3d& q) { return KvGePoint3d(q.x, q.y, 0.0); };
  double best = 1e300;
  for (const auto& run : runs) {
    if (run.size() == 1) best = std::min(best, flat(p).distanceTo(flat(run[0])));
    for (size_t i = 1; i < run.size(); ++i) {
      const KvGePoint3d a = flat(run[i - 1]);
      const KvGeVector3d d = flat(run[i]) - a;
      const double dd = d.dotProduct(d);
      const double t = dd > 0.0 ? std::clamp((flat(p) - a).dotProduct(d) / dd, 0.0, 1.0) : 0.0;
      best = std::min(best, flat(p).distanceTo(a + d * t));
    }
  }
  return best;
}

// Real drawings through the plot generator: each curve of the development drawings drawn in
// plot-style dash patterns at its own lineweight (its layer's for ByLayer). Thin, every point of
// every dash lies on the curve drawn whole within the deviation; wide (round ends and joins),
// every point of every filled outline lies within the half width of it, a square dot's corner
// at most, and off the centre line somewhere. The resolution is taken from each curve's size so
// that every curve carries several patterns and the larger ones are drawn wide.
TEST_F(DashedLineDrawing, CorpusPlotStyleDashesLieOnTheirCurves) {
  constexpr double kDeviation = 1e-3;
  // Dashes and gaps; dots among dashes; dots only; the second adaptive.
  const struct {
    int16_t linetype;
    bool adaptive;
  } kStyles[] = {{1, false}, {3, false}, {3, true}, {16, false}};
  int thinCurves = 0, wideCurves = 0;
  size_t dashPoints = 0, outlinePoints = 0;
  const bool found = walkCorpusCurves([&](const CorpusCurve& c) {
    const KvSmartPtr<KvDbEntity>& e = c.entity;
    int32_t lineweight = e->fetchLineWeight();
    if (lineweight == -1) {
      const KvSmartPtr<KvDbLayerTableRecord> layer =
          KvDbLayerTableRecord::cast(e->layerObjectId().openOrThrow().get());
      lineweight = layer ? layer->fetchLineweight() : -3;
    }
    // ByBlock and the default are drawn at the default lineweight of 0.25 mm.
    const double millimetres = lineweight >= 0 ? double(lineweight) / 100.0 : 0.25;
    const auto drawIn = [&](const KvPsPlotStyleData* style, double resolution) {
      KvGiBaseVectorizer v;
      v.bindContext(&c.context);
      const KvRxObjectPtr made = KvGiPlotGenerator::staticClass()->newInstance();
      KvGiPlotGenerator* generator = dynamic_cast<KvGiPlotGenerator*>(made.get());
      EXPECT_NE(generator, nullptr);
      if (!generator) return Drawn();
      Recorder recorder;
      recorder.setDeviationValues(kvgiUniformDeviations(kDeviation));
      generator->setDeviationValues(kvgiUniformDeviations(kDeviation));
      generator->inputSide().attachSource(v.outputFace());
      generator->outputSide().attachDestination(recorder);
      v.beginDrawing();
      recorder.attachDrawContext(&v);
      generator->setDrawContext(&v);
      generator->setResolution(resolution);
      if (style)
        generator->setPlotStyle(*style);
      else
        generator->enable(false);
      v.drawNested(e.get());
      v.endDrawing();
      generator->inputSide().detachSource(v.outputFace());
      return recorder.drawn;
    };
    Drawn whole = drawIn(nullptr, 100.0);
    whole.runs.insert(whole.runs.end(), whole.outlines.begin(), whole.outlines.end());
    if (whole.runs.empty()) return;  // not drawn at all: its layer off or frozen
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
    size_t segments = 0;
    for (const auto& run : whole.runs)
      for (const KvGePoint3d& p : run) {
        ++segments;
        lowX = std::min(lowX, p.x), highX = std::max(highX, p.x);
        lowY = std::min(lowY, p.y), highY = std::max(highY, p.y);
      }
    const double size = std::hypot(highX - lowX, highY - lowY);
    if (!(size > 1e-6)) return;  // a curve of no extent carries no pattern
    // One hundredth of an inch is a two-hundredth of the curve's size.
    const double resolution = size / 2.0;
    const double width = millimetres / 25.4 * resolution;
    const bool wide = width > 1.25;
    for (const auto& s : kStyles) {
      SCOPED_TRACE(s.linetype);
      KvPsPlotStyleData style;
      style.linetype = s.linetype;
      style.adaptiveLinetype = s.adaptive;
      style.lineweight = millimetres;
      style.endStyle = 2;
      style.joinStyle = 2;
      const Drawn dashed = drawIn(&style, resolution);
      ASSERT_FALSE(dashed.runs.empty() && dashed.outlines.empty()) << c.kind;
      size_t points = 0;
      for (const auto& run : dashed.runs) points += run.size();
      for (const auto& run : dashed.outlines) points += run.size();
      if (double(segments) * double(points) > 2e6) continue;  // kept quick
      const double scale = 1.0 + std::fabs(highX) + std::fabs(highY) + std::fabs(lowX) +
                           std::fabs(lowY);
      if (!wide) {
        ++thinCurves;
        EXPECT_TRUE(dashed.outlines.empty()) << c.kind;
        // The pattern is fitted to the curve: at least one gap shows.
        EXPECT_GE(dashed.runs.size(), 2u) << c.kind;
        std::pair<size_t, size_t> hint(0, 1);
        for (const auto& run : dashed.runs)
          for (const KvGePoint3d& p : run) {
            ++dashPoints;
            ASSERT_TRUE(nearRuns(p, whole.runs, kDeviation + 1e-9 * scale, hint))
                << c.kind << " " << distanceToRuns(p, whole.runs);
          }
        continue;
      }
      ++wideCurves;
      EXPECT_TRUE(dashed.runs.empty()) << c.kind;
      const double h = width / 2.0;
      double farthest = 0.0;
      for (const auto& outline : dashed.outlines)
        for (const KvGePoint3d& p : outline) {
          ++outlinePoints;
          const double d = planarDistanceToRuns(p, whole.runs);
          farthest = std::max(farthest, d);
          ASSERT_LE(d, h * std::sqrt(2.0) + 2.0 * kDeviation + 1e-9 * scale) << c.kind;
        }
      EXPECT_GE(farthest, h - 2.0 * kDeviation) << c.kind;
    }
  }, true);
  if (!found) GTEST_SKIP() << "no development corpus";
  std::cout << "[ plot     ] " << thinCurves << " thin and " << wideCurves
            << " wide curves drawn, " << dashPoints << " dash points and " << outlinePoints
            << " outline points near their curves\n";
}

}  // namespace
}  // namespace kvgidashedlinedrawingtest
