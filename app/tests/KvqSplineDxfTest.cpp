// Splines made by the engine and saved as 2000 and 2018 DXF, converted by the program into DXF
// of Release 2018, 2000, 14 and 12 and read by the independent library: each spline keeps its
// definition and fit data from Release 13 on, and Release 12 gets, in its place, one polyline
// through points of the curve from its start to its end.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbSpline.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqsplinedxftest {

namespace {

// Fit points only (one with a fit tolerance), control points with and without weights, a closed
// control polygon, and unclamped knot vectors (a wrapped polygon and an open one), which come
// back as they were written, not clamped.
class KvqSplineDxf : public KvDbDrawingEngineTest<> {
 protected:
  void add(const KvSmartPtr<KvDbSpline>& spline) {
    openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(spline.get());
  }
  void addFitted(std::initializer_list<KvGePoint3d> fit, double tolerance, int16_t color) {
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    ASSERT_EQ(spline->setFitData(KvArray<KvGePoint3d>(fit), 3, tolerance, KvGeVector3d(), KvGeVector3d()),
              eOk);
    if (color) spline->putColorIndex(color);
    add(spline);
  }
  void addControlled(int32_t degree, bool closed, std::initializer_list<KvGePoint3d> points,
                     std::initializer_list<double> knots, std::initializer_list<double> weights) {
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    ASSERT_EQ(spline->setNurbsData(degree, weights.size() != 0, closed, false, KvArray<KvGePoint3d>(points),
                                   KvArray<double>(knots), KvArray<double>(weights), 1e-10, 1e-10),
              eOk);
    add(spline);
  }
  void makeFixture() {
    addFitted({{0, 0, 0}, {2, 1, 0}, {4, -1, 0}, {6, 0.5, 0}, {7, 2, 0}}, 0.0, 1);
    addControlled(3, false, {{0, 5, 0}, {1, 7, 1}, {3, 7, -1}, {4, 5, 2}, {6, 6, 0}},
                  {0, 0, 0, 0, 1, 2, 2, 2, 2}, {});
    addControlled(2, false, {{0, 10, 0}, {2, 12, 0}, {4, 10, 0}, {6, 12, 0}},
                  {0, 0, 0, 1, 2, 2, 2}, {1, 0.5, 2, 1});
    addControlled(3, false, {{10, 0, 0}, {12, 0, 0}, {12, 2, 0}, {10, 2, 0}, {10, 0, 0}},
                  {0, 0, 0, 0, 1, 2, 2, 2, 2}, {});
    addControlled(3, true,
                  {{20, 0, 0}, {22, 1, 0}, {23, 3, 0}, {21, 4, 0}, {19, 2, 0}, {20, 0, 0},
                   {22, 1, 0}, {23, 3, 0}},
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {});
    addControlled(2, false, {{30, 0, 0}, {31, 2, 0}, {33, -1, 0}, {34, 1, 0}, {36, 0, 0}},
                  {0, 1, 2, 3, 4, 5, 6, 7}, {});
    addFitted({{40, 0, 0}, {41, 1, 0}, {42, -1, 0}, {43, 1, 0}, {44, 0, 0}}, 0.1, 0);
  }
};

// argv: source, output, whether the output is Release 12. Prints each difference and exits 1
// when there is any.
const char* const kCompare = R"PY(
import sys, math, ezdxf
from ezdxf import recover
src = ezdxf.readfile(sys.argv[1])
doc, auditor = recover.readfile(sys.argv[2])
release12 = sys.argv[3] == "1"
def point_at(spline, t):
    # Cox-de Boor, written here: the curve of the control points is the same to any reader.
    p, u = spline.dxf.degree, list(spline.knots)
    c, w = list(spline.control_points), list(spline.weights) or [1.0] * len(spline.control_points)
    if t >= u[len(c)]:
        # The end of the domain belongs to the last non-empty span.
        t = u[len(c)] - 1e-13 * max(1.0, abs(u[len(c)]))
    basis = [1.0 if u[i] <= t < u[i + 1] else 0.0 for i in range(len(u) - 1)]
    for d in range(1, p + 1):
        for i in range(len(u) - 1 - d):
            left = (t - u[i]) / (u[i + d] - u[i]) * basis[i] if u[i + d] > u[i] else 0.0
            right = ((u[i + d + 1] - t) / (u[i + d + 1] - u[i + 1]) * basis[i + 1]
                     if u[i + d + 1] > u[i + 1] else 0.0)
            basis[i] = left + right
    h = sum(basis[i] * w[i] for i in range(len(c)))
    return [sum(basis[i] * w[i] * c[i][k] for i in range(len(c))) / h for k in range(3)]
def curve_start(spline):
    # At the start of the knot domain, which an unclamped vector puts away from the first
    # control point.
    return point_at(spline, list(spline.knots)[spline.dxf.degree])
def dense_points(spline, n):
    u, count = list(spline.knots), len(spline.control_points)
    a, b = u[spline.dxf.degree], u[count]
    return [tuple(point_at(spline, a + (b - a) * i / n)) for i in range(n + 1)]
problems = ["audit error %s" % e.message for e in auditor.errors]
want = [e for e in src.modelspace() if e.dxftype() == "SPLINE"]
if release12:
    polylines = [e for e in doc.modelspace() if e.dxftype() == "POLYLINE"]
    if len(polylines) != len(want):
        problems.append("%d polylines for %d splines" % (len(polylines), len(want)))
    def gap(a, b):
        return max(abs(x - y) for x, y in zip(a, b))
    def off_curve(p, dense):
        best = float("inf")
        for a, b in zip(dense, dense[1:]):
            ab = [y - x for x, y in zip(a, b)]
            ap = [y - x for x, y in zip(a, p)]
            length = sum(c * c for c in ab)
            t = 0.0 if length == 0 else max(0.0, min(1.0, sum(x * y for x, y in zip(ab, ap)) / length))
            q = [x + t * c for x, c in zip(a, ab)]
            best = min(best, math.dist(q, p))
        return best
    for i, (polyline, spline) in enumerate(zip(polylines, want)):
        points = [tuple(v.dxf.location) for v in polyline.vertices]
        cps = list(spline.control_points)
        knots, p = list(spline.knots), spline.dxf.degree
        clamped = len(knots) > 2 * p and len(set(knots[:p + 1])) == 1 and len(set(knots[-p - 1:])) == 1
        if len(cps):
            ends = (curve_start(spline), cps[-1] if clamped else None)
        else:
            ends = (spline.fit_points[0], spline.fit_points[-1])
        if len(points) < 9:
            problems.append("#%d only %d points" % (i, len(points)))
            continue
        if gap(points[0], ends[0]) > 1e-9:
            problems.append("#%d does not start at the spline's start" % i)
        closed = bool(polyline.dxf.flags & 1)
        if not closed and ends[1] is not None and gap(points[-1], ends[1]) > 1e-9:
            problems.append("#%d does not end at the spline's end" % i)
        if len(cps):
            # The curve of the control points is the same to any reader: every point lies on it.
            dense = dense_points(spline, 4000)
            worst = max(off_curve(p, dense) for p in points)
            if worst > 1e-5:
                problems.append("#%d a point %g off the curve" % (i, worst))
else:
    got = [e for e in doc.modelspace() if e.dxftype() == "SPLINE"]
    if len(got) != len(want):
        problems.append("%d splines for %d" % (len(got), len(want)))
    def near(a, b):
        return len(a) == len(b) and all(
            math.isclose(x, y, rel_tol=1e-12, abs_tol=1e-12) for p, q in zip(a, b)
            for x, y in zip(p if hasattr(p, "__len__") else [p], q if hasattr(q, "__len__") else [q]))
    for i, (w, g) in enumerate(zip(want, got)):
        if w.dxf.degree != g.dxf.degree:
            problems.append("#%d degree %d, read back %d" % (i, w.dxf.degree, g.dxf.degree))
        if not near(list(w.fit_points), list(g.fit_points)):
            problems.append("#%d fit points differ" % i)
        if len(w.control_points):
            for name in ("control_points", "knots", "weights"):
                if not near(list(getattr(w, name)), list(getattr(g, name))):
                    problems.append("#%d %s differ" % (i, name))
        elif len(g.control_points) != len(w.fit_points) + 2:
            problems.append("#%d interpolated %d control points" % (i, len(g.control_points)))
        if w.dxf.hasattr("fit_tolerance") and not math.isclose(
                w.dxf.fit_tolerance, g.dxf.get("fit_tolerance", -1.0), abs_tol=1e-12):
            problems.append("#%d fit tolerance %r" % (i, g.dxf.get("fit_tolerance")))
        cps = list(w.control_points)
        if len(cps) and cps[0] == cps[-1] and (g.dxf.flags & 3) != 3:
            problems.append("#%d closed, written with flags %d" % (i, g.dxf.flags))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

}  // namespace

