// HATCH records of every loop and edge kind made by the engine and saved as 2000 and 2018 DXF,
// converted by the program into 2000, 2004 and 2018 DXF (ASCII and binary) and through 2000 DWG
// back to DXF, then read by the independent library: every hatch must come back
// with its loops, edges, pattern, gradient and seeds, and the independent audit must find
// nothing. Saved as Release 12 or 13 (and as Release 12 DWG), where no hatch exists, each hatch
// must still be there as a block reference that carries it, its block holding the hatch as
// drawn (a fill's solids facing the hatch's way and leaving its holes open), and reading that
// file must give the hatch back.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include <numbers>

#include "KvAppTestSupport.h"
#include "KvCmColor.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbSymbolTable.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqhatchdxftest {

namespace {

// argv: the probe, then lines "source|output|kind". Prints one line per difference; exit 1 on
// any. Kind "hatch" compares the hatches, kind "nofit" all but the fit data of spline edges
// (carried from 2010 on), kind "old" neither that nor the gradient of a hatch (kept outside the
// entity before 2004); kind "replaced" requires one block reference carrying
// "R14_HATCH_DATA" per source hatch.
const char* const kCompare = R"PY(
def r(v):
    return round(float(v), 7)

def pt(p):
    return tuple(r(c) for c in p)

def angle(a):
    return r(math.fmod(float(a) + 720.0, 360.0))

def edge(e, fit):
    t = e.type.name
    if t == "LINE":
        return (t, pt(e.start), pt(e.end))
    if t == "ARC":
        return (t, pt(e.center), r(e.radius), angle(e.start_angle), angle(e.end_angle), bool(e.ccw))
    if t == "ELLIPSE":
        return (t, pt(e.center), pt(e.major_axis), r(e.ratio), angle(e.start_angle),
                angle(e.end_angle), bool(e.ccw))
    return (t, e.degree, bool(e.rational), bool(e.periodic), [r(k) for k in e.knot_values],
            [pt(c) for c in e.control_points], [r(w) for w in e.weights],
            [pt(f) for f in e.fit_points] if fit else None,
            pt(e.start_tangent) if fit and e.fit_points and e.start_tangent else None,
            pt(e.end_tangent) if fit and e.fit_points and e.end_tangent else None)

def path(p, fit):
    if p.type.name == "POLYLINE":
        return ("poly", p.path_type_flags, bool(p.is_closed),
                [(r(v[0]), r(v[1]), r(v[2])) for v in p.vertices])
    return ("edges", p.path_type_flags, [edge(e, fit) for e in p.edges])

def hatches(path_, fit=True):
    doc = ezdxf.readfile(path_)
    found = []
    spaces = [doc.modelspace()] + [b for b in doc.blocks if not b.name.startswith("*")]
    for space in spaces:
        for h in space.query("HATCH"):
            d = h.dxf
            pattern = None
            if not d.solid_fill and h.pattern:
                pattern = [(r(l.angle), pt(l.base_point), pt(l.offset), [r(x) for x in l.dash_length_items])
                           for l in h.pattern.lines]
            gradient = None
            if h.gradient:
                gr = h.gradient
                gradient = (tuple(gr.color1), tuple(gr.color2), gr.one_color, r(gr.rotation),
                            r(gr.centered), gr.name)
            found.append((d.pattern_name, d.solid_fill, d.associative, d.hatch_style, d.pattern_type,
                          None if d.solid_fill else (r(d.pattern_angle), r(d.pattern_scale),
                                                     d.pattern_double),
                          pt(d.elevation), pt(d.extrusion), d.color,
                          [path(p, fit) for p in h.paths], pattern, gradient,
                          [pt(s) for s in h.seeds]))
    return found

def replaced(path_):
    # The replacements, the hatches left, and the replacements whose block does not hold the
    # hatch as drawn (lines of a pattern, 2D solids of a fill, nothing else).
    # Also the solids that do not face the way of their hatch (every filled hatch of the
    # fixtures lies in the world plane facing up), and the area the solids of the colour-4
    # hatch cover (its square less its hole).
    doc = ezdxf.readfile(path_)
    n = 0
    undrawn = []
    upside = []
    areas = []
    for e in doc.modelspace().query("INSERT"):
        if e.has_xdata("ACAD") and any(t.value == "R14_HATCH_DATA" for t in e.get_xdata("ACAD")):
            n += 1
            kinds = [x.dxftype() for x in doc.blocks.get(e.dxf.name)]
            if not kinds or not set(kinds) <= {"LINE", "SOLID"}:
                undrawn.append((e.dxf.name, sorted(set(kinds))))
            solids = [x for x in doc.blocks.get(e.dxf.name) if x.dxftype() == "SOLID"]
            upside += [(e.dxf.name, pt(x.dxf.extrusion)) for x in solids
                       if pt(x.dxf.extrusion) != (0.0, 0.0, 1.0)]
            if e.dxf.color == 4:
                area = 0.0
                for x in solids:
                    ring = [x.dxf.vtx0, x.dxf.vtx1, x.dxf.vtx3, x.dxf.vtx2]
                    area += abs(sum(ring[i][0] * ring[(i + 1) % 4][1] - ring[(i + 1) % 4][0] * ring[i][1]
                                    for i in range(4))) / 2.0
                areas.append(round(area, 6))
    return n, len(doc.modelspace().query("HATCH")), undrawn, upside, areas

problems = []
for line in open(sys.argv[2]).read().splitlines():
    source, output, kind = line.split("|")
    out = probe.probe(output)
    for e in probe.findings(out):
        problems.append("%s: audit: %s" % (output, e))
    want = hatches(source)
    if kind == "replaced":
        count, left, undrawn, upside, areas = replaced(output)
        for name, extrusion in upside:
            problems.append("%s: block %s holds a solid facing %r" % (output, name, extrusion))
        if areas != [84.0]:
            problems.append("%s: the solids of the holed fill cover %r, not 84" % (output, areas))
        in_model = len(ezdxf.readfile(source).modelspace().query("HATCH"))
        if count != in_model or left != 0:
            problems.append("%s: %d hatches, %d replacements, %d hatches left" % (output, in_model, count, left))
        for name, kinds in undrawn:
            problems.append("%s: block %s holds %r, not the hatch as drawn" % (output, name, kinds))
        continue
    got = hatches(output)
    if kind in ("old", "nofit"):
        # Spline edges carry fit data from 2010 on only.
        want, got = hatches(source, False), hatches(output, False)
    if kind == "old":
        # Before 2004 a gradient lives in a round-trip record and its first colour colours the
        # hatch: compare everything else.
        strip = lambda h: h[:8] + (None,) + h[9:11] + (None,) + h[12:]
        got = [strip(g) if w[11] else g for w, g in zip(want, got)] + got[len(want):]
        want = [strip(w) if w[11] else w for w in want]
    if len(want) != len(got):
        problems.append("%s: %d hatches, read back %d" % (output, len(want), len(got)))
    for i, (w, g) in enumerate(zip(want, got)):
        if w != g:
            problems.append("%s: hatch %d\n  wrote %r\n  read  %r" % (output, i, w, g))
print("compared %d outputs" % len(open(sys.argv[2]).read().splitlines()))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

double degrees(double angle) { return angle * std::numbers::pi / 180.0; }

KvHatchPatternLine patternLine(double angle, const KvGePoint2d& base, const KvGeVector2d& offset,
                               std::initializer_list<double> dashes) {
  KvHatchPatternLine line;
  line.angle = degrees(angle);
  line.basePoint = base;
  line.offset = offset;
  line.dashes = KvArray<double>(dashes);
  return line;
}

KvCmColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor color;
  color.assignRgb(r, g, b);
  return color;
}

