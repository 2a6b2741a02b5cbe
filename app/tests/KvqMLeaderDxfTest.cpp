// Multileaders with text and with block content and attributes, several roots and leader lines,
// made by the engine and saved as DXF of Releases 2010 and 2018, converted by the program into
// DXF of Releases 2010 to 2018 and into DWG of Releases 2000 to 2018 and back: the independent
// library reads every result with a clean audit and finds each multileader as it was in the
// source.

#include <gtest/gtest.h>

#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbSymbolTable.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqmleaderdxftest {

namespace {

// argv: the probe, the source, then the converted files. A DXF of Release 2010 has no leader extension
// (group 295, from 2013 on). Prints one line per difference and exits 1 when there is any.
const char* const kCompare = R"PY(
import sys, ezdxf

def name_of(doc, handle):
    e = doc.entitydb.get(handle)
    return e.dxf.name if e is not None and e.dxf.hasattr("name") else None

def plain(doc, value, key=""):
    if key.endswith("handle"):
        return ("name", name_of(doc, value))
    if type(value).__name__ in probe.VECTOR_TYPES or (
            isinstance(value, tuple) and all(isinstance(x, float) for x in value)):
        return tuple(round(float(x), 9) for x in value)
    if isinstance(value, float):
        return round(value, 9)
    if isinstance(value, (list, tuple)):
        return [plain(doc, v) for v in value]
    if hasattr(value, "__dict__"):
        return {k: plain(doc, v, k) for k, v in vars(value).items()}
    return value

# Handles of objects a copy gives anew, or that the writer may leave null.
SKIP = {"handle", "owner", "style_handle", "arrow_head_handle", "leader_linetype_handle",
        "text_style_handle", "line_type_handle", "reactors"}

def leaders(doc):
    out = []
    for e in doc.modelspace().query("MULTILEADER"):
        attribs = {k: plain(doc, v, k) for k, v in e.dxf.all_existing_dxf_attribs().items()
                   if k not in SKIP}
        context = plain(doc, e.context)
        for part in ("mtext", "block"):
            if isinstance(context.get(part), dict):
                for k in list(context[part]):
                    if k in SKIP:
                        del context[part][k]
        attribs["context"] = context
        attribs["block_attribs"] = [(name_of(doc, a.handle) or "", a.index, a.text, round(a.width, 9))
                                    for a in e.block_attribs]
        out.append(attribs)
    return out

def diff(path, where, a, b, problems):
    if isinstance(a, dict) and isinstance(b, dict):
        for k in a:
            if k in SKIP:
                continue
            if k not in b:
                problems.append("%s: %s.%s missing" % (path, where, k))
            else:
                diff(path, where + "." + k, a[k], b[k], problems)
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            problems.append("%s: %s has %d entries, read back %d" % (path, where, len(a), len(b)))
        for i, (x, y) in enumerate(zip(a, b)):
            diff(path, "%s[%d]" % (where, i), x, y, problems)
    elif a != b:
        problems.append("%s: %s: %r, read back %r" % (path, where, a, b))

source = leaders(ezdxf.readfile(sys.argv[2]))
problems = []
for path in sys.argv[3:]:
    doc, auditor = probe.read_and_audit(path)
    for finding in probe.findings(probe.audit_of(doc, auditor)):
        problems.append("%s: audit %s" % (path, finding))
    got = leaders(doc)
    if len(got) != len(source):
        problems.append("%s: %d multileaders for %d" % (path, len(got), len(source)))
    proxies = [e for e in doc.modelspace() if e.dxftype() == "ACAD_PROXY_ENTITY"]
    if proxies:
        problems.append("%s: %d proxy entities" % (path, len(proxies)))
    release2010 = path.endswith("_acad2010.dxf") or path.endswith("_acad2010_bin.dxf")
    for i, (want, have) in enumerate(zip(source, got)):
        if release2010:
            want = dict(want)
            want.pop("leader_extend_to_text", None)
        diff(path, "multileader %d" % i, want, have, problems)
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

// argv: the probe, then the files to check. Each must audit clean (no error and no fix), hold no multileader, and hold two block
// references whose blocks carry entities reaching every leader's arrow tip (the first vertex of
// each leader line the fixture makes). Prints one line per problem and exits 1 when there is any.
const char* const kExplodedCheck = R"PY(
import sys, ezdxf

TIPS = [(-5, -3), (-6, 4), (15, -3), (20, -3), (45, -3)]

def world(point, normal):
    # The arbitrary axis rule: the x axis of a plane whose normal is near z is y x normal, else
    # z x normal; y completes the right-handed frame.
    nx, ny, nz = normal
    length = (nx * nx + ny * ny + nz * nz) ** 0.5
    nx, ny, nz = nx / length, ny / length, nz / length
    if abs(nx) < 1 / 64 and abs(ny) < 1 / 64:
        ax = (nz, 0.0, -nx)
    else:
        ax = (-ny, nx, 0.0)
    length = (ax[0] ** 2 + ax[1] ** 2 + ax[2] ** 2) ** 0.5
    ax = tuple(c / length for c in ax)
    ay = (ny * ax[2] - nz * ax[1], nz * ax[0] - nx * ax[2], nx * ax[1] - ny * ax[0])
    x, y = float(point[0]), float(point[1])
    z = float(point[2]) if len(point) > 2 else 0.0
    return tuple(x * a + y * b + z * n for a, b, n in zip(ax, ay, (nx, ny, nz)))

def points(e):
    # In world coordinates: the points of the planar kinds are in the plane of their extrusion.
    t = e.dxftype()
    normal = e.dxf.get("extrusion", (0.0, 0.0, 1.0))
    if t == "LINE":
        return [e.dxf.start, e.dxf.end]
    if t == "LWPOLYLINE":
        return [world(p[:2], normal) for p in e.get_points()]
    if t == "POLYLINE":
        if e.is_2d_polyline:
            return [world(v.dxf.location, normal) for v in e.vertices]
        return [v.dxf.location for v in e.vertices]
    if t in ("SOLID", "TRACE"):
        return [world(e.dxf.get(k), normal) for k in ("vtx0", "vtx1", "vtx2", "vtx3")
                if e.dxf.hasattr(k)]
    if t == "3DFACE":
        return [e.dxf.get(k) for k in ("vtx0", "vtx1", "vtx2", "vtx3") if e.dxf.hasattr(k)]
    if t == "INSERT":
        return [world(e.dxf.insert, normal)]
    return []

problems = []
for path in sys.argv[2:]:
    doc, auditor = probe.read_and_audit(path)
    for finding in probe.findings(probe.audit_of(doc, auditor)):
        problems.append("%s: audit %s" % (path, finding))
    msp = doc.modelspace()
    if len(msp.query("MULTILEADER")):
        problems.append("%s: a multileader is left" % path)
    inserts = [i for i in msp.query("INSERT") if len(doc.blocks.get(i.dxf.name) or []) > 1]
    if len(inserts) != 2:
        problems.append("%s: %d block references of parts for 2 multileaders" % (path, len(inserts)))
    reached = []
    for i in inserts:
        for e in doc.blocks.get(i.dxf.name):
            reached += [(float(p[0]), float(p[1])) for p in points(e)]
    for tip in TIPS:
        if not any(abs(x - tip[0]) < 1e-6 and abs(y - tip[1]) < 1e-6 for x, y in reached):
            problems.append("%s: nothing reaches the arrow tip %r" % (path, tip))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

// A text multileader of three leader lines on two roots, and a block multileader, turned and
// scaled, whose block carries two attributes with values of their own and has a leader on each
// side. The first vertex of each leader line is its arrow tip.
class KvqMLeaderDxf : public KvDbDrawingEngineTest<> {
 protected:
  void makeFixture() {
    style = database->multileaderStyleIdLoaded();
    ASSERT_FALSE(style.isNull());
    standardText = openAs<KvDbSymbolTable>(database->textStyleTableId(), KvDb::openForReading)
                       ->fetchRecordId(KvString(u"Standard"));
    ASSERT_FALSE(standardText.isNull());
    addTagBlock();
    addEntity(makeTextLeader().get());
    addEntity(makeBlockLeader().get());
  }

