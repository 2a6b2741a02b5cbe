// A drawing made by the engine and saved as DXF of every version, each converted by the program
// into every DXF version, and read by the independent library: the entities, layers, linetypes
// and blocks must come out with the values the source file holds.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <numbers>

#include "KvAppTestSupport.h"
#include "KvCmColor.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEngineTest.h"
#include "KvDbFace.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvGiLinetypeElement.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqindependentdxftest {

namespace {

// The versions the sources are saved in, with the program's name of the same version.
struct SourceVersion {
  const char* writerName;
  KvDb::DwgVersion writtenAs;
  const char* programName;
};
constexpr SourceVersion kSources[] = {
    {"R12", KvDb::kDwgAC1009, "acad12"},     {"R2000", KvDb::kDwgAC1015, "acad2000"},
    {"R2004", KvDb::kDwgAC1018, "acad2004"}, {"R2007", KvDb::kDwgAC1021, "acad2007"},
    {"R2010", KvDb::kDwgAC1024, "acad2010"}, {"R2013", KvDb::kDwgAC1027, "acad2013"},
    {"R2018", KvDb::kDwgAC1032, "acad2018"},
};

// Every DXF version the program writes, and the version the independent reader says a file of
// it holds (it reads Release 13 and 14 files as 2000 ones).
struct TargetVersion {
  const char* programName;
  const char* readAs;
};
constexpr TargetVersion kTargets[] = {
    {"acad12", "AC1009"},   {"acad13", "AC1015"},   {"acad14", "AC1015"},
    {"acad2000", "AC1015"}, {"acad2004", "AC1018"}, {"acad2007", "AC1021"},
    {"acad2010", "AC1024"}, {"acad2013", "AC1027"}, {"acad2018", "AC1032"},
};

// The fixture drawing: every entity kind the program has, with colours, linetypes, thickness and
// a reversed normal set on some, on layers of their own colours and linetypes, and a block with
// entities inserted twice. ELLIPSE does not exist before Release 13.
class KvqIndependentDxf : public KvDbEngineTest<> {
 protected:
  static double degrees(double angle) { return angle * std::numbers::pi / 180.0; }
  static KvCmColor indexColor(int16_t index) {
    KvCmColor color;
    color.setIndexColor(index);
    return color;
  }
  template <class Record>
  static KvDbObjectId addRecord(KvDbObjectId table, const KvSmartPtr<Record>& record) {
    return openAs<KvDbSymbolTable>(table)->addRecord(record.get());
  }
  static KvDbObjectId addLinetype(KvDbDatabase* drawing, const char16_t* name,
                                  const char16_t* description,
                                  std::initializer_list<double> dashes) {
    const KvSmartPtr<KvDbLinetypeTableRecord> linetype =
        KvDbLinetypeTableRecord::createInstance();
    linetype->putName(KvString(name));
    linetype->putDescription(KvString(description));
    for (double length : dashes) {
      KvGiLinetypeElement dash;
      dash.length = length;
      linetype->linetypeImpl()->elements().pushBack(dash);
    }
    // As the readers do: the length is summed from the dashes.
    linetype->linetypeImpl()->setPatternLength(0.0);
    return addRecord(drawing->linetypeTableId(), linetype);
  }
  static KvDbObjectId addLayer(KvDbDatabase* drawing, const char16_t* name, int16_t color,
                               KvDbObjectId linetype) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    layer->putColor(indexColor(color));
    if (!linetype.isNull()) layer->putLinetypeId(linetype);
    return addRecord(drawing->layerTableId(), layer);
  }
  static void add(KvDbObjectId space, KvDbEntity* entity, KvDbObjectId layer,
                  int16_t color = 256) {
    const KvDbObjectId id = openAs<KvDbBlockTableRecord>(space)->addEntity(entity);
    const KvSmartPtr<KvDbEntity> added = openAs<KvDbEntity>(id);
    added->putLayerId(layer);
    added->putColorIndex(color);
  }
  static KvSmartPtr<KvDbLine> line(const KvGePoint3d& from, const KvGePoint3d& to) {
    const KvSmartPtr<KvDbLine> made = KvDbLine::createInstance();
    made->putStartPoint(from);
    made->putEndPoint(to);
    return made;
  }
  static KvSmartPtr<KvDbCircle> circle(const KvGePoint3d& center, double radius) {
    const KvSmartPtr<KvDbCircle> made = KvDbCircle::createInstance();
    made->putCenter(center);
    made->putRadius(radius);
    return made;
  }
  static KvSmartPtr<KvDbPoint> point(const KvGePoint3d& at) {
    const KvSmartPtr<KvDbPoint> made = KvDbPoint::createInstance();
    made->putPosition(at);
    return made;
  }
  template <class Corners>
  static void putCorners(Corners* made, std::initializer_list<KvGePoint3d> corners) {
    int16_t i = 0;
    for (const KvGePoint3d& at : corners)
      made->putPointAt(i++, at);
  }
  static KvDbObjectId modelSpaceOf(KvDbDatabase* drawing) { return drawing->modelSpaceBlockId(); }

