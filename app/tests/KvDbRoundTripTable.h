#ifndef KV_DB_ROUND_TRIP_TABLE_H
#define KV_DB_ROUND_TRIP_TABLE_H

// The class x format x version round trip that every database class of a file must pass, as one
// table: a row says how to put an object of the class into a drawing, how to find it again after
// reading, and how to print every field it keeps. For each row the drawing is written as DWG
// (Release 14 to 2018) and as ASCII and binary DXF (Release 12 to 2018), read back and the fields
// compared; the drawing read is written twice more and the two files compared byte for byte; every
// DXF written is loaded by the independent reader (python3-ezdxf), which must audit it clean.
//
// For the whole-engine tests of this folder: derive a fixture from KvDbRoundTripTableTest and call
// runRoundTripTable with the rows of its classes (a row gives make, find and fields; below).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvDbDwgVersion.h"
#include "KvDbEngineTest.h"
#include "KvDbObjectId.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"

struct KvDbRoundTripRow {
  // The DXF record name, for the messages.
  std::string record;
  // Puts the object (and whatever it needs) into a drawing with the standard contents.
  std::function<void(KvDbDatabase*)> make;
  // The object in a drawing: the one made, or the one read back; the null id when there is none.
  std::function<KvDbObjectId(KvDbDatabase*)> find;
  // Every field the object keeps, as text; references as handles, which a file keeps.
  std::function<std::string(KvDbObjectId)> fields;
  // The oldest version of each format that holds the object; older files drop it (Release 12
  // DXF has no objects section).
  KvDb::DwgVersion oldestDwg = KvDb::kDwgAC1014;
  KvDb::DwgVersion oldestDxf = KvDb::kDwgAC1012;
  // Binary DXF where it differs from ASCII DXF (kDwgUnknown: the same).
  KvDb::DwgVersion oldestBinaryDxf = KvDb::kDwgUnknown;
  // ASCII DXF files before this version hold the object as a proxy record, which reading turns
  // back into the object: it is kept, but no record of its own name is written
  // (kDwgUnknown: never one of its own).
  KvDb::DwgVersion firstAsciiRecord = KvDb::kDwgAC1009;
  // Objects that never outlive a read (a spatial index drops itself): the file carries them,
  // the drawing read does not.
  bool goneAfterReading = false;
  // Objects that a file older than the oldest version keeps as a proxy: the drawing read holds
  // the proxy, which newer files write under the class's record name again.
  bool proxiedWhenOlder = false;
  // Lines the independent reader prints for a layout of the class that it does not load in full
  // (a warning, not an audit error): left out of its findings.
  std::vector<std::string> readerWarnings;
  // Checks on the drawing read back beyond the fields (may be empty).
  std::function<void(KvDbDatabase*)> afterReading;
  // Targets of versions before this one are left out while their conversion is still to come
  // (kDwgUnknown: every target is tried).
  KvDb::DwgVersion oldestTried = KvDb::kDwgUnknown;
};

struct KvDbRoundTripTarget {
  int32_t fileType;  // 0 DWG, 1 ASCII DXF, 2 binary DXF
  KvDb::DwgVersion version;
};

inline std::vector<KvDbRoundTripTarget> kvdbRoundTripTargets() {
  std::vector<KvDbRoundTripTarget> targets;
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                             KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032})
    targets.push_back({0, v});
  for (int32_t type : {1, 2})
    for (KvDb::DwgVersion v :
         {KvDb::kDwgAC1009, KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
          KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032})
      targets.push_back({type, v});
  return targets;
}

class KvDbRoundTripTableTest : public KvDbEngineTest<> {
 protected:
  void runRoundTripTable(const std::vector<KvDbRoundTripRow>& rows) {
    std::vector<std::string> dxfFiles;
    int written = 0;
    for (const KvDbRoundTripRow& row : rows) {
      runRow(row, dxfFiles, written);
      if (::testing::Test::HasFatalFailure()) return;
    }
    if (!kvHaveIndependentReader()) {
      std::printf("python3-ezdxf is not installed: the DXF files were not audited\n");
      return;
    }
    const KvIndependentVerdict verdict = kvIndependentAudit(dxfFiles);
    EXPECT_EQ(verdict.status, 0);
    std::string findings;
    for (size_t at = 0; at < verdict.findings.size();) {
      const size_t end = std::min(verdict.findings.find('\n', at), verdict.findings.size());
      const std::string line = verdict.findings.substr(at, end - at);
      bool known = false;
      for (const KvDbRoundTripRow& row : rows)
        known |= std::find(row.readerWarnings.begin(), row.readerWarnings.end(), line) !=
                 row.readerWarnings.end();
      if (!known) findings += verdict.findings.substr(at, end + 1 - at);
      at = end + 1;
    }
    EXPECT_EQ(findings, "");
  }

