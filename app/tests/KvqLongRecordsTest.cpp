// Records whose contents the file gives in many pieces, each piece joined to the last as it is
// read: ten megabytes of MTEXT text chunks, of proxy graphics in binary chunks and of polyline
// vertices. A join that costs more than linear time in the pieces makes a hostile file stall a
// batch; these drawings go through the program, and must come out whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqlongrecordstest {

constexpr size_t kTenMegabytes = 10 * 1000 * 1000;

std::string wholeText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void group(std::string& out, int code, const std::string& value) {
  out += std::to_string(code);
  out += '\n';
  out += value;
  out += '\n';
}

std::string hexOf(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex(count * 2, '0');
  for (size_t i = 0; i < count; ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return hex;
}

// A 2018 DXF file around the entities given; the class list names the class of the proxy.
std::string drawingWith(const std::string& entities) {
  std::string out;
  group(out, 0, "SECTION");
  group(out, 2, "HEADER");
  group(out, 9, "$ACADVER");
  group(out, 1, "AC1032");
  group(out, 9, "$HANDSEED");
  group(out, 5, "FFFF");
  group(out, 0, "ENDSEC");
  group(out, 0, "SECTION");
  group(out, 2, "CLASSES");
  group(out, 0, "CLASS");
  group(out, 1, "QM_LONG_THING");
  group(out, 2, "QmLongThing");
  group(out, 3, "QmLongThingApplication");
  group(out, 90, "0");
  group(out, 91, "1");
  group(out, 280, "1");
  group(out, 281, "1");
  group(out, 0, "ENDSEC");
  group(out, 0, "SECTION");
  group(out, 2, "ENTITIES");
  out += entities;
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

void entityStart(std::string& out, const char* name, const char* handle, const char* subclass) {
  group(out, 0, name);
  group(out, 5, handle);
  group(out, 100, "AcDbEntity");
  group(out, 8, "0");
  group(out, 100, subclass);
}

// The items of one record of a written DXF text (codes right-aligned, CR LF line ends), from its
// group 0 up to the next group 0; empty when the text holds no record of the name.
std::vector<std::pair<int, std::string>> recordOf(const std::string& text, const std::string& name) {
  std::vector<std::pair<int, std::string>> items;
  size_t at = text.find("\n  0\r\n" + name + "\r\n");
  if (at == std::string::npos) return items;
  at = text.find('\n', text.find('\n', at + 1) + 1) + 1;
  while (at < text.size()) {
    const size_t codeEnd = text.find('\n', at);
    const size_t valueEnd = text.find('\n', codeEnd + 1);
    if (codeEnd == std::string::npos || valueEnd == std::string::npos) break;
    const int code = std::stoi(text.substr(at, codeEnd - at));
    if (code == 0) break;
    size_t valueStop = valueEnd;
    if (valueStop > codeEnd + 1 && text[valueStop - 1] == '\r') --valueStop;
    items.emplace_back(code, text.substr(codeEnd + 1, valueStop - codeEnd - 1));
    at = valueEnd + 1;
  }
  return items;
}

// One kind of long record: the entities it writes into the source file, the record name it
// comes back under, and what that record must hold. A record a DWG file can hold also travels
// through one (a DWG text holds no ten million characters: the MTEXT goes from DXF to DXF).
struct LongRecord {
  const char* name;
  const char* dxfName;
  bool throughDwg;
  std::function<std::string()> entities;
  std::function<void(const std::vector<std::pair<int, std::string>>&)> check;
};

// Plain text in escapes that no chunk may split, ten megabytes in chunks of 250.
std::string longText() {
  std::string text;
  for (int line = 0; text.size() < kTenMegabytes; ++line)
    text += "Line " + std::to_string(line) + " of a long note, with nothing to escape\\P";
  return text;
}

LongRecord mtextRecord() {
  return {"Text", "MTEXT", false,
          [] {
            const std::string text = longText();
            std::string out;
            entityStart(out, "MTEXT", "2F0", "AcDbMText");
            group(out, 10, "1");
            group(out, 20, "2");
            group(out, 30, "0");
            group(out, 40, "2.5");
            group(out, 41, "400");
            group(out, 71, "1");
            size_t at = 0;
            for (; text.size() - at > 250; at += 250)
              group(out, 3, text.substr(at, 250));
            group(out, 1, text.substr(at));
            return out;
          },
          [](const std::vector<std::pair<int, std::string>>& record) {
            std::string joined;
            int chunks = 0;
            for (const auto& [code, value] : record) {
              if (code != 3 && code != 1) continue;
              joined += value;
              ++chunks;
            }
            EXPECT_GT(chunks, 1000);
            EXPECT_TRUE(joined == longText()) << "text of " << joined.size() << " bytes";
          }};
}

// Graphics that begin as a proxy graphics record does (its size, then no primitives), in pattern
// bytes after that.
std::vector<uint8_t> longGraphics() {
  std::vector<uint8_t> bytes = patternBytes(0, kTenMegabytes);
  const uint32_t size = uint32_t(bytes.size());
  for (int i = 0; i < 4; ++i)
    bytes[size_t(i)] = uint8_t(size >> (8 * i));
  for (int i = 4; i < 8; ++i)
    bytes[size_t(i)] = 0;
  return bytes;
}

LongRecord proxyRecord() {
  return {"ProxyGraphics", "ACAD_PROXY_ENTITY", true,
          [] {
            const std::vector<uint8_t> graphics = longGraphics();
            std::string out;
            entityStart(out, "ACAD_PROXY_ENTITY", "2F0", "AcDbProxyEntity");
            group(out, 90, "498");
            group(out, 91, "500");
            group(out, 71, "32");
            group(out, 97, "0");
            group(out, 70, "0");
            group(out, 160, std::to_string(graphics.size()));
            for (size_t at = 0; at < graphics.size(); at += 127)
              group(out, 310, hexOf(&graphics[at], std::min<size_t>(127, graphics.size() - at)));
            const std::vector<uint8_t> data = patternBytes(7, 40);
            group(out, 161, std::to_string(data.size() * 8));
            group(out, 310, hexOf(data.data(), data.size()));
            return out;
          },
          [](const std::vector<std::pair<int, std::string>>& record) {
            // The graphics are the chunks between the size (160) and the data's bit count (161).
            std::string hex;
            bool inGraphics = false;
            for (const auto& [code, value] : record) {
              if (code == 160) inGraphics = true;
              if (code == 161) inGraphics = false;
              if (inGraphics && code == 310) hex += value;
            }
            const std::vector<uint8_t> graphics = longGraphics();
            EXPECT_EQ(hex.size(), graphics.size() * 2);
            EXPECT_TRUE(hex == hexOf(graphics.data(), graphics.size()));
          }};
}

constexpr int kVertices = 620000;

// Vertex coordinates in quarters, which every conversion carries exactly.
double vertexX(int i) { return (i % 4000) * 0.25; }
double vertexY(int i) { return (i / 4000) * 0.75; }

std::string numberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

LongRecord polylineRecord() {
  return {"PolylineVertices", "LWPOLYLINE", true,
          [] {
            std::string out;
            entityStart(out, "LWPOLYLINE", "2F0", "AcDbPolyline");
            group(out, 90, std::to_string(kVertices));
            group(out, 70, "0");
            for (int i = 0; i < kVertices; ++i) {
              group(out, 10, numberText(vertexX(i)));
              group(out, 20, numberText(vertexY(i)));
            }
            return out;
          },
          [](const std::vector<std::pair<int, std::string>>& record) {
            std::vector<double> xs, ys;
            for (const auto& [code, value] : record) {
              if (code == 10) xs.push_back(std::stod(value));
              if (code == 20) ys.push_back(std::stod(value));
            }
            ASSERT_EQ(xs.size(), size_t(kVertices));
            ASSERT_EQ(ys.size(), size_t(kVertices));
            int wrong = 0;
            for (int i = 0; i < kVertices; ++i)
              wrong += xs[size_t(i)] != vertexX(i) || ys[size_t(i)] != vertexY(i);
            EXPECT_EQ(wrong, 0);
          }};
}

class LongRecordTest : public testing::TestWithParam<LongRecord> {};

// The drawing goes to a 2018 DWG file and from there to a 2018 DXF file (or straight to the DXF
// file); the record must come out with all it held, and the independent reader must take it.
TEST_P(LongRecordTest, TravelsThroughTheProgramWhole) {
  const LongRecord& row = GetParam();
  KvTempFolder temp;
  const std::string source = temp.path("long.dxf");
  const std::string dwg = temp.path("long.dwg");
  const std::string back = temp.path("back.dxf");
  {
    const std::string text = drawingWith(row.entities());
    ASSERT_GT(text.size(), kTenMegabytes);
    writeWholeFile(source, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string input = source;
  if (row.throughDwg) {
    const ProgramRun toDwg =
        runProgram(temp, {"/InFile", source, "/OutFile", dwg, "/OutVer", "acad2018"});
    ASSERT_EQ(toDwg.status, kExitConverted) << toDwg.out << toDwg.err;
    EXPECT_FALSE(neededRecovery(toDwg.err)) << toDwg.err;
    input = dwg;
  }
  const ProgramRun toDxf =
      runProgram(temp, {"/InFile", input, "/OutFile", back, "/OutVer", "acad2018"});
  ASSERT_EQ(toDxf.status, kExitConverted) << toDxf.out << toDxf.err;
  EXPECT_FALSE(neededRecovery(toDxf.err)) << toDxf.err;
  const std::vector<std::pair<int, std::string>> record = recordOf(wholeText(back), row.dxfName);
  ASSERT_FALSE(record.empty()) << row.dxfName << " is missing from the result";
  row.check(record);
  if (kvHaveIndependentReader()) {
    const ProgramRun check = checkWithIndependentReader({back});
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

INSTANTIATE_TEST_SUITE_P(KvqLongRecords, LongRecordTest,
                         testing::Values(mtextRecord(), proxyRecord(), polylineRecord()),
                         [](const testing::TestParamInfo<LongRecord>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace kvqlongrecordstest
