// Multileaders written by another program (the independent DXF library's writer), with text and
// with block content and attributes, several roots and leader lines, converted by the program
// into DXF of Releases 2010 to 2018 and into DWG of Releases 2000 to 2018 and back: the same
// library reads every result with a clean audit and finds each multileader as it was made.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqmleaderdxftest {

namespace {

const char* const kMakeFixture = R"PY(
import sys, ezdxf
from ezdxf.render import mleader
from ezdxf.math import Vec2
doc = ezdxf.new(sys.argv[2])
msp = doc.modelspace()
b = msp.add_multileader_mtext("Standard")
b.set_content("Line one\\Ptwo", char_height=0.5)
b.add_leader_line(mleader.ConnectionSide.left, [Vec2(-5, -3), Vec2(-2, -1)])
b.add_leader_line(mleader.ConnectionSide.left, [Vec2(-6, 4)])
b.add_leader_line(mleader.ConnectionSide.right, [Vec2(15, -3)])
b.build(insert=Vec2(0, 0))
blk = doc.blocks.new("TAG")
blk.add_circle((0, 0), 1)
blk.add_attdef("ONE", (0, 0), dxfattribs={"height": 0.25})
blk.add_attdef("TWO", (0, -0.5), dxfattribs={"height": 0.25})
b = msp.add_multileader_block("Standard")
b.set_content(name="TAG", scale=2.0)
b.set_attribute("ONE", "A-1")
b.set_attribute("TWO", "B-2")
b.add_leader_line(mleader.ConnectionSide.left, [Vec2(20, -3)])
b.add_leader_line(mleader.ConnectionSide.right, [Vec2(45, -3), Vec2(42, 0)])
b.build(insert=Vec2(30, 0), rotation=15)
doc.saveas(sys.argv[1])
)PY";

// argv: the probe, the source, then the converted files. A DXF of Release 2010 has no leader extension
// (group 295, from 2013 on). Prints one line per difference and exits 1 when there is any.
const char* const kCompare = R"PY(
import sys, ezdxf
from ezdxf.math import Vec3

def name_of(doc, handle):
    e = doc.entitydb.get(handle)
    return e.dxf.name if e is not None and e.dxf.hasattr("name") else None

def plain(doc, value, key=""):
    if key.endswith("handle"):
        return ("name", name_of(doc, value))
    if isinstance(value, Vec3) or (isinstance(value, tuple) and all(isinstance(x, float) for x in value)):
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

def points(e):
    t = e.dxftype()
    if t == "LINE":
        return [e.dxf.start, e.dxf.end]
    if t == "LWPOLYLINE":
        return [p[:2] for p in e.get_points()]
    if t == "POLYLINE":
        return [v.dxf.location for v in e.vertices]
    if t in ("SOLID", "TRACE", "3DFACE"):
        return [e.dxf.get(k) for k in ("vtx0", "vtx1", "vtx2", "vtx3") if e.dxf.hasattr(k)]
    if t == "INSERT":
        return [e.dxf.insert]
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

}  // namespace

TEST(KvqMLeaderDxf, MultileadersKeepEveryValueThroughDxfAndDwg) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixture);
  writeText(temp.path("compare.py"), std::string(kPythonProbeModule) + kCompare);
  for (const char* sourceVersion : {"R2010", "R2018"}) {
    SCOPED_TRACE(sourceVersion);
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    const ProgramRun made = runPythonScript(temp, {temp.path("make.py"), source, sourceVersion});
    ASSERT_EQ(made.status, 0) << made.err;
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
TEST(KvqMLeaderDxf, OlderTargetsKeepAProxyOrTheExplodedBlock) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixture);
  const std::string source = temp.path("src.dxf");
  ASSERT_EQ(runPythonScript(temp, {temp.path("make.py"), source, "R2018"}).status, 0);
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