  KvDbObjectId addEntity(KvDbEntity* entity) {
    return openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(entity);
  }

  // TAG: a circle and the attribute definitions ONE and TWO.
  void addTagBlock() {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"TAG"));
    tag = openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putRadius(1.0);
    block->addEntity(circle.get());
    const std::pair<const KvChar*, double> definitions[] = {{u"ONE", 0.0}, {u"TWO", -0.5}};
    for (const auto& [name, y] : definitions) {
      const KvSmartPtr<KvDbAttributeDefinition> d = KvDbAttributeDefinition::createInstance();
      d->putTag(KvString(name));
      d->putTextString(KvString(u""));
      d->putPosition(KvGePoint3d(0.0, y, 0.0));
      d->putHeight(0.25);
      definitionIds.push_back(block->addEntity(d.get()));
    }
  }

  // A root whose landing meets the content at the connection point, reached from the side the
  // direction comes from, with a line through each list of vertices.
  static MLeaderRoot leaderRoot(int32_t index, int32_t firstLine, const KvGePoint3d& connection,
                                const KvGeVector3d& direction,
                                std::initializer_list<std::initializer_list<KvGePoint3d>> lines) {
    MLeaderRoot r;
    r.connectionPointSet = true;
    r.doglegDirectionSet = true;
    r.connectionPoint = connection;
    r.doglegDirection = direction;
    r.rootIndex = index;
    r.doglegLength = 0.5;
    for (const auto& vertices : lines) {
      MLeaderLine l;
      for (const KvGePoint3d& v : vertices)
        l.vertices.pushBack(v);
      l.lineIndex = firstLine++;
      l.rootIndex = index;
      r.lines.pushBack(l);
    }
    return r;
  }

  // The values every multileader here shares. Its first close lays it out, keeping the lines on
  // their roots: the landings then meet the content where the engine puts them.
  void commonValues(KvDbMLeaderImpl* impl) const {
    impl->layoutFlags = KvDbMLeaderImpl::kLayoutKeepGrouping;
    impl->styleId = style;
    impl->textStyleId = standardText;
    impl->leaderLinetypeId = database->byLayerLinetypeId();
    impl->doglegLength = 0.5;
    impl->leaderExtendedToText = true;
  }

  KvSmartPtr<KvDbMLeader> makeTextLeader() const {
    const KvSmartPtr<KvDbMLeader> m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    commonValues(impl);
    impl->contentType = 2;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    // Two lines on the left, one on the right.
    c.appendRoot(leaderRoot(0, 0, {-0.5, 0.0, 0.0}, {1.0, 0.0, 0.0},
                            {{{-5.0, -3.0, 0.0}, {-2.0, -1.0, 0.0}}, {{-6.0, 4.0, 0.0}}}));
    c.appendRoot(leaderRoot(1, 2, {7.5, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {{{15.0, -3.0, 0.0}}}));
    c.contentScale = 1.0;
    c.contentBasePoint = {0.0, 0.0, 0.0};
    c.textHeight = 0.5;
    c.arrowheadSize = 0.25;
    c.landingGap = 0.125;
    c.planeOrigin = {0.0, 0.0, 0.0};
    c.rebuildPlane();
    auto* t = static_cast<MLContent_Text*>(c.setContentType(2));
    t->text = KvString(u"Line one\\Ptwo");
    t->textStyleId = standardText;
    t->location = {0.125, 0.5, 0.0};
    t->direction = {1.0, 0.0, 0.0};
    t->boundaryWidth = 4.0;
    t->boundaryHeight = 1.0;
    m->putColorIndex(256);
    return m;
  }

  KvSmartPtr<KvDbMLeader> makeBlockLeader() const {
    const KvSmartPtr<KvDbMLeader> m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    commonValues(impl);
    impl->contentType = 1;
    impl->blockId = tag;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.appendRoot(leaderRoot(0, 0, {28.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {{{20.0, -3.0, 0.0}}}));
    c.appendRoot(leaderRoot(1, 1, {32.0, 0.0, 0.0}, {-1.0, 0.0, 0.0},
                            {{{45.0, -3.0, 0.0}, {42.0, 0.0, 0.0}}}));
    c.contentScale = 1.0;
    c.contentBasePoint = {30.0, 0.0, 0.0};
    c.textHeight = 0.25;
    c.arrowheadSize = 0.25;
    c.landingGap = 0.125;
    c.planeOrigin = {30.0, 0.0, 0.0};
    c.rebuildPlane();
    const double rotation = 15.0 * std::numbers::pi / 180.0;
    auto* b = static_cast<MLContent_Block*>(c.setContentType(1));
    b->blockRecordId = tag;
    b->location = {30.0, 0.0, 0.0};
    b->rotation = rotation;
    b->scale = {2.0, 2.0, 2.0};
    b->transform = KvGeMatrix3d::translationMatrix(KvGeVector3d(30.0, 0.0, 0.0)) *
                   KvGeMatrix3d::rotationMatrix(rotation, KvGeVector3d(0.0, 0.0, 1.0)) *
                   KvGeMatrix3d::uniformScaleMatrix(2.0);
    const KvChar* texts[] = {u"A-1", u"B-2"};
    for (int i = 0; i < 2; ++i) {
      MLeaderBlockAttribute a;
      a.attributeDefinitionId = definitionIds[size_t(i)];
      a.text = KvString(texts[i]);
      a.index = int16_t(i + 1);
      a.width = 0.0;
      impl->blockAttributes.pushBack(a);
    }
    m->putColorIndex(256);
    return m;
  }

  KvDbObjectId style, standardText, tag;
  std::vector<KvDbObjectId> definitionIds;
};

}  // namespace