  // A new drawing holding the fixture; without ellipse for Release 12.
  KvSmartPtr<KvDbDatabase> makeFixture(bool withEllipse) {
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const KvDbObjectId dashed =
        addLinetype(drawing.get(), u"DASHED", u"Dashed __ __ __", {0.5, -0.25});
    const KvDbObjectId center2 = addLinetype(drawing.get(), u"CENTER2", u"Center ____ _ ____",
                                             {0.75, -0.125, 0.125, -0.125});
    const KvDbObjectId zero = openAs<KvDbSymbolTable>(drawing->layerTableId(), KvDb::openForReading)
                                  ->fetchRecordId(KvString(u"0"));
    const KvDbObjectId walls = addLayer(drawing.get(), u"WALLS", 1, dashed);
    const KvDbObjectId doors = addLayer(drawing.get(), u"DOORS", 5, KvDbObjectId());
    const KvDbObjectId furniture = addLayer(drawing.get(), u"FURNITURE", 30, center2);

    const KvSmartPtr<KvDbBlockTableRecord> chair = KvDbBlockTableRecord::createInstance();
    chair->putName(KvString(u"CHAIR"));
    chair->putOrigin(KvGePoint3d(0.5, 0.25, 0));
    const KvDbObjectId chairId = addRecord(drawing->blockTableId(), chair);
    add(chairId, line({0, 0, 0}, {1, 0, 0}).get(), zero);
    add(chairId, circle({0.5, 0.5, 0}, 0.375).get(), furniture, 3);
    add(chairId, point({0.25, 0.75, 0.5}).get(), zero);

    const KvDbObjectId model = modelSpaceOf(drawing.get());
    add(model, line({0, 0, 0}, {10.25, 4.5, 1.125}).get(), walls);
    const KvSmartPtr<KvDbLine> thick = line({-3.5, 2, 0}, {7, -1.75, 0});
    thick->putThickness(0.5);
    thick->putLinetypeId(center2);
    add(model, thick.get(), walls, 2);
    add(model, point({1.5, 2.5, 3.5}).get(), doors);
    add(model, circle({4, 5, 0}, 2.25).get(), doors, 6);
    const KvSmartPtr<KvDbCircle> reversed = circle({0, 0, 2}, 1.5);
    reversed->putNormal(KvGeVector3d(0, 0, -1));
    add(model, reversed.get(), furniture);
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putCenter(KvGePoint3d(2, 3, 0));
    arc->putRadius(1.75);
    arc->putStartAngle(degrees(30));
    arc->putEndAngle(degrees(210));
    add(model, arc.get(), walls);
    if (withEllipse) {
      const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
      ellipse->putEllipse(KvGePoint3d(5, 5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(3, 1, 0), 0.5,
                          0.25, 4.5);
      add(model, ellipse.get(), furniture);
    }
    const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
    putCorners(solid.get(), {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1.5, 0}});
    add(model, solid.get(), doors, 4);
    const KvSmartPtr<KvDbTrace> trace = KvDbTrace::createInstance();
    putCorners(trace.get(), {{3, 0, 0}, {5, 0, 0}, {3, 1, 0}, {5, 1, 0}});
    add(model, trace.get(), walls);
    const KvSmartPtr<KvDbFace> face = KvDbFace::createInstance();
    int16_t corner = 0;
    for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0.5),
                                  KvGePoint3d(1, 1, 1), KvGePoint3d(0, 1, 0.25)})
      face->setVertexAt(corner++, at);
    // Edges 1 and 3 invisible: the flags 5.
    face->makeEdgeInvisibleAt(0);
    face->makeEdgeInvisibleAt(2);
    add(model, face.get(), furniture);
    const KvSmartPtr<KvDbBlockReference> turned = KvDbBlockReference::createInstance();
    turned->putBlockRecordId(chairId);
    turned->putPosition(KvGePoint3d(6, 7, 0));
    turned->putScaleFactors(2, 1.5, 1);
    turned->putRotation(degrees(45));
    add(model, turned.get(), furniture);
    const KvSmartPtr<KvDbBlockReference> plain = KvDbBlockReference::createInstance();
    plain->putBlockRecordId(chairId);
    plain->putPosition(KvGePoint3d(-2, -3, 0));
    add(model, plain.get(), doors);
    const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
    text->putTextString(KvString(u"Door 1"));
    text->putHeight(0.75);
    text->putRotation(degrees(30));
    text->putWidthFactor(0.8);
    text->putOblique(degrees(15));
    add(model, text.get(), doors);
    return drawing;
  }
};