TEST_F(KvqSplineDxf, SplinesKeepTheirDataInEveryVersionAndBecomePolylinesInRelease12) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  makeFixture();
  KvTempFolder temp;
  writeText(temp.path("compare.py"), kCompare);
  const std::pair<const char*, KvDb::DwgVersion> sources[] = {{"R2000", KvDb::kDwgAC1015},
                                                              {"R2018", KvDb::kDwgAC1032}};
  for (const auto& [sourceVersion, version] : sources) {
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, version));
    for (const char* target : {"acad2018", "acad2000", "acad14", "acad12"}) {
      SCOPED_TRACE(std::string(sourceVersion) + " -> " + target);
      const std::string output =
          temp.path(std::string("out_") + sourceVersion + "_" + target + ".dxf");
      const ProgramRun run =
          runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", target});
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      const bool release12 = std::string(target) == "acad12";
      const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), source, output, release12 ? "1" : "0"});
      EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    }
    // Through DWG of each kind of spline record and back to DXF.
    for (const char* target : {"acad2018", "acad2010", "acad2000", "acad14"}) {
      SCOPED_TRACE(std::string(sourceVersion) + " -> DWG " + target);
      const std::string dwg =
          temp.path(std::string("dwg_") + sourceVersion + "_" + target + ".dwg");
      const std::string back =
          temp.path(std::string("back_") + sourceVersion + "_" + target + ".dxf");
      const ProgramRun toDwg =
          runProgram(temp, {"/InFile", source, "/OutFile", dwg, "/OutVer", target});
      ASSERT_EQ(toDwg.status, kExitConverted) << toDwg.out << toDwg.err;
      const ProgramRun toDxf =
          runProgram(temp, {"/InFile", dwg, "/OutFile", back, "/OutVer", "acad2018"});
      ASSERT_EQ(toDxf.status, kExitConverted) << toDxf.out << toDxf.err;
      const ProgramRun compared =
          runPythonScript(temp, {temp.path("compare.py"), source, back, "0"});
      EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    }
  }
}

}  // namespace kvqsplinedxftest