TEST_F(KvqMLeaderDxf, MultileadersKeepEveryValueThroughDxfAndDwg) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  ASSERT_NO_FATAL_FAILURE(makeFixture());
  writeText(temp.path("compare.py"), std::string(kPythonProbeModule) + kCompare);
  const std::pair<const char*, KvDb::DwgVersion> sources[] = {{"R2010", KvDb::kDwgAC1024},
                                                              {"R2018", KvDb::kDwgAC1032}};
  for (const auto& [sourceVersion, version] : sources) {
    SCOPED_TRACE(sourceVersion);
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, version));
    std::vector<std::string> compare = {temp.path("compare.py"), kvDxfProbePath(), source};
    for (const char* target : {"acad2010", "acad2013", "acad2018"}) {
      for (const bool binary : {false, true}) {
        const std::string output = temp.path(std::string("out_") + sourceVersion + "_" + target +
                                             (binary ? "_bin" : "") + ".dxf");
        std::vector<std::string> args = {"/InFile", source, "/OutFile", output, "/OutVer", target};
        if (binary) args.push_back("/BinDXF");
        const ProgramRun run = runProgram(temp, args);
        ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
        compare.push_back(output);
      }
    }
    for (const char* target : {"acad2000", "acad2004", "acad2007", "acad2010", "acad2013",
                               "acad2018"}) {
      SCOPED_TRACE(std::string("DWG ") + target);
      const std::string dwg = temp.path(std::string("out_") + sourceVersion + "_" + target + ".dwg");
      const ProgramRun toDwg = runProgram(temp, {"/InFile", source, "/OutFile", dwg, "/OutVer", target});
      ASSERT_EQ(toDwg.status, kExitConverted) << toDwg.out << toDwg.err;
      const std::string back = dwg + ".dxf";
      const ProgramRun toDxf = runProgram(temp, {"/InFile", dwg, "/OutFile", back, "/OutVer", "acad2018"});
      ASSERT_EQ(toDxf.status, kExitConverted) << toDxf.out << toDxf.err;
      EXPECT_FALSE(neededRecovery(toDxf.err)) << toDxf.err;
      compare.push_back(back);
    }
    const ProgramRun compared = runPythonScript(temp, compare);
    std::cout << compared.out;
    EXPECT_EQ(compared.status, 0) << compared.err;
  }
}

