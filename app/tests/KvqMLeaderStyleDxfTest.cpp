// Multileader styles made by the engine and saved as DXF of 2007 to 2018 are loaded by the
// program as multileader styles, not proxies, and written back with their values: the
// independent library reads every converted file with a clean audit and finds each style as the
// source file holds it.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvCmColor.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbMLeaderStyle.h"
#include "KvGeScale3d.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqmleaderstyledxftest {

namespace {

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
  KvDb::DwgVersion writtenAs;
  const char* programName;
  const char* readAs;
};

KvCmColor indexColor(int16_t index) {
  KvCmColor color;
  color.setIndexColor(index);
  return color;
}

// The drawing's own styles and one whose values all differ from the defaults.
class KvqMLeaderStyleDxf : public KvDbDrawingEngineTest<> {
 protected:
  void makeFixture() {
    const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
    style->putContentType(1);
    style->putDrawMLeaderOrder(0);
    style->putDrawLeaderOrder(1);
    style->putMaxLeaderPoints(5);
    style->putFirstSegmentAngle(0.25);
    style->putSecondSegmentAngle(0.5);
    style->putLeaderType(2);
    style->putLeaderColor(indexColor(5));
    style->putLeaderLineweight(35);
    style->putLandingEnabled(false);
    style->putLandingGap(0.75);
    style->putDoglegEnabled(false);
    style->putDoglegLength(1.5);
    style->putArrowheadSize(0.3);
    style->styleImpl()->defaultText = KvString(u"Note");
    style->putTextAttachmentType(3, KvDbMLeaderStyle::kSideLeft);
    style->putTextAttachmentType(4, KvDbMLeaderStyle::kSideRight);
    style->putTextAngleType(2);
    style->putTextAlignmentType(1);
    style->putTextColor(indexColor(2));
    style->putTextHeight(0.35);
    style->putTextFrameEnabled(true);
    style->putTextAlignAlwaysLeft(true);
    style->putAlignSpace(4.5);
    style->putBlockColor(KvCmColor(KvCmEntityColor::kByBlock));
    style->putBlockScale(KvGeScale3d(2.0, 3.0, 4.0));
    style->putBlockRotationEnabled(false);
    style->putBlockRotation(1.25);
    style->putBlockConnectionType(1);
    style->putScale(2.5);
    style->putOverwritePropertyValue(true);
    style->putBreakGapSize(0.0625);
    style->putTextAttachmentDirection(KvDbMLeaderStyle::kAttachmentVertical);
    style->putTextAttachmentType(8, KvDbMLeaderStyle::kSideBottom);
    style->putTextAttachmentType(2, KvDbMLeaderStyle::kSideTop);
    style->setDescription(KvString(u"Callout"));
    kvdbAddMLeaderStyle(style.get(), database.get(), KvString(u"Callout"));
  }
};

TEST_F(KvqMLeaderStyleDxf, StylesAreLoadedAndWrittenBack) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  makeFixture();
  KvTempFolder temp;
  writeText(temp.path("compare.py"), std::string(kPythonProbeModule) + kCompare);
  const Conversion conversions[] = {
      {"R2018", KvDb::kDwgAC1032, "acad2018", "AC1032"},
      {"R2013", KvDb::kDwgAC1027, "acad2013", "AC1027"},
      {"R2010", KvDb::kDwgAC1024, "acad2010", "AC1024"},
      {"R2007", KvDb::kDwgAC1021, "acad2007", "AC1021"},
  };
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(c.writerName);
    const std::string source = temp.path(std::string("src_") + c.writerName + ".dxf");
    ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, c.writtenAs));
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