// Compares each written file with its source through the probe's view of both. argv: the probe,
// then a manifest of lines "source|output|version the reader must report|version written". Prints
// one line per difference and exits 1 when there is any.
const char* const kCompare = R"PY(
import importlib.util, math, sys
spec = importlib.util.spec_from_file_location("kv_dxf_probe", sys.argv[1])
probe = importlib.util.module_from_spec(spec)
spec.loader.exec_module(probe)

# The values an entity keeps whatever the version, with the value an absent one stands for.
PORTABLE = {
    "layer": None, "color": 256, "linetype": "BYLAYER", "thickness": 0.0,
    "extrusion": [0.0, 0.0, 1.0], "invisible": 0,
    "start": None, "end": None, "location": None, "center": None, "radius": None,
    "start_angle": None, "end_angle": None, "major_axis": None, "ratio": None,
    "start_param": None, "end_param": None,
    "vtx0": None, "vtx1": None, "vtx2": None, "vtx3": None,
    "name": None, "insert": None, "xscale": 1.0, "yscale": 1.0, "zscale": 1.0, "rotation": 0.0,
    "column_count": 1, "row_count": 1, "column_spacing": 0.0, "row_spacing": 0.0,
    "text": None, "height": None, "width": 1.0, "oblique": 0.0, "text_generation_flag": 0,
    "halign": 0, "valign": 0,
}
# Release 12 has no ellipse: a polyline through its points stands in its place, whose values
# are not the ellipse's.
REPLACED_IN = {"AC1009": {"ELLIPSE": "POLYLINE"}}

def same(a, b):
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)
    if isinstance(a, str) and isinstance(b, str):
        return a.upper() == b.upper()
    return a == b

def compare_entities(where, want, got, problems):
    if [e["type"] for e in want] != [e["type"] for e in got]:
        problems.append("%s: entity kinds %s, read back %s" % (
            where, [e["type"] for e in want], [e["type"] for e in got]))
        return
    for i, (w, g) in enumerate(zip(want, got)):
        if w["attribs"] is None:
            continue
        for key, default in PORTABLE.items():
            a = w["attribs"].get(key, default)
            b = g["attribs"].get(key, default)
            if not same(a, b):
                problems.append("%s: %s #%d %s: %r, read back %r" % (where, w["type"], i, key, a, b))

sources = {}
problems = []
for line in open(sys.argv[2]).read().splitlines():
    source, output, version, written = line.split("|")
    if source not in sources:
        sources[source] = probe.probe(source)
    src = sources[source]
    where = output
    try:
        out = probe.probe(output)
    except Exception as error:
        problems.append("%s: unreadable: %s" % (where, error))
        continue
    if out["dxfversion"] != version:
        problems.append("%s: version %s, expected %s" % (where, out["dxfversion"], version))
    for e in probe.findings(out):
        problems.append("%s: audit: %s" % (where, e))
    # Release 14 and older files hold their record names in capitals.
    upper_layers = {k.upper(): v for k, v in out["layerprops"].items()}
    for name, props in src["layerprops"].items():
        got = upper_layers.get(name.upper())
        if got is None:
            problems.append("%s: layer %s missing" % (where, name))
        elif not all(same(props[k], got.get(k)) for k in props):
            problems.append("%s: layer %s %r, read back %r" % (where, name, props, got))
    upper_patterns = {k.upper(): v for k, v in out["linetypepatterns"].items()}
    for name, pattern in src["linetypepatterns"].items():
        if name.upper() not in upper_patterns:
            problems.append("%s: linetype %s missing" % (where, name))
        elif not same(pattern, upper_patterns[name.upper()]):
            problems.append("%s: linetype %s %r, read back %r" % (
                where, name, pattern, upper_patterns[name.upper()]))
    # Reading a Release 13 or 14 file, the reader upgrades it and adds its arrow blocks.
    added = {n for n in out["blocks"] if n not in src["blocks"]}
    if written in ("acad13", "acad14"):
        added = {n for n in added if not n.startswith("_")}
    if any(n not in out["blocks"] for n in src["blocks"]) or added:
        problems.append("%s: blocks %s, read back %s" % (where, sorted(src["blocks"]), sorted(out["blocks"])))
    for name in src["blocks"]:
        if name in out["blocks"]:
            if not same(src["blockbases"][name], out["blockbases"][name]):
                problems.append("%s: block %s base %r, read back %r" % (
                    where, name, src["blockbases"][name], out["blockbases"][name]))
            compare_entities(where + " block " + name, src["blocks"][name], out["blocks"][name], problems)
    replaced = REPLACED_IN.get(version, {})
    want = [{"type": replaced[e["type"]], "attribs": None} if e["type"] in replaced else e
            for e in src["modelspace"]]
    compare_entities(where + " model space", want, out["modelspace"], problems)
    compare_entities(where + " paper space", src["paperspace"], out["paperspace"], problems)
