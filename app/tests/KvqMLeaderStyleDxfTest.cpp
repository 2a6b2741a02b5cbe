// Multileader styles written by another program (the independent DXF library's writer) are
// loaded as multileader styles, not proxies, and written back with their values: the same
// library reads every converted file with a clean audit and finds each style as it was made.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqmleaderstyledxftest {

namespace {

// A drawing with the writer's own styles and one whose values all differ from the defaults.
const char* const kMakeFixture = R"PY(
import sys, ezdxf
doc = ezdxf.new(sys.argv[2])
style = doc.mleader_styles.new("Callout")
for key, value in {
        "content_type": 1, "draw_mleader_order_type": 0, "draw_leader_order_type": 1,
        "max_leader_segments_points": 5, "first_segment_angle_constraint": 0.25,
        "second_segment_angle_constraint": 0.5, "leader_type": 2,
        "leader_line_color": -1023410171, "leader_lineweight": 35, "has_landing": 0,
        "landing_gap_size": 0.75, "has_dogleg": 0, "dogleg_length": 1.5,
        "arrow_head_size": 0.3, "default_text_content": "Note",
        "text_left_attachment_type": 3, "text_right_attachment_type": 4, "text_angle_type": 2,
        "text_alignment_type": 1, "text_color": -1023410174, "char_height": 0.35,
        "has_text_frame": 1, "text_align_always_left": 1, "align_space": 4.5,
        "block_color": -1056964608, "block_scale_x": 2.0, "block_scale_y": 3.0,
        "block_scale_z": 4.0, "has_block_rotation": 0, "block_rotation": 1.25,
        "block_connection_type": 1, "scale": 2.5, "overwrite_property_value": 1,
        "break_gap_size": 0.0625, "text_attachment_direction": 1,
        "text_bottom_attachment_type": 8, "text_top_attachment_type": 2}.items():
    style.dxf.set(key, value)
doc.saveas(sys.argv[1])
)PY";

// argv: the probe, the source, then the converted files with the version each holds. Prints one line per
// difference and exits 1 when there is any.
const char* const kCompare = R"PY(
import sys, ezdxf
# Handles may be given anew; the text style is compared by name.
SKIP = {"handle", "owner", "text_style_handle", "leader_linetype_handle", "arrow_head_handle",
        "block_record_handle"}
# Groups that Release 2007 files do not have.
R2010_ONLY = {"unknown1", "text_attachment_direction", "text_bottom_attachment_type",
              "text_top_attachment_type"}
def styles(doc):
    out = {}
    for style in doc.objects.query("MLEADERSTYLE"):
        attribs = dict(style.dxf.all_existing_dxf_attribs())
        handle = attribs.get("text_style_handle")
        attribs["text_style"] = doc.entitydb[handle].dxf.name if handle in doc.entitydb else None
        out[style.dxf.name] = attribs
    return out
source = styles(ezdxf.readfile(sys.argv[2]))
problems = []
for path, version in zip(sys.argv[3::2], sys.argv[4::2]):
    doc, auditor = probe.read_and_audit(path)
    for finding in probe.findings(probe.audit_of(doc, auditor)):
        problems.append("%s: audit %s" % (path, finding))
    got = styles(doc)
    proxies = [e.dxftype() for e in doc.objects if e.dxftype() == "ACAD_PROXY_OBJECT"]
    if proxies:
        problems.append("%s: %d proxy objects" % (path, len(proxies)))
    for name, want in source.items():
        if name not in got:
            problems.append("%s: style %s missing" % (path, name))
            continue
        for key, value in want.items():
            if key in SKIP or (version == "AC1021" and key in R2010_ONLY):
                continue
            # A style made without text style is given the drawing's first one by our audit.
            if key == "text_style" and value is None:
                continue
            other = got[name].get(key)
            same = abs(value - other) < 1e-12 if isinstance(value, float) and isinstance(other, (int, float)) else value == other
            if not same:
                problems.append("%s: style %s %s: %r, read back %r" % (path, name, key, value, other))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

struct Conversion {
  const char* writerName;
  const char* programName;
  const char* readAs;
};

TEST(KvqMLeaderStyleDxf, StylesOfAnotherWriterAreLoadedAndWrittenBack) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixture);
  writeText(temp.path("compare.py"), std::string(kPythonProbeModule) + kCompare);
  const Conversion conversions[] = {
      {"R2018", "acad2018", "AC1032"},
      {"R2013", "acad2013", "AC1027"},
      {"R2010", "acad2010", "AC1024"},
      {"R2007", "acad2007", "AC1021"},
  };
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(c.writerName);
    const std::string source = temp.path(std::string("src_") + c.writerName + ".dxf");
    const ProgramRun made = runPythonScript(temp, {temp.path("make.py"), source, c.writerName});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> compare = {temp.path("compare.py"), kvDxfProbePath(), source};
    for (const bool binary : {false, true}) {
      const std::string output =
          temp.path(std::string("out_") + c.writerName + (binary ? "_bin" : "") + ".dxf");
      std::vector<std::string> args = {"/InFile", source,    "/OutFile",
                                       output,    "/OutVer", c.programName};
      if (binary) args.push_back("/BinDXF");
      const ProgramRun run = runProgram(temp, args);
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      compare.push_back(output);
      compare.push_back(c.readAs);
    }
    const ProgramRun compared = runPythonScript(temp, compare);
    std::cout << compared.out;
    EXPECT_EQ(compared.status, 0) << compared.err;
  }
}

}  // namespace

}  // namespace kvqmleaderstyledxftest