constexpr int32_t kOuterPolyline = KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline;
// The outermost loop bit of the files.
constexpr int32_t kOutermostPolyline = 0x10 | KvDbHatchLoop::kPolyline;

class KvqHatchDxf : public KvDbEngineTest<> {
 protected:
  // Not associative: no hatch here has boundary objects.
  static void add(KvDbObjectId space, KvDbHatch* hatch, int16_t color) {
    hatch->putAssociative(false);
    hatch->putColorIndex(color);
    openAs<KvDbBlockTableRecord>(space)->addEntity(hatch);
  }
  // The pattern lines of the hatch exactly as given, in place of those its pattern builds.
  static void putPatternLines(KvDbHatch* hatch, std::initializer_list<KvHatchPatternLine> lines) {
    KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch);
    impl->patternLines_.clear();
    for (const KvHatchPatternLine& line : lines)
      impl->patternLines_.pushBack(line);
  }

  // A polyline loop with bulges around an island of straight segments, pattern ANSI31 style;
  // an edge loop of a line, an arc, an elliptic arc and a spline filled solid; a clockwise arc
  // and a rational spline with fit points facing down, user pattern doubled; a gradient (from
  // 2004 on); clockwise loops filled solid, the inner one a hole; and a filled triangle in a
  // block, inserted once.
  KvSmartPtr<KvDbDatabase> makeFixture(bool withGradient) {
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const KvDbObjectId model = drawing->modelSpaceBlockId();

    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->putHatchStyle(KvDbHatch::kStyleOuter);
    h->appendPolylineLoop(kOuterPolyline, KvArray<KvGePoint2d>({{0, 0}, {10, 0}, {10, 8}, {0, 8}}),
                          KvArray<double>({0, 0.5, 0, -0.25}));
    h->appendPolylineLoop(kOutermostPolyline, KvArray<KvGePoint2d>({{2, 2}, {4, 2}, {4, 4}, {2, 4}}), {});
    h->appendSeedPoint(KvGePoint2d(5, 5));
    h->appendSeedPoint(KvGePoint2d(1.5, 1.5));
    add(model, h.get(), 1);
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
    h->putPatternScale(0.5);
    h->putPatternAngle(degrees(15));
    putPatternLines(h.get(),
                    {patternLine(45, {0, 0}, {-2.2450640303, 2.2450640303}, {}),
                     patternLine(45, {0.176776695, 0}, {-2.2450640303, 2.2450640303},
                                 {0.125, -0.0625, 0, -0.0625})});

    const KvSmartPtr<KvDbHatch> s = KvDbHatch::createInstance();
    s->putElevation(2.5);
    KvDbHatchEdge spline;
    spline.kind = KvDbHatchEdge::kSpline;
    spline.degree = 3;
    spline.controlPoints = KvArray<KvGePoint2d>({{0, 10}, {-2, 7}, {-2, 3}, {0, 0}});
    spline.knots = KvArray<double>({0, 0, 0, 0, 1, 1, 1, 1});
    s->appendEdgeLoop(KvDbHatchLoop::kExternal,
                      {KvDbHatchEdge::line({0, 0}, {10, 0}),
                       KvDbHatchEdge::arc({10, 5}, 5, degrees(270), degrees(450), true),
                       KvDbHatchEdge::ellipse({5, 10}, {5, 0}, 0.4, 0, degrees(180), true),
                       spline});
    add(model, s.get(), 3);
    s->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));

    const KvSmartPtr<KvDbHatch> u = KvDbHatch::createInstance();
    u->putNormal(KvGeVector3d(0, 0, -1));
    KvDbHatchEdge fitted;
    fitted.kind = KvDbHatchEdge::kSpline;
    fitted.degree = 2;
    fitted.rational = true;
    fitted.controlPoints = KvArray<KvGePoint2d>({{-3, 0}, {0, -4}, {3, 0}});
    fitted.knots = KvArray<double>({0, 0, 0, 1, 1, 1});
    fitted.weights = KvArray<double>({1, 0.5, 1});
    fitted.fitPoints = KvArray<KvGePoint2d>({{-3, 0}, {0, -2}, {3, 0}});
    fitted.startTangent = KvGeVector2d(0, -1);
    fitted.endTangent = KvGeVector2d(0, 1);
    u->appendEdgeLoop(KvDbHatchLoop::kExternal,
                      {KvDbHatchEdge::arc({0, 0}, 3, 0, degrees(180), false), fitted});
    add(model, u.get(), 5);
    u->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    u->putPatternSpace(0.75);
    u->putPatternAngle(degrees(30));
    u->putPatternDouble(true);
    putPatternLines(u.get(), {patternLine(30, {0, 0}, {-0.375, 0.6495190528}, {}),
                              patternLine(120, {0, 0}, {-0.6495190528, -0.375}, {})});

    if (withGradient) {
      const KvSmartPtr<KvDbHatch> g = KvDbHatch::createInstance();
      g->appendPolylineLoop(kOuterPolyline, KvArray<KvGePoint2d>({{20, 0}, {30, 0}, {30, 5}, {20, 5}}), {});
      add(model, g.get(), 256);
      g->setGradient(KvString(u"CYLINDER"), {rgb(255, 0, 0), rgb(0, 0, 255)}, KvArray<double>({0, 1}));
      g->putGradientOneColor(false);
      KvDbHatchImpl::of(g.get())->patternAngle_ = degrees(30);
    }

    const KvSmartPtr<KvDbHatch> c = KvDbHatch::createInstance();
    c->appendPolylineLoop(kOuterPolyline, KvArray<KvGePoint2d>({{50, 0}, {50, 10}, {60, 10}, {60, 0}}), {});
    c->appendPolylineLoop(kOutermostPolyline, KvArray<KvGePoint2d>({{53, 3}, {53, 7}, {57, 7}, {57, 3}}), {});
    add(model, c.get(), 4);
    c->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));

    const KvSmartPtr<KvDbBlockTableRecord> tile = KvDbBlockTableRecord::createInstance();
    tile->putName(KvString(u"TILE"));
    const KvDbObjectId tileId =
        openAs<KvDbSymbolTable>(drawing->blockTableId())->addRecord(tile.get());
    const KvSmartPtr<KvDbHatch> t = KvDbHatch::createInstance();
    t->appendPolylineLoop(kOuterPolyline, KvArray<KvGePoint2d>({{0, 0}, {1, 0}, {1, 1}}), {});
    add(tileId, t.get(), 2);
    t->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(tileId);
    reference->putPosition(KvGePoint3d(40, 0, 0));
    openAs<KvDbBlockTableRecord>(model)->addEntity(reference.get());
    return drawing;
  }
};

}  // namespace

