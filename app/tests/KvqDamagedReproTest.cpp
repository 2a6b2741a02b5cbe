// Damaged copies of real drawings of the development corpus (never copied into the project; the
// copies are made in a temporary folder and skipped where the corpus is absent): each converts
// through the program as a user runs it, to DXF and to DWG and from that DWG to DXF again, and
// the independent reader reads every DXF clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvIndependentReader.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"

namespace kvqdamagedreprotest {

namespace {

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The corpus drawing with the bytes from the offset replaced; empty when the drawing is absent.
std::vector<uint8_t> damagedCopy(const std::string& name, size_t at,
                                 const std::vector<uint8_t>& bytes) {
  const std::string path = corpusFolder() + "/" + name;
  if (!std::filesystem::exists(path)) return {};
  std::vector<uint8_t> file = readWholeFile(path);
  if (file.size() < at + bytes.size()) return {};
  std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
  return file;
}

ProgramRun convert(const KvTempFolder& temp, const std::string& from, const std::string& to) {
  return runProgram(temp, {"/InFile", temp.path(from), "/OutFile", temp.path(to), "/OutVer",
                           "acad2018"});
}

}  // namespace

// 256 zeroed bytes inside the object data of two 2010 drawings leave a recovered xrecord with
// items of group 0 and data that stops decoding.
TEST(KvqDamagedRepro, ARecoveredXrecordOfZeroedDataConvertsToDxfAndThroughDwg) {
  const struct {
    const char* name;
    size_t at;
  } drawings[] = {{"AC1024_AutoCAD-mpESKD-ThickArrow.dwg", 66240},
                  {"AC1024_TugasKampus2-1-2010-building-sections.dwg", 58964}};
  KvTempFolder temp;
  std::vector<std::string> written;
  for (const auto& d : drawings) {
    SCOPED_TRACE(d.name);
    const std::vector<uint8_t> bytes = damagedCopy(d.name, d.at, std::vector<uint8_t>(256, 0));
    if (bytes.empty()) GTEST_SKIP() << "no development corpus at " << corpusFolder();
    const std::string stem = std::string(d.name).substr(0, std::string(d.name).size() - 4);
    writeWholeFile(temp.path(stem + ".dwg"), bytes);
    const ProgramRun dxf = convert(temp, stem + ".dwg", stem + ".dxf");
    EXPECT_EQ(dxf.status, kExitConverted) << dxf.out << dxf.err;
    EXPECT_TRUE(neededRecovery(dxf.err)) << dxf.err;
    // The recovery's own audit mends the xrecord: its repairs are in the audit line.
    EXPECT_NE(dxf.err.find(": audit: "), std::string::npos) << dxf.err;
    const ProgramRun dwg = convert(temp, stem + ".dwg", stem + "-2018.dwg");
    EXPECT_EQ(dwg.status, kExitConverted) << dwg.out << dwg.err;
    const ProgramRun again = convert(temp, stem + "-2018.dwg", stem + "-2018.dxf");
    EXPECT_EQ(again.status, kExitConverted) << again.out << again.err;
    for (const std::string& made : {stem + ".dxf", stem + "-2018.dxf"}) {
      EXPECT_TRUE(std::filesystem::exists(temp.path(made))) << made;
      written.push_back(temp.path(made));
    }
  }
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  const ProgramRun checked = checkWithIndependentReader(written);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// A Release 14 drawing whose file header names code page 94, which no table holds; the header's
// CRC no longer matches, so the program recovers the drawing.
TEST(KvqDamagedRepro, AnUnknownCodePageInARelease14HeaderConvertsWithOneWarning) {
  const std::vector<uint8_t> bytes =
      damagedCopy("AC1014_CAD-Support-Files-disconnect2.dwg", 0x13, {94, 0});
  if (bytes.empty()) GTEST_SKIP() << "no development corpus at " << corpusFolder();
  KvTempFolder temp;
  writeWholeFile(temp.path("page.dwg"), bytes);
  std::vector<std::string> written;
  for (const char* output : {"page.dxf", "page-2018.dwg"}) {
    SCOPED_TRACE(output);
    const ProgramRun run = convert(temp, "page.dwg", output);
    EXPECT_EQ(run.status, kExitConverted) << run.out << run.err;
    EXPECT_EQ(occurrences(run.err, "unknown code page 94: read as ANSI_1252"), 1u) << run.err;
  }
  const ProgramRun again = convert(temp, "page-2018.dwg", "page-2018.dxf");
  EXPECT_EQ(again.status, kExitConverted) << again.out << again.err;
  EXPECT_EQ(again.err.find("unknown code page"), std::string::npos) << again.err;
  for (const char* made : {"page.dxf", "page-2018.dxf"}) {
    ASSERT_TRUE(std::filesystem::exists(temp.path(made))) << made;
    EXPECT_NE(textOf(temp.path(made)).find("$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n"),
              std::string::npos)
        << made;
    written.push_back(temp.path(made));
  }
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  const ProgramRun checked = checkWithIndependentReader(written);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// Cut short, these drawings keep block records whose begin or end handle now names an object of
// another kind (a layer table, a dictionary): the recovery gives such a block new markers and the
// drawing converts, through DWG and back.
TEST(KvqDamagedRepro, ABlockWhoseMarkerNamesAnObjectOfAnotherKindGetsNewMarkers) {
  const struct {
    const char* name;
    int percent;
  } drawings[] = {{"AC1032_autocad-lisp-1-pump-symbol.dwg", 50},
                  {"AC1024_AutoCAD-mpTables-Tables.dwg", 10}};
  KvTempFolder temp;
  for (const auto& d : drawings) {
    SCOPED_TRACE(d.name);
    const std::string path = corpusFolder() + "/" + d.name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no development corpus at " << corpusFolder();
    std::vector<uint8_t> bytes = readWholeFile(path);
    bytes.resize(bytes.size() * size_t(d.percent) / 100);
    writeWholeFile(temp.path("cut.dwg"), bytes);
    const ProgramRun dxf = convert(temp, "cut.dwg", "cut.dxf");
    EXPECT_EQ(dxf.status, kExitConverted) << dxf.out << dxf.err;
    EXPECT_TRUE(neededRecovery(dxf.err)) << dxf.err;
    const ProgramRun dwg = convert(temp, "cut.dwg", "cut-2018.dwg");
    ASSERT_EQ(dwg.status, kExitConverted) << dwg.out << dwg.err;
    const ProgramRun again = convert(temp, "cut-2018.dwg", "cut-2018.dxf");
    EXPECT_EQ(again.status, kExitConverted) << again.out << again.err;
  }
}

// A damaged type name among a table's records ("LAYEP" for "LAYER") reads as a proxy object:
// that object is left out and named, the table's other records and the entities on them convert.
TEST(KvqDamagedRepro, AnObjectOfAnotherClassAmongATablesRecordsIsLeftOutAndNamed) {
  auto layer = [](const char* type, const char* handle, const char* name) {
    return std::string("0\n") + type + "\n5\n" + handle +
           "\n330\n2\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n2\n" + name +
           "\n70\n0\n62\n7\n6\nContinuous\n";
  };
  KvTempFolder temp;
  writeText(temp.path("table.dxf"),
            "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n"
            "0\nTABLE\n2\nLAYER\n5\n2\n330\n0\n100\nAcDbSymbolTable\n70\n2\n" +
                layer("LAYEP", "20", "DAMAGED") + layer("LAYER", "21", "KEPT") +
                "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n30\n100\nAcDbEntity\n8\n"
                "KEPT\n100\nAcDbLine\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n31\n0.0\n"
                "0\nENDSEC\n0\nEOF\n");
  for (const char* output : {"table-2018.dxf", "table-2018.dwg"}) {
    SCOPED_TRACE(output);
    const ProgramRun run = convert(temp, "table.dxf", output);
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    EXPECT_NE(run.err.find("AcDbProxyObject(20): no record of table LAYER"), std::string::npos)
        << run.err;
  }
  const std::string out = textOf(temp.path("table-2018.dxf"));
  EXPECT_NE(out.find("\nKEPT\r\n"), std::string::npos);
  EXPECT_EQ(out.find("DAMAGED"), std::string::npos);
  EXPECT_EQ(occurrences(out, "\nLINE\r\n"), 1u);
  const ProgramRun again = convert(temp, "table-2018.dwg", "again.dxf");
  EXPECT_EQ(again.status, kExitConverted) << again.out << again.err;

  // A LINE where a block record stands.
  writeText(temp.path("blocks.dxf"),
            "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n"
            "0\nTABLE\n2\nBLOCK_RECORD\n5\n1\n330\n0\n100\nAcDbSymbolTable\n70\n1\n0\nLINE\n5\n50\n"
            "330\n1\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n"
            "1.0\n31\n0.0\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n60\n100\n"
            "AcDbEntity\n8\n0\n100\nAcDbLine\n10\n0.0\n20\n0.0\n30\n0.0\n11\n2.0\n21\n1.0\n31\n0.0\n"
            "0\nENDSEC\n0\nEOF\n");
  const ProgramRun blocks = convert(temp, "blocks.dxf", "blocks-2018.dxf");
  ASSERT_EQ(blocks.status, kExitConverted) << blocks.out << blocks.err;
  EXPECT_NE(blocks.err.find("AcDbLine(50): no record of table BLOCK_RECORD"), std::string::npos)
      << blocks.err;
  EXPECT_EQ(occurrences(textOf(temp.path("blocks-2018.dxf")), "\nLINE\r\n"), 1u);
}

// An object that is no entity among the entities (a DICTIONARY, as a damaged binary DXF gives)
// is left out and named; the entities around it convert.
TEST(KvqDamagedRepro, AnObjectAmongTheEntitiesIsLeftOutAndNamed) {
  auto line = [](const char* handle) {
    return std::string("0\nLINE\n5\n") + handle +
           "\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n"
           "31\n0.0\n";
  };
  KvTempFolder temp;
  writeText(temp.path("stray.dxf"),
            "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
                line("30") + "0\nDICTIONARY\n5\n31\n100\nAcDbDictionary\n281\n1\n" + line("32") +
                "0\nENDSEC\n0\nEOF\n");
  const ProgramRun run = convert(temp, "stray.dxf", "stray-2018.dxf");
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  EXPECT_NE(run.err.find("AcDbDictionary(31) in the ENTITIES section is no entity: left out"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(occurrences(textOf(temp.path("stray-2018.dxf")), "\nLINE\r\n"), 2u);
}

namespace {

// Binary DXF of the same groups as an ASCII DXF text of code and value lines: two-byte codes;
// coordinates as doubles, 70 to 79 as 16-bit integers, every other value as text.
std::string binaryDxfOf(const std::string& ascii) {
  std::string out = std::string("AutoCAD Binary DXF\r\n\x1A", 21) + '\0';
  size_t at = 0;
  auto line = [&] {
    const size_t end = ascii.find('\n', at);
    std::string text = ascii.substr(at, end - at);
    at = end + 1;
    return text;
  };
  while (at < ascii.size()) {
    const int code = std::stoi(line());
    const std::string value = line();
    out += char(code & 0xFF);
    out += char(code >> 8);
    if (code >= 10 && code <= 39) {
      const double number = std::stod(value);
      out.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else if (code >= 70 && code <= 79) {
      const int16_t number = int16_t(std::stoi(value));
      out.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else {
      out += value;
      out += '\0';
    }
  }
  return out;
}

}  // namespace

// An object that is no entity inside a block (between its BLOCK and ENDBLK) is left out and
// named, in ASCII and binary DXF; the block's entities around it convert.
TEST(KvqDamagedRepro, AnObjectInsideABlockIsLeftOutAndNamed) {
  auto line = [](const char* handle) {
    return std::string("0\nLINE\n5\n") + handle +
           "\n330\n20\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n"
           "21\n1.0\n31\n0.0\n";
  };
  const struct {
    const char* record;
    const char* className;
  } strays[] = {{"DICTIONARY", "AcDbDictionary"}, {"XRECORD", "AcDbXrecord"}};
  KvTempFolder temp;
  for (const auto& stray : strays) {
    const std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n"
        "2\nBLOCK_RECORD\n5\n1\n330\n0\n100\nAcDbSymbolTable\n70\n1\n0\nBLOCK_RECORD\n5\n20\n330\n"
        "1\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n2\nB1\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n5\n21\n330\n20\n100\nAcDbEntity\n8\n0\n100\n"
        "AcDbBlockBegin\n2\nB1\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\nB1\n" +
        line("22") + "0\n" + stray.record + "\n5\n31\n330\n20\n100\n" + stray.className + "\n" +
        line("23") +
        "0\nENDBLK\n5\n24\n330\n20\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockEnd\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nINSERT\n5\n40\n100\nAcDbEntity\n8\n0\n100\n"
        "AcDbBlockReference\n2\nB1\n10\n0.0\n20\n0.0\n30\n0.0\n0\nENDSEC\n0\nEOF\n";
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::string(stray.record) + (binary ? " in binary DXF" : " in ASCII DXF"));
      writeText(temp.path("block.dxf"), binary ? binaryDxfOf(text) : text);
      const ProgramRun run = convert(temp, "block.dxf", "block-2018.dxf");
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      EXPECT_NE(run.err.find(std::string(stray.className) +
                             "(31) in the BLOCKS section is no entity: left out"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(occurrences(textOf(temp.path("block-2018.dxf")), "\nLINE\r\n"), 2u);
    }
  }
}

// A damaged file's entity may name a layer that the drawing lacks by a name no layer may bear:
// that entity goes on layer 0 with a warning naming it and the name, and the rest converts.
TEST(KvqDamagedRepro, AnEntityOnALayerOfAnInvalidNameGoesOnLayer0AndTheRestConverts) {
  KvTempFolder temp;
  for (const char* name : {"BAD<NAME", "WHAT?"}) {
    SCOPED_TRACE(name);
    const std::string line = "0\nLINE\n8\n%s\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n31\n0.0\n";
    auto lineOn = [&](const std::string& layer) {
      return std::string(line).replace(line.find("%s"), 2, layer);
    };
    writeText(temp.path("layer.dxf"), "0\nSECTION\n2\nENTITIES\n" + lineOn(name) + lineOn("KEPT") +
                                          "0\nENDSEC\n0\nEOF\n");
    const ProgramRun run = convert(temp, "layer.dxf", "layer-2018.dxf");
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    EXPECT_NE(run.err.find(std::string("AcDbLine(")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("layer name \"") + name + "\" is no valid name"),
              std::string::npos)
        << run.err;
    const std::string out = textOf(temp.path("layer-2018.dxf"));
    EXPECT_EQ(occurrences(out, "\nLINE\r\n"), 2u);
    EXPECT_NE(out.find("\nKEPT\r\n"), std::string::npos);
  }
}

// A file whose TABLES section lost its block record table still has its blocks: the BLOCKS section
// makes the table with the records, and says so, in ASCII and binary DXF; the blocks, their
// entities and the references to them convert.
TEST(KvqDamagedRepro, BlocksWithoutABlockRecordTableGetTheTableMadeAndNamed) {
  auto line = [](const char* handle, const char* owner) {
    return std::string("0\nLINE\n5\n") + handle + "\n330\n" + owner +
           "\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n"
           "31\n0.0\n";
  };
  auto block = [&](const char* name, const char* record, const char* begin, const char* entity,
                   const char* end) {
    return std::string("0\nBLOCK\n5\n") + begin + "\n330\n" + record +
           "\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockBegin\n2\n" + name +
           "\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\n" + name + "\n" + line(entity, record) +
           "0\nENDBLK\n5\n" + end + "\n330\n" + record +
           "\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockEnd\n";
  };
  const std::string text =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n"
      "2\nLAYER\n5\n2\n330\n0\n100\nAcDbSymbolTable\n70\n0\n0\nENDTAB\n0\nENDSEC\n"
      "0\nSECTION\n2\nBLOCKS\n" +
      block("*Model_Space", "1F", "20", "21", "22") + block("B1", "30", "31", "32", "33") +
      block("B2", "40", "41", "42", "43") +
      "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + line("50", "1F") +
      "0\nINSERT\n5\n51\n330\n1F\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n2\nB1\n10\n0.0\n"
      "20\n0.0\n30\n0.0\n0\nENDSEC\n0\nEOF\n";
  KvTempFolder temp;
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary DXF" : "ASCII DXF");
    writeText(temp.path("blocks.dxf"), binary ? binaryDxfOf(text) : text);
    for (const char* output : {"blocks-2018.dxf", "blocks-2018.dwg"}) {
      SCOPED_TRACE(output);
      const ProgramRun run = convert(temp, "blocks.dxf", output);
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      EXPECT_EQ(occurrences(run.err, "no block record table for its BLOCKS section: made"), 1u)
          << run.err;
    }
    const std::string out = textOf(temp.path("blocks-2018.dxf"));
    EXPECT_EQ(occurrences(out, "\nLINE\r\n"), 4u);
    EXPECT_EQ(occurrences(out, "\nINSERT\r\n"), 1u);
    for (const char* name : {"\nB1\r\n", "\nB2\r\n"})
      EXPECT_NE(out.find(name), std::string::npos) << name;
    const ProgramRun again = convert(temp, "blocks-2018.dwg", "again.dxf");
    ASSERT_EQ(again.status, kExitConverted) << again.out << again.err;
    EXPECT_FALSE(neededRecovery(again.err)) << again.err;
    EXPECT_EQ(occurrences(textOf(temp.path("again.dxf")), "\nLINE\r\n"), 4u);
  }
}

}  // namespace kvqdamagedreprotest