# The records of each source that its conversion to its own version has fewer of, by record
# name as the ASCII file lists them: what the program left out (informative; the values above
# are what must hold).
def records(path):
    lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    counts = {}
    for i in range(0, len(lines) - 1, 2):
        if lines[i].strip() == "0":
            counts[lines[i + 1].strip()] = counts.get(lines[i + 1].strip(), 0) + 1
    return counts
for line in open(sys.argv[2]).read().splitlines():
    source, output, version, written = line.split("|")
    if output.endswith("_same.dxf"):
        had, kept = records(source), records(output)
        lost = ["%s %d of %d" % (n, had[n] - kept.get(n, 0), had[n])
                for n in sorted(had) if had[n] > kept.get(n, 0)]
        print("records left out of %s: %s" % (source.rsplit("/", 1)[-1], ", ".join(lost) or "none"))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

}  // namespace

TEST_F(KvqIndependentDxf, EveryVersionConvertsToEveryVersionWithTheSameContents) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  for (const SourceVersion& s : kSources) {
    const KvSmartPtr<KvDbDatabase> drawing = makeFixture(s.writtenAs != KvDb::kDwgAC1009);
    ASSERT_TRUE(saveDrawingFile(drawing.get(),
                                temp.path(std::string("src_") + s.writerName + ".dxf"),
                                kFileTypeAsciiDxf, s.writtenAs));
  }

  std::string manifest;
  std::map<std::string, std::string> recoveries;
  for (const SourceVersion& s : kSources) {
    const std::string source = temp.path(std::string("src_") + s.writerName + ".dxf");
    for (const TargetVersion& t : kTargets) {
      // ASCII in every version; binary in the source's own version and in Release 12.
      const bool sameVersion = std::string(t.programName) == s.programName;
      const bool release12 = std::string(t.programName) == "acad12";
      for (const bool binary : {false, true}) {
        if (binary && !sameVersion && !release12) continue;
        const std::string output =
            temp.path(std::string("out/") + s.writerName + "_" + t.programName +
                      (binary ? "_bin" : "") + (sameVersion && !binary ? "_same" : "") + ".dxf");
        std::vector<std::string> args = {"/InFile", source,    "/OutFile",
                                         output,    "/OutVer", t.programName};
        if (binary) args.push_back("/BinDXF");
        const ProgramRun run = runProgram(temp, args);
        ASSERT_EQ(run.status, kExitConverted) << s.writerName << " -> " << t.programName << "\n"
                                              << run.out << run.err;
        // A load that needed the recovery says why on the error output; whether it did is the
        // same for every target.
        if (neededRecovery(run.err)) recoveries[s.writerName] = run.err;
        manifest += source + "|" + output + "|" + t.readAs + "|" + t.programName + "\n";
      }
    }
  }
  for (const SourceVersion& s : kSources) {
    const std::string& note = recoveries[s.writerName];
    std::cout << "[ fixture  ] " << s.writerName << ": "
              << (note.empty() ? std::string("loaded without recovery\n") : note);
    // Every class these files hold exists: each must load as it is, without the recovery.
    EXPECT_TRUE(note.empty()) << s.writerName << " needed the recovery:\n" << note;
  }

  writeText(temp.path("manifest.txt"), manifest);
  writeText(temp.path("compare.py"), kCompare);
  const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), kvDxfProbePath(), temp.path("manifest.txt")});
  std::cout << compared.out;
  EXPECT_EQ(compared.status, 0) << compared.err;
}

}  // namespace kvqindependentdxftest