TEST_F(KvqHatchDxf, EveryLoopAndEdgeKindSurvivesEveryVersionThatHoldsHatches) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  const std::pair<const char*, KvDb::DwgVersion> versions[] = {{"R2000", KvDb::kDwgAC1015},
                                                               {"R2018", KvDb::kDwgAC1032}};
  std::vector<const char*> sources;
  for (const auto& [name, version] : versions) {
    // A gradient is a hatch of 2004 and later.
    const KvSmartPtr<KvDbDatabase> drawing = makeFixture(version >= KvDb::kDwgAC1018);
    ASSERT_TRUE(saveDrawingFile(drawing.get(), temp.path(std::string("src_") + name + ".dxf"),
                                kFileTypeAsciiDxf, version));
    sources.push_back(name);
  }
  std::string manifest;
  auto convert = [&](const std::string& in, const std::string& out, const char* version,
                     bool binary) {
    std::vector<std::string> args = {"/InFile", in, "/OutFile", out, "/OutVer", version};
    if (binary) args.push_back("/BinDXF");
    const ProgramRun run = runProgram(temp, args);
    EXPECT_EQ(run.status, kExitConverted) << in << " -> " << out << "\n" << run.out << run.err;
    EXPECT_FALSE(neededRecovery(run.err)) << in << " needed the recovery:\n" << run.err;
  };
  for (const char* s : sources) {
    const std::string source = temp.path(std::string("src_") + s + ".dxf");
    for (const char* target : {"acad2000", "acad2004", "acad2018"}) {
      for (const bool binary : {false, true}) {
        if (binary && std::string(target) != "acad2018") continue;
        const std::string output =
            temp.path(std::string("out/") + s + "_" + target + (binary ? "_bin" : "") + ".dxf");
        convert(source, output, target, binary);
        const std::string t = target;
        manifest += source + "|" + output +
                    (t == "acad2000"   ? "|old\n"
                     : t == "acad2004" ? "|nofit\n"
                                       : "|hatch\n");
      }
    }
    // Through the DWG of 2000: written and read by the program, then given to the reader.
    const std::string dwg = temp.path(std::string("out/") + s + "_2000.dwg");
    convert(source, dwg, "acad2000", false);
    const std::string back = temp.path(std::string("out/") + s + "_2000_dwg.dxf");
    convert(dwg, back, "acad2018", false);
    manifest += source + "|" + back + "|old\n";
    for (const char* target : {"acad12", "acad13"}) {
      // Release 12 DWG: read back, the inserts are hatches again.
      if (std::string(target) == "acad12") {
        const std::string oldDwg = temp.path(std::string("out/") + s + "_" + target + ".dwg");
        convert(source, oldDwg, target, false);
        const std::string dwgBack = temp.path(std::string("out/") + s + "_" + target + "_dwg.dxf");
        convert(oldDwg, dwgBack, "acad2018", false);
        manifest += source + "|" + dwgBack + "|old\n";
      }
      const std::string output = temp.path(std::string("out/") + s + "_" + target + ".dxf");
      convert(source, output, target, false);
      manifest += source + "|" + output + "|replaced\n";
      // Read back, the inserts are hatches again.
      const std::string reread = temp.path(std::string("out/") + s + "_" + target + "_back.dxf");
      convert(output, reread, "acad2018", false);
      manifest += source + "|" + reread + "|old\n";
    }
  }
  writeText(temp.path("manifest.txt"), manifest);
  writeText(temp.path("compare.py"), std::string(kPythonProbeModule) + kCompare);
  const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), kvDxfProbePath(), temp.path("manifest.txt")});
  std::cout << compared.out;
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

}  // namespace kvqhatchdxftest