 private:
  KvTempFolder folder_;
  // Names the first byte where the writes part, with the text around it in a DXF.
  static void expectSameBytes(const std::string& second, const std::string& third) {
    if (second == third) return;
    size_t at = 0;
    while (at < second.size() && at < third.size() && second[at] == third[at]) ++at;
    const size_t from = at < 80 ? 0 : at - 80;
    ADD_FAILURE() << "the second and third writes differ at byte " << at << " of "
                  << second.size() << "/" << third.size() << ":\n"
                  << second.substr(from, 160) << "\n---\n"
                  << third.substr(from, 160);
  }
  // Every record of the DXF name in an ASCII DXF text, one after another.
  static std::string recordsOf(const std::string& text, const std::string& record) {
    const std::string dxf = withoutCarriageReturns(text);
    std::string records;
    const std::string start = "\n  0\n" + record + "\n";
    for (size_t at = dxf.find(start); at != std::string::npos; at = dxf.find(start, at + 1))
      records += dxf.substr(at, dxf.find("\n  0\n", at + 1) - at);
    return records;
  }
  std::string asciiOf(KvDbDatabase* drawing) {
    const KvSmartPtr<KvMemoryStream> text = saveDrawing(drawing, 1, KvDb::kDwgAC1032);
    return text ? contentsOf(text.get()) : std::string();
  }
  void runRow(const KvDbRoundTripRow& row, std::vector<std::string>& dxfFiles, int& written) {
    const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    row.make(drawing.get());
    const KvDbObjectId made = row.find(drawing.get());
    ASSERT_FALSE(made.isNull()) << row.record << ": make gave nothing that find finds";
    const std::string expected = row.fields(made);
    for (const KvDbRoundTripTarget& target : kvdbRoundTripTargets()) {
      if (row.oldestTried != KvDb::kDwgUnknown && target.version < row.oldestTried) continue;
      SCOPED_TRACE(row.record + " file type " + std::to_string(target.fileType) + " version " +
                   std::to_string(int(target.version)));
      const KvSmartPtr<KvMemoryStream> first =
          saveDrawing(drawing.get(), target.fileType, target.version);
      ASSERT_TRUE(first);
      if (target.fileType != 0) {
        // A folder of the test's own: suites that share this table run at the same time.
        const std::string path = folder_.path("round_trip_" + std::to_string(written++) +
                                              (target.fileType == 2 ? "_binary" : "") + ".dxf");
        std::ofstream(path, std::ios::binary) << contentsOf(first.get());
        dxfFiles.push_back(path);
      }
      const KvSmartPtr<KvDbDatabase> read = loadDrawing(first.get());
      ASSERT_TRUE(read);
      const KvDb::DwgVersion oldest =
          target.fileType == 0 ? row.oldestDwg
          : target.fileType == 2 && row.oldestBinaryDxf != KvDb::kDwgUnknown ? row.oldestBinaryDxf
                                                                              : row.oldestDxf;
      const KvDbObjectId back = row.find(read.get());
      if (target.version < oldest || row.goneAfterReading) {
        EXPECT_TRUE(back.isNull()) << "kept where it must be dropped";
      } else {
        ASSERT_FALSE(back.isNull()) << "lost";
        EXPECT_EQ(row.fields(back), expected);
      }
      if (row.afterReading) row.afterReading(read.get());
      // What was read writes the same file each time it is written.
      const KvSmartPtr<KvMemoryStream> second =
          saveDrawing(read.get(), target.fileType, target.version);
      ASSERT_TRUE(second);
      const KvSmartPtr<KvDbDatabase> reread = loadDrawing(second.get());
      ASSERT_TRUE(reread);
      const KvSmartPtr<KvMemoryStream> third =
          saveDrawing(reread.get(), target.fileType, target.version);
      ASSERT_TRUE(third);
      // Read and saved again, a file keeps its handles: the next one gets the same HANDSEED.
      // Not yet for DXF before 2000: reading such a file makes the objects it cannot hold
      // (layouts, the plot style names) above the handles its round-trip records leave free,
      // so those handles stay spent and every further file gets a higher HANDSEED. The drawing
      // read here serves the comparison of records below as well (the same bytes read again
      // give the same drawing).
      KvSmartPtr<KvDbDatabase> thirdRead;
      if (target.fileType == 0 || target.version >= KvDb::kDwgAC1015) {
        thirdRead = loadDrawing(third.get());
        ASSERT_TRUE(thirdRead);
        EXPECT_EQ(thirdRead->fetchHANDSEED().value(), reread->fetchHANDSEED().value())
            << "HANDSEED of the third file against the second";
        third->moveTo(0, KvStreamBuf::kBegin);
      }
      // The class's own records, as the format writes them: each save stamps the drawing's
      // update time, so whole files differ. DWG and binary DXF are compared through the ASCII
      // DXF of the drawings they give when read.
      std::string again, last;
      if (target.fileType == 1) {
        again = recordsOf(contentsOf(second.get()), row.record);
        last = recordsOf(contentsOf(third.get()), row.record);
      } else {
        const KvSmartPtr<KvDbDatabase> lastRead =
            thirdRead ? thirdRead : loadDrawing(third.get());
        ASSERT_TRUE(lastRead);
        again = recordsOf(asciiOf(reread.get()), row.record);
        last = recordsOf(asciiOf(lastRead.get()), row.record);
      }
      const bool kept = target.version >= oldest && !row.goneAfterReading;
      // The records compared are ASCII DXF of the target's version, or of 2018 for the others.
      const KvDb::DwgVersion asciiVersion =
          target.fileType == 1 ? target.version : KvDb::kDwgAC1032;
      const bool ownRecord = kept && asciiVersion >= row.firstAsciiRecord;
      if (kept || !row.proxiedWhenOlder || target.fileType == 1) {
        EXPECT_EQ(again.empty(), !ownRecord) << "the records of the class written";
      }
      expectSameBytes(again, last);
    }
  }
};

#endif  // KV_DB_ROUND_TRIP_TABLE_H
