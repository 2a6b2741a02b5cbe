// A drawing whose current dimension style is damaged and whose table holds no style named
// "Standard" (a recovered drawing may keep only a style of another name): the conversion's audit
// sets the current style to the table's first one, and what it writes, DWG or DXF, reads back
// with nothing for the next audit to find or warn of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvIndependentReader.h"
#include "KvqCommandLine.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqcurrentdimstylefiletest {

namespace {

ProgramRun convert(const KvTempFolder& temp, const std::string& from, const std::string& to) {
  return runConverterHere(
      {"/InFile", temp.path(from), "/OutFile", temp.path(to), "/OutVer", "acad2018"});
}

}  // namespace

TEST(KvqCurrentDimStyle, ADamagedCurrentStyleBecomesTheFirstStyleAndReadsBackClean) {
  KvqServices host;
  host.initializeKit();
  ASSERT_TRUE(host.isKitInitialized());
  const struct {
    const char* label;
    bool layer;  // the layer "0" rather than null
  } damages[] = {{"an object of another class", true}, {"null", false}};
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.label);
    KvTempFolder temp;
    KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
    {
      const auto styles =
          KvDbSymbolTable::cast(database->dimStyleTableId().openOrThrow().get());
      const KvDbSymbolTableRecordPtr standard =
          styles->openRecord(KvString(u"Standard"), KvDb::openForWriting);
      ASSERT_TRUE(standard);
      standard->putName(KvString(u"AA1"));
    }
    kvdbRawHeader(database.get()).vars.DIMSTYLE =
        damage.layer ? database->zeroLayerId() : KvDbObjectId();
    saveDrawingFile(database.get(), temp.path("damaged.dwg"), kFileTypeDwg, KvDb::kDwgAC1032);
    database = nullptr;

    std::vector<std::string> dxfFiles;
    for (const char* output : {"out.dwg", "out.dxf"}) {
      SCOPED_TRACE(output);
      const ProgramRun first = convert(temp, "damaged.dwg", output);
      ASSERT_EQ(first.status, kExitConverted) << first.out << first.err;
      for (const std::string& line : linesAboutFile(first.err, temp.path("damaged.dwg")))
        EXPECT_EQ(line.find("left unfixed"), std::string::npos) << first.err;
      const std::string again = std::string("again-") + output + ".dxf";
      const ProgramRun second = convert(temp, output, again);
      ASSERT_EQ(second.status, kExitConverted) << second.out << second.err;
      EXPECT_EQ(linesAboutFile(second.err, temp.path(output)), std::vector<std::string>())
          << second.err;
      dxfFiles.push_back(temp.path(again));
      if (std::string(output).ends_with(".dxf")) dxfFiles.push_back(temp.path(output));
    }
    for (const std::string& path : dxfFiles)
      EXPECT_NE(textOf(path).find("$DIMSTYLE\r\n  2\r\nAA1\r\n"), std::string::npos) << path;
    if (!kvHaveIndependentReader()) continue;
    const ProgramRun checked = checkWithIndependentReader(dxfFiles);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  }
}

}  // namespace kvqcurrentdimstylefiletest