// Release 14 and older targets: a DXF of Release 14 keeps a proxy; Release 13 and 12 get each
// multileader as a block reference to its exploded parts.
TEST_F(KvqMLeaderDxf, OlderTargetsKeepAProxyOrTheExplodedBlock) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  ASSERT_NO_FATAL_FAILURE(makeFixture());
  const std::string source = temp.path("src.dxf");
  ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1032));
  {
    // Release 14 DXF with round-trip data on (the default): one proxy entity per multileader.
    const std::string output = temp.path("out_acad14.dxf");
    const ProgramRun run = runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", "acad14"});
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    const std::string text = textOf(output);
    size_t proxies = 0;
    for (size_t at = text.find("\nACAD_PROXY_ENTITY"); at != std::string::npos;
         at = text.find("\nACAD_PROXY_ENTITY", at + 1))
      ++proxies;
    EXPECT_EQ(proxies, 2u);
    // The class stays listed for the proxies; no entity record of it is written.
    EXPECT_EQ(text.find("  0\r\nMULTILEADER"), std::string::npos);
    EXPECT_EQ(text.find("  0\nMULTILEADER"), std::string::npos);
  }
  // Release 13 and 12, DXF and DWG alike: each multileader becomes a block of its parts, so
  // nothing is left out or reported; a DWG is read back through a DXF of Release 2018.
  writeText(temp.path("exploded.py"), std::string(kPythonProbeModule) + kExplodedCheck);
  std::vector<std::string> check = {temp.path("exploded.py"), kvDxfProbePath()};
  for (const char* target : {"acad12", "acad13"}) {
    for (const char* extension : {".dxf", ".dwg"}) {
      SCOPED_TRACE(std::string(target) + extension);
      const std::string output = temp.path(std::string("out_") + target + extension);
      const ProgramRun run =
          runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", target});
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      EXPECT_EQ((run.out + run.err).find("MULTILEADER"), std::string::npos) << run.out << run.err;
      if (std::string(extension) == ".dxf") {
        check.push_back(output);
        continue;
      }
      const std::string back = output + ".dxf";
      const ProgramRun toDxf =
          runProgram(temp, {"/InFile", output, "/OutFile", back, "/OutVer", "acad2018"});
      ASSERT_EQ(toDxf.status, kExitConverted) << toDxf.out << toDxf.err;
      EXPECT_FALSE(neededRecovery(toDxf.err)) << toDxf.err;
      check.push_back(back);
    }
  }
  const ProgramRun checked = runPythonScript(temp, check);
  std::cout << checked.out;
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

}  // namespace kvqmleaderdxftest
