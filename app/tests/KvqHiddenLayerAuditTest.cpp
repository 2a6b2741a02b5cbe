// The hidden layers of constraints and of lights keep their names through the audit: what is on
// them is known by the exact name, and reading an older file gives the name back, so an audit
// that took the "*" away would find it again in its own output. Other names with a leading "*"
// still lose it. One audit pass leaves nothing for a second to find, in any output.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvCollectingAudit.h"
#include "KvDbDatabase.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvIndependentReader.h"
#include "KvqCommandLine.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqhiddenlayeraudittest {

namespace {

// argv: the output and the layer names expected; exits 1, printing why, when the independent
// reader lacks one of them or its audit finds an error or fixes anything (it adds a layer
// "Defpoints" of its own).
const char* const kCheck = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
problems = ["audit error: %s" % e.message for e in auditor.errors]
problems += ["audit fix: %s" % f.message for f in auditor.fixes]
names = set(layer.dxf.name for layer in doc.layers)
if not names.issuperset(sys.argv[2:]):
    problems.append("layers %s" % sorted(names))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

std::vector<std::string> layerNames(KvDbDatabase* database) {
  std::vector<std::string> names;
  const auto table = KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step())
    names.push_back(it->openRecord()->fetchName().toAnsi());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(KvqHiddenLayerAudit, TheAuditKeepsTheHiddenLayersOtherReadersKnowAndAgreesWithItself) {
  KvqServices host;
  host.initializeKit();
  ASSERT_TRUE(host.isKitInitialized());
  KvTempFolder temp;
  writeText(temp.path("check.py"), kCheck);
  KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
  for (const KvChar* name : {u"*ADSK_CONSTRAINTS", u"*ADSK_SYSTEM_LIGHTS", u"*Private"}) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  KvCollectingAudit first;
  first.setFixErrors(true);
  database->runAudit(&first);
  EXPECT_EQ(first.findings,
            std::vector<std::string>({"AcDbLayerTableRecord|*Private|Invalid|Set to Private"}));
  const std::vector<std::string> kept = {"*ADSK_CONSTRAINTS", "*ADSK_SYSTEM_LIGHTS", "0",
                                         "Private"};
  EXPECT_EQ(layerNames(database.get()), kept);

  const struct {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
  } outputs[] = {
      {"out2018.dxf", kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {"out2000.dxf", kFileTypeAsciiDxf, KvDb::kDwgAC1015},
      {"out2018.dwg", kFileTypeDwg, KvDb::kDwgAC1032},
      {"out2000.dwg", kFileTypeDwg, KvDb::kDwgAC1015},
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    const std::string path = temp.path(output.name);
    saveDrawingFile(database.get(), path, output.fileType, output.version);
    const KvSmartPtr<KvDbDatabase> back = host.readDrawing(path);
    EXPECT_EQ(layerNames(back.get()), kept);
    KvCollectingAudit second;
    second.setFixErrors(true);
    back->runAudit(&second);
    EXPECT_EQ(second.findings, std::vector<std::string>());
    // The independent reader knows the hidden names of the files that hold them.
    if (output.fileType == kFileTypeDwg || output.version != KvDb::kDwgAC1032 ||
        !kvHaveIndependentReader())
      continue;
    std::vector<std::string> arguments = {temp.path("check.py"), path};
    arguments.insert(arguments.end(), kept.begin(), kept.end());
    const ProgramRun checked = runPythonScript(temp, arguments);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  }
}

}  // namespace kvqhiddenlayeraudittest
