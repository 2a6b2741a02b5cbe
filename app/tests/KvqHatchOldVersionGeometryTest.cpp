// Hatches made by the engine, converted by the program to Release 12 DWG and DXF and Release 13
// DWG, where no hatch exists: the block standing in for each hatch must hold exactly what the
// hatch draws. Its LINEs are checked against a clip of every family line against the boundary
// done here by brute force (even-odd crossings, dashes laid from each line's origin), its SOLIDs
// must cover the boundary's area with the holes left open, the independent reader must find the
// DXF clean, and reading the file back must give each hatch again as it was made.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTable.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvqCommandLine.h"
#include "KvqConversionCache.h"
#include "KvqProgramRun.h"
#include "KvTestPaths.h"
#include "KvCmColor.h"

namespace kvqhatcholdversiongeometrytest {

namespace {

constexpr int32_t kOuter = KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline;
constexpr int32_t kIsland = KvDbHatchLoop::kPolyline;
constexpr int32_t kTextBox = KvDbHatchLoop::kPolyline | KvDbHatchLoop::kTextbox;

using Ring = std::vector<KvGePoint2d>;

// A loop's boundary as the hatch lays its lines over it: the ring of its points, closed back
// to the first unless the loop is an open chain.
struct MadeLoop {
  int32_t flags;
  Ring ring;
  bool open = false;
};

struct MadeLine {
  double angleDegrees;
  KvGePoint2d base;
  KvGeVector2d offset;
  std::vector<double> dashes;
};

// One hatch of the fixture; the colour tells its block apart in the file read back.
struct MadeHatch {
  const char* what;
  int16_t color;
  bool solid;
  std::vector<MadeLoop> loops;
  std::vector<MadeLine> lines;
  double area;  // of the boundary, holes out: what a fill's SOLIDs must cover
};

Ring box(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

const double kAnsiStep = 0.125 / std::numbers::sqrt2;

const MadeHatch kHatches[] = {
    {"ANSI31 with an island and a text box", 1, false,
     {{kOuter, box(0, 0, 10, 10)}, {kIsland, box(2, 2, 3, 3)}, {kTextBox, box(6.3, 6.1, 2.5, 1.2)}},
     {{45, {0, 0}, {-kAnsiStep, kAnsiStep}, {}}},
     0.0},
    {"user double hatch", 5, false,
     {{kOuter, {{20, 0}, {31, 1}, {29, 9}, {21.5, 7}}}},
     {{30, {0, 0}, {-0.375, 0.6495190528383290}, {}}, {120, {0, 0}, {-0.6495190528383290, -0.375}, {}}},
     0.0},
    {"dashed pattern over a concave boundary", 3, false,
     {{kOuter, {{40, 0}, {50, 0}, {50, 8}, {45, 3}, {40, 8}}}},
     {{0, {0.1, 0.05}, {0.2, 0.4}, {0.5, -0.25, 0.3, -0.15}}, {90, {0.3, 0}, {-0.6, 0.1}, {1.0, -0.5}}},
     0.0},
    {"solid fill with a hole", 4, true, {{kOuter, box(60, 0, 10, 10)}, {kIsland, box(63, 3, 4, 4)}}, {}, 84.0},
};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// One piece of a family line: the line's index and the parameters of its ends along it.
using Piece = std::array<double, 3>;

// The pieces the line family draws over the loops, found by brute force: every line through
// the boundary crossed with every edge, the crossings paired even-odd (the middle one of an odd
// count passed over), then cut by the dashes.
std::vector<Piece> clipFamily(const MadeLine& line, const std::vector<MadeLoop>& loops) {
  const KvGeVector2d dir(std::cos(radians(line.angleDegrees)), std::sin(radians(line.angleDegrees)));
  const KvGeVector2d normal(-dir.y, dir.x);
  const double spacing = line.offset.dotProduct(normal);
  double lo = 1e300, hi = -1e300;
  for (const MadeLoop& loop : loops)
    for (const KvGePoint2d& p : loop.ring) {
      lo = std::min(lo, (p - line.base).dotProduct(normal) / spacing);
      hi = std::max(hi, (p - line.base).dotProduct(normal) / spacing);
    }
  if (lo > hi) std::swap(lo, hi);
  double period = 0.0;
  for (double d : line.dashes) period += std::fabs(d);
  std::vector<Piece> out;
  for (int64_t j = int64_t(std::floor(lo)) - 1; j <= int64_t(std::ceil(hi)) + 1; ++j) {
    const KvGePoint2d origin = line.base + line.offset * double(j);
    std::vector<double> ts;
    for (const MadeLoop& loop : loops)
      for (size_t k = 0; k + (loop.open ? 1 : 0) < loop.ring.size(); ++k) {
        const KvGePoint2d& a = loop.ring[k];
        const KvGePoint2d& b = loop.ring[(k + 1) % loop.ring.size()];
        const double da = (a - origin).dotProduct(normal), db = (b - origin).dotProduct(normal);
        if ((da > 0.0) == (db > 0.0)) continue;
        ts.push_back((a + (b - a) * (da / (da - db)) - origin).dotProduct(dir));
      }
    std::sort(ts.begin(), ts.end());
    // An odd count (a line leaving through the gap of an open chain, or touching a vertex) has
    // its middle crossing passed over.
    if (ts.size() % 2 == 1) ts.erase(ts.begin() + std::ptrdiff_t(ts.size() / 2));
    for (size_t k = 0; k + 1 < ts.size(); k += 2) {
      const double a = ts[k], b = ts[k + 1];
      if (line.dashes.empty()) {
        out.push_back({double(j), a, b});
        continue;
      }
      for (double start = std::floor(a / period) * period; start < b; start += period) {
        double at = start;
        for (double d : line.dashes) {
          const double s = at, e = at + std::fabs(d);
          at = e;
          if (d <= 0.0) continue;
          const double s1 = std::max(s, a), e1 = std::min(e, b);
          if (e1 > s1) out.push_back({double(j), s1, e1});
        }
      }
    }
  }
  return out;
}

using Lines = std::vector<std::pair<KvGePoint3d, KvGePoint3d>>;

// The LINEs drawn for a pattern are the pieces the brute-force clip finds, family by family;
// pieces shorter than a millionth are neither kept nor looked for.
void expectPatternPieces(const std::vector<MadeLine>& families, const std::vector<MadeLoop>& loops,
                         const Lines& lines, double elevation, double tolerance, size_t atLeast) {
  // Each LINE goes to the family it runs along, as an index and two parameters on it; of
  // families at one angle (STEEL's two), to the one on whose lines it lies.
  std::vector<std::vector<Piece>> got(families.size());
  for (const auto& [s, e] : lines) {
    EXPECT_NEAR(s.z, elevation, tolerance);
    EXPECT_NEAR(e.z, elevation, tolerance);
    const KvGeVector2d along(e.x - s.x, e.y - s.y);
    size_t family = families.size();
    double off = 0.0;
    for (size_t f = 0; f < families.size(); ++f) {
      const KvGeVector2d dir(std::cos(radians(families[f].angleDegrees)), std::sin(radians(families[f].angleDegrees)));
      if (std::fabs(dir.x * along.y - dir.y * along.x) > std::max(tolerance, 1e-9 * along.length())) continue;
      const KvGeVector2d normal(-dir.y, dir.x);
      const double j = (KvGePoint2d(s.x, s.y) - families[f].base).dotProduct(normal) /
                       families[f].offset.dotProduct(normal);
      if (family == families.size() || std::fabs(j - std::round(j)) < off) {
        family = f;
        off = std::fabs(j - std::round(j));
      }
    }
    if (along.length() < 1e-6) continue;
    if (family == families.size()) {
      std::string angles;
      for (const MadeLine& f : families) angles += " " + std::to_string(f.angleDegrees);
      FAIL() << "a line along no family: " << s.x << "," << s.y << " " << e.x << "," << e.y
             << " (families at" << angles << " degrees)";
    }
    const MadeLine& l = families[family];
    const KvGeVector2d dir(std::cos(radians(l.angleDegrees)), std::sin(radians(l.angleDegrees)));
    const KvGeVector2d normal(-dir.y, dir.x);
    const KvGePoint2d s2(s.x, s.y), e2(e.x, e.y);
    const double j = (s2 - l.base).dotProduct(normal) / l.offset.dotProduct(normal);
    EXPECT_NEAR(j, std::round(j), tolerance);
    const KvGePoint2d origin = l.base + l.offset * std::round(j);
    const double a = (s2 - origin).dotProduct(dir), b = (e2 - origin).dotProduct(dir);
    got[family].push_back({std::round(j), std::min(a, b), std::max(a, b)});
  }
  for (size_t f = 0; f < families.size(); ++f) {
    SCOPED_TRACE(f);
    std::vector<Piece> expected = clipFamily(families[f], loops);
    std::erase_if(expected, [](const Piece& p) { return p[2] - p[1] < 1e-6; });
    std::erase_if(got[f], [](const Piece& p) { return p[2] - p[1] < 1e-6; });
    std::sort(expected.begin(), expected.end());
    std::sort(got[f].begin(), got[f].end());
    EXPECT_GE(expected.size(), atLeast);
    ASSERT_EQ(got[f].size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
      for (size_t q = 0; q < 3; ++q) ASSERT_NEAR(got[f][k][q], expected[k][q], tolerance) << "piece " << k;
  }
}

class KvqHatchOldVersionGeometry : public KvDbEngineTest<> {
 protected:
  KvSmartPtr<KvDbDatabase> makeFixture() {
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const KvDbObjectId model = drawing->modelSpaceBlockId();
    for (const MadeHatch& m : kHatches) {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
      for (const MadeLoop& loop : m.loops) {
        KvArray<KvGePoint2d> ring;
        for (const KvGePoint2d& p : loop.ring) ring.pushBack(p);
        h->appendPolylineLoop(loop.flags, ring, {});
      }
      h->putAssociative(false);
      h->putColorIndex(m.color);
      openAs<KvDbBlockTableRecord>(model)->addEntity(h.get());
      if (m.solid) {
        h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
        continue;
      }
      if (m.color == 1) {
        h->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
      } else {
        h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
        h->putPatternDouble(m.lines.size() == 2 && m.lines[0].dashes.empty());
      }
      KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
      impl->patternLines_.clear();
      for (const MadeLine& l : m.lines) {
        KvHatchPatternLine line;
        line.angle = radians(l.angleDegrees);
        line.basePoint = l.base;
        line.offset = l.offset;
        for (double d : l.dashes) line.dashes.pushBack(d);
        impl->patternLines_.pushBack(line);
      }
    }
    return drawing;
  }

  KvSmartPtr<KvDbDatabase> loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << path;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return loadDrawing(stream.get());
  }
};

// The LINEs and SOLIDs of every anonymous block of the drawing, by the colour they carry.
struct BlockContents {
  Lines lines;
  double solidArea = 0.0;
  int32_t solids = 0;
  int32_t others = 0;
};

double quadArea(const KvDbSolid& s) {
  const KvGePoint3d ring[4] = {s.pointAt(0), s.pointAt(1), s.pointAt(3), s.pointAt(2)};
  double twice = 0.0;
  for (int32_t i = 0; i < 4; ++i) twice += ring[i].x * ring[(i + 1) % 4].y - ring[(i + 1) % 4].x * ring[i].y;
  return std::fabs(twice) / 2.0;
}

}  // namespace

TEST_F(KvqHatchOldVersionGeometry, TheBlockOfEachHatchHoldsExactlyItsClippedPatternOrFill) {
  KvTempFolder temp;
  const std::string source = temp.path("source.dxf");
  try {
    ASSERT_TRUE(saveDrawingFile(makeFixture().get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1032));
  } catch (const KvError& e) {
    FAIL() << "the fixture: " << e.fullText().toAnsi();
  }
  struct Target {
    const char* version;
    const char* file;
  } targets[] = {{"acad12", "r12.dwg"}, {"acad12", "r12.dxf"}, {"acad13", "r13.dwg"}};
  std::vector<std::string> dxfs;
  for (const Target& target : targets) {
    SCOPED_TRACE(target.file);
    const std::string output = temp.path(target.file);
    const ProgramRun run = runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", target.version});
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    if (std::string(target.file).ends_with(".dxf")) dxfs.push_back(output);
    const KvSmartPtr<KvDbDatabase> back = loadFile(output);
    ASSERT_TRUE(back);
    // The blocks as the file holds them: a read that turns the references back into hatches
    // takes their blocks away with them.
    host.assignRestoreHatchFromBlkRef(false);
    const KvSmartPtr<KvDbDatabase> asWritten = loadFile(output);
    host.assignRestoreHatchFromBlkRef(true);
    ASSERT_TRUE(asWritten);

    std::map<int16_t, BlockContents> blocks;
    const KvSmartPtr<KvDbSymbolTable> table = openAs<KvDbSymbolTable>(asWritten->blockTableId(), KvDb::openForReading);
    for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDbBlockTableRecord> block = openAs<KvDbBlockTableRecord>(it->recordId(), KvDb::openForReading);
      const std::string name = block->fetchName().toAnsi();
      if (name.rfind("*X", 0) != 0 && name.rfind("*U", 0) != 0) continue;
      for (const KvDbObjectIteratorPtr e = block->newEntityIterator(); !e->done(); e->step()) {
        const KvDbObjectPtr object = e->entity();
        const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
        BlockContents& c = blocks[entity->fetchColorIndex()];
        if (const KvSmartPtr<KvDbLine> l = KvDbLine::query(object.get())) {
          c.lines.push_back({l->fetchStartPoint(), l->fetchEndPoint()});
        } else if (const KvSmartPtr<KvDbSolid> s = KvDbSolid::query(object.get())) {
          ++c.solids;
          c.solidArea += quadArea(*s);
        } else {
          ++c.others;
        }
      }
    }

    std::map<int16_t, KvSmartPtr<KvDbHatch>> hatches;
    const KvSmartPtr<KvDbBlockTableRecord> model = openAs<KvDbBlockTableRecord>(back->modelSpaceBlockId(), KvDb::openForReading);
    for (const KvDbObjectIteratorPtr e = model->newEntityIterator(); !e->done(); e->step())
      if (const KvSmartPtr<KvDbHatch> h = KvDbHatch::query(e->entity().get())) hatches[h->fetchColorIndex()] = h;

    for (const MadeHatch& m : kHatches) {
      SCOPED_TRACE(m.what);
      // Read back, the hatch is there again with its loops and pattern as made.
      ASSERT_EQ(hatches.count(m.color), 1u);
      const KvDbHatch& h = *hatches[m.color];
      ASSERT_EQ(h.numLoops(), int32_t(m.loops.size()));
      for (size_t i = 0; i < m.loops.size(); ++i) {
        const KvDbHatchLoop& loop = h.loopAt(int32_t(i));
        EXPECT_EQ(loop.typeFlags & 0xff, m.loops[i].flags) << "loop " << i;
        ASSERT_EQ(loop.vertices.length(), int32_t(m.loops[i].ring.size())) << "loop " << i;
        for (size_t k = 0; k < m.loops[i].ring.size(); ++k)
          EXPECT_LT(loop.vertices[int32_t(k)].distanceTo(m.loops[i].ring[k]), 1e-9) << "loop " << i << " vertex " << k;
      }
      EXPECT_EQ(h.isSolidFill(), m.solid);
      if (!m.solid) {
        ASSERT_EQ(h.numPatternDefinitions(), int32_t(m.lines.size()));
        for (size_t i = 0; i < m.lines.size(); ++i) {
          const KvHatchPatternLine& got = h.patternDefinitionAt(int32_t(i));
          EXPECT_NEAR(got.angle, radians(m.lines[i].angleDegrees), 1e-9);
          EXPECT_LT(got.basePoint.distanceTo(m.lines[i].base), 1e-9);
          EXPECT_LT((got.offset - m.lines[i].offset).length(), 1e-9);
          ASSERT_EQ(got.dashes.length(), int32_t(m.lines[i].dashes.size()));
          for (size_t k = 0; k < m.lines[i].dashes.size(); ++k)
            EXPECT_NEAR(got.dashes[int32_t(k)], m.lines[i].dashes[k], 1e-9);
        }
      }

      const BlockContents& c = blocks[m.color];
      EXPECT_EQ(c.others, 0);
      if (m.solid) {
        EXPECT_TRUE(c.lines.empty());
        EXPECT_GT(c.solids, 0);
        EXPECT_NEAR(c.solidArea, m.area, 1e-9);
        continue;
      }
      EXPECT_EQ(c.solids, 0);
      expectPatternPieces(m.lines, m.loops, c.lines, 0.0, 1e-9, 10);
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed: the DXF was not audited";
  const KvIndependentVerdict verdict = kvIndependentAudit(dxfs);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
  EXPECT_EQ(verdict.findings, "");
}

}  // namespace kvqhatcholdversiongeometrytest

namespace kvqhatcholdversiongeometrytest {

namespace {

// What a Release 12 DXF of ours holds for the check: the block each INSERT of the entities
// names, by the INSERT's handle, and the LINEs and SOLIDs of every block.
struct OldDxf {
  std::map<std::string, std::string> blockOfInsert;
  std::map<std::string, BlockContents> blocks;
};

OldDxf readOldDxf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<int32_t, std::string>> groups;
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) {
    auto trim = [](std::string& t) {
      t.erase(0, t.find_first_not_of(" \r\t"));
      t.erase(t.find_last_not_of(" \r\t") + 1);
    };
    trim(code);
    trim(value);
    groups.push_back({std::stoi(code), value});
  }
  OldDxf out;
  std::string section, block;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].first != 0) continue;
    const std::string kind = groups[i].second;
    std::map<int32_t, std::vector<std::string>> record;
    for (size_t k = i + 1; k < groups.size() && groups[k].first != 0; ++k)
      record[groups[k].first].push_back(groups[k].second);
    auto real = [&](int32_t c, size_t n = 0) { return record[c].size() > n ? std::stod(record[c][n]) : 0.0; };
    if (kind == "SECTION") section = record[2].empty() ? "" : record[2][0];
    if (kind == "BLOCK") block = record[2].empty() ? "" : record[2][0];
    if (kind == "ENDBLK") block.clear();
    if (section == "ENTITIES" && kind == "INSERT" && !record[5].empty())
      out.blockOfInsert[record[5][0]] = record[2].empty() ? "" : record[2][0];
    if (section != "BLOCKS" || block.empty() || kind == "BLOCK") continue;
    BlockContents& c = out.blocks[block];
    if (kind == "LINE") {
      c.lines.push_back({KvGePoint3d(real(10), real(20), real(30)), KvGePoint3d(real(11), real(21), real(31))});
    } else if (kind == "SOLID") {
      ++c.solids;
      const double x[4] = {real(10), real(11), real(13), real(12)}, y[4] = {real(20), real(21), real(23), real(22)};
      double twice = 0.0;
      for (int32_t q = 0; q < 4; ++q) twice += x[q] * y[(q + 1) % 4] - x[(q + 1) % 4] * y[q];
      c.solidArea += std::fabs(twice) / 2.0;
    } else {
      ++c.others;
    }
  }
  return out;
}

// The area inside an odd number of the rings.
double evenOddArea(const std::vector<MadeLoop>& loops) {
  double area = 0.0;
  for (size_t i = 0; i < loops.size(); ++i) {
    double twice = 0.0;
    const Ring& r = loops[i].ring;
    for (size_t k = 0; k < r.size(); ++k) twice += r[k].x * r[(k + 1) % r.size()].y - r[(k + 1) % r.size()].x * r[k].y;
    // Depth: the other rings around this one's first vertex, by crossing count.
    int32_t depth = 0;
    for (size_t j = 0; j < loops.size(); ++j) {
      if (j == i) continue;
      const Ring& o = loops[j].ring;
      bool inside = false;
      for (size_t k = 0, l = o.size() - 1; k < o.size(); l = k++)
        if ((o[k].y > r[0].y) != (o[l].y > r[0].y) &&
            r[0].x < (o[l].x - o[k].x) * (r[0].y - o[k].y) / (o[l].y - o[k].y) + o[k].x)
          inside = !inside;
      depth += inside ? 1 : 0;
    }
    area += (depth % 2 == 0 ? 1.0 : -1.0) * std::fabs(twice) / 2.0;
  }
  return area;
}

// The loops of a hatch as rings of their evaluated boundary: straight pieces as they stand,
// arcs, ellipses and splines as the boundary sampler gives them at no deviation (the Release 12
// explosion draws at none). False for a loop the sampler cannot give, or of fewer than 3 points.
bool evaluatedLoops(const KvDbHatch& h, std::vector<MadeLoop>& loops, bool& curved) {
  curved = false;
  for (int32_t i = 0; i < h.numLoops(); ++i) {
    const KvDbHatchLoop& loop = h.loopAt(i);
    MadeLoop made{loop.typeFlags, {}};
    if (loop.isPolyline()) {
      curved = curved || loop.hasBulges();
      made.ring = kvdbHatchChainPoints(loop, 0.0);
    } else {
      // The edges' points in the loop's order, each edge joined to the next where they do not
      // meet; the path closes only where it comes back to its start.
      for (const KvDbHatchEdge& e : loop.edges) {
        curved = curved || e.kind != KvDbHatchEdge::kLine;
        std::vector<KvGePoint2d> points;
        try {
          points = kvdbHatchEdgePoints(e, 0.0);
          if (points.size() > 1) points.back() = kvdbHatchEdgeEnds(e).second;
        } catch (const KvError&) {
          return false;
        }
        if (points.empty()) return false;
        for (const KvGePoint2d& p : points)
          if (made.ring.empty() || made.ring.back() != p) made.ring.push_back(p);
      }
      if (made.ring.size() > 1 && made.ring.front() == made.ring.back()) made.ring.pop_back();
      else made.open = true;
    }
    if (made.ring.size() < 3) return false;
    loops.push_back(made);
  }
  return !loops.empty();
}

// The loops that bound what a hatch draws under its island style, read from their flags: every
// loop under the normal style; under the outer style the external and outermost (16) ones, so
// that the islands within leave no hole; under the ignore style the external ones only, an
// external text box with them. What is drawn is then inside an odd number of these: each
// nesting level flips inside and outside, and a text box is a hole in what holds it.
std::vector<MadeLoop> loopsOfStyle(int32_t style, const std::vector<MadeLoop>& loops) {
  constexpr int32_t kOutermost = 16;
  std::vector<MadeLoop> kept;
  for (const MadeLoop& loop : loops) {
    const int32_t f = loop.flags;
    const int32_t masked = f & (KvDbHatchLoop::kExternal | KvDbHatchLoop::kTextbox | kOutermost);
    bool takes = true;
    if (style == KvDbHatch::kStyleOuter) takes = (f & (KvDbHatchLoop::kExternal | kOutermost)) != 0;
    if (style == KvDbHatch::kStyleIgnore)
      takes = masked == KvDbHatchLoop::kExternal || masked == (KvDbHatchLoop::kExternal | kOutermost) ||
              masked == (KvDbHatchLoop::kExternal | KvDbHatchLoop::kTextbox);
    if (takes) kept.push_back(loop);
  }
  return kept;
}

}  // namespace

// Every hatch of the development drawings (loops open or closed, straight or curved) with the
// world plane for its own, saved to Release 12 DXF: the lines of its block are the clip of its
// pattern over its evaluated loops that its island style draws, a fill's solids cover their
// area, the DXF audits clean.
TEST_F(KvqHatchOldVersionGeometry, HatchesOfRealDrawingsSavedToRelease12DxfDrawAsTheirClip) {
  const std::string folder = (projectRoot() / ".." / "shared" / "corpus-dev").string();
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << folder << " is absent: no real drawings";
  // The drawings that hold hatches, but for the one of 3,620 (too slow for the suite).
  const char* const drawings[] = {
      "dwg/AC1014_CAD-Support-Files-office-max-workstation.dwg", "dwg/AC1015_adobe-acrobat-6-site.dwg",
      "dwg/AC1021_GraduatePaper-WEIJIAQIAN.dwg",  "dwg/AC1024_AutoLISP-4-PARTS-LIST-JD-SIMPLE.dwg",
      "dwg/AC1024_adv-stellar-Drawing2.dwg",      "dwg/AC1024_autocad-lisps-Checking.dwg",
      "dwg/AC1027_Autocad-Projects-Floor-Plan.dwg", "dwg/AC1032_AutoCAD-Pojects-try1.dwg",
      "dwg/AC1027_VV-D-1-CUCINA-VV-D-1-CUCINAMOBILI.dwg", "dxf/AC1014_Wren-Wren-Tolerance-Test-CNC-cutting.dxf"};
  std::vector<const CorpusConversion*> dxfs;
  int32_t checked = 0, patterns = 0, fills = 0, styled = 0, curvedOnes = 0;
  std::map<std::string, int32_t> passedOver;
  for (const char* name : drawings) {
    SCOPED_TRACE(name);
    const std::string source = folder + "/" + name;
    if (!std::filesystem::exists(source)) continue;
    // The Release 12 DXF that the conversion matrix and the Release 12 corpus suite read too.
    const CorpusConversion& conversion = cachedConversion(source, "acad12", "dxf");
    const std::string& output = conversion.output;
    ASSERT_EQ(conversion.run.status, kExitConverted) << conversion.run.out << conversion.run.err;
    dxfs.push_back(&conversion);
    const OldDxf old = readOldDxf(output);
    const KvSmartPtr<KvDbDatabase> drawing = loadFile(source);
    if (!drawing) continue;
    const KvSmartPtr<KvDbBlockTableRecord> model =
        openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId(), KvDb::openForReading);
    for (const KvDbObjectIteratorPtr e = model->newEntityIterator(); !e->done(); e->step()) {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::query(e->entity().get());
      if (!h) continue;
      std::string handle = h->objectHandle().toHexText().toAnsi();
      SCOPED_TRACE(handle);
      std::vector<MadeLoop> loops;
      const char* why = nullptr;
      bool curved = false;
      if (!evaluatedLoops(*h, loops, curved)) why = "a loop the sampler cannot give";
      else if ((h->fetchNormal() - KvGeVector3d(0, 0, 1)).length() > 1e-12) why = "another plane";
      else if (h->fetchBackgroundColor().methodCode() != KvCmEntityColor::kNone) why = "a background fill";
      const int32_t style = h->fetchHatchStyle();
      if (!why) loops = loopsOfStyle(style, loops);
      if (!why && loops.empty()) why = "no loop its style draws";
      if (why) {
        ++passedOver[why];
        continue;
      }
      if (style != KvDbHatch::kStyleNormal) ++styled;
      ASSERT_EQ(old.blockOfInsert.count(handle), 1u) << "no INSERT stands for the hatch";
      const BlockContents& c = old.blocks.at(old.blockOfInsert.at(handle));
      double size = 1.0;
      for (const MadeLoop& l : loops)
        for (const KvGePoint2d& p : l.ring) size = std::max({size, std::fabs(p.x), std::fabs(p.y)});
      const double tolerance = 1e-9 + 1e-12 * size;
      EXPECT_EQ(c.others, 0);
      ++checked;
      if (curved) ++curvedOnes;
      if (h->isSolidFill()) {
        ++fills;
        // A fill leaves out the loops flagged open and the duplicates.
        std::erase_if(loops, [](const MadeLoop& l) {
          return (l.flags & (KvDbHatchLoop::kNotClosed | KvDbHatchLoop::kDuplicate)) != 0;
        });
        EXPECT_NEAR(c.solidArea, evenOddArea(loops), 1e-9 * size * size);
        continue;
      }
      ++patterns;
      std::vector<MadeLine> families;
      for (int32_t i = 0; i < h->numPatternDefinitions(); ++i) {
        const KvHatchPatternLine& l = h->patternDefinitionAt(i);
        std::vector<double> dashes;
        for (int32_t k = 0; k < l.dashes.length(); ++k) dashes.push_back(l.dashes[k]);
        families.push_back({l.angle * 180.0 / std::numbers::pi, l.basePoint, l.offset, dashes});
      }
      expectPatternPieces(families, loops, c.lines, h->fetchElevation(), tolerance, 0);
    }
  }
  std::cout << checked << " hatches checked (" << patterns << " patterns, " << fills << " fills, "
            << styled << " of them under the outer or ignore style, " << curvedOnes
            << " with curved loops)";
  for (const auto& [why, n] : passedOver) std::cout << "; " << n << " passed over for " << why;
  std::cout << "\n";
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed: the DXF was not audited";
  for (const CorpusConversion* dxf : dxfs) {
    const ProgramRun verdict = cachedIndependentCheck(*dxf);
    EXPECT_EQ(verdict.status, 0) << verdict.out;
    EXPECT_EQ(verdict.out, "");
  }
}


// A loop flagged open (as associativity leaves one whose sources lost their closure) whose
// edges do not meet: the hatch lays its lines over the edges' ends in the loop's order, each
// edge joined to the next, and nothing back to the start; a line that leaves through the gap has
// its middle crossing passed over. Here the walls are edges, the joins to the ridge between them
// make the roof, and the floor stays open.
TEST_F(KvqHatchOldVersionGeometry, AnOpenLoopIsDrawnOverItsEdgesJoinedInOrder) {
  // Off the pattern's lines, so that no line runs through a corner.
  const KvGeVector2d at(0.0123, 0.0456);
  const KvGePoint2d house[] = {{10, 0}, {10, 5}, {6, 8}, {4, 8}, {0, 5}, {0, 0}};
  KvDbHatchEdge edges[3];
  for (int32_t i = 0; i < 3; ++i) edges[i] = KvDbHatchEdge::line(house[2 * i] + at, house[2 * i + 1] + at);
  KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const KvSmartPtr<KvDbHatch> made = KvDbHatch::createInstance();
  made->appendEdgeLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kNotClosed, {edges[0], edges[1], edges[2]});
  made->putAssociative(false);
  openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId())->addEntity(made.get());
  made->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
  const std::string handle = made->objectHandle().toHexText().toAnsi();

  KvTempFolder temp;
  const std::string source = temp.path("open.dxf"), output = temp.path("open12.dxf");
  ASSERT_TRUE(saveDrawingFile(drawing.get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1032));
  const ProgramRun run = runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", "acad12"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  const OldDxf old = readOldDxf(output);
  ASSERT_EQ(old.blockOfInsert.count(handle), 1u) << "no INSERT stands for the hatch";
  const BlockContents& c = old.blocks.at(old.blockOfInsert.at(handle));
  EXPECT_EQ(c.others, 0);
  EXPECT_EQ(c.solids, 0);

  std::vector<MadeLoop> loops;
  bool curved = true;
  ASSERT_TRUE(evaluatedLoops(*made, loops, curved));
  EXPECT_FALSE(curved);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_TRUE(loops[0].open);
  ASSERT_EQ(loops[0].ring.size(), std::size(house));
  for (size_t k = 0; k < std::size(house); ++k) EXPECT_EQ(loops[0].ring[k], house[k] + at) << k;
  std::vector<MadeLine> families;
  for (int32_t i = 0; i < made->numPatternDefinitions(); ++i) {
    const KvHatchPatternLine& l = made->patternDefinitionAt(i);
    families.push_back({l.angle * 180.0 / std::numbers::pi, l.basePoint, l.offset, {}});
  }
  ASSERT_EQ(families.size(), 1u);
  expectPatternPieces(families, loops, c.lines, 0.0, 1e-9, 10);
  // Nothing is drawn beyond the walls and the roof.
  for (const auto& [a, b] : c.lines)
    for (const KvGePoint3d& p : {a, b}) {
      EXPECT_GE(p.x - at.x, -1e-9);
      EXPECT_LE(p.x - at.x, 10 + 1e-9);
      EXPECT_LE(p.y - at.y, 8 + 1e-9);
    }
}

}  // namespace kvqhatcholdversiongeometrytest

namespace kvqhatcholdversiongeometrytest {

namespace {

// The records of an ASCII DXF file as their kind and handle, in file order.
std::vector<std::pair<std::string, std::string>> recordsOf(const std::string& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  return kvDxfRecordsOf(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

// A lightweight polyline that bounds two loops of an associative hatch: the save for Release 12
// meets it twice as a boundary, after it became a 2D polyline of its own vertices. Both Release
// 12 outputs hold it whole, its vertices closed by their sequence end, and name nothing left out.
TEST_F(KvqHatchOldVersionGeometry, ABoundaryOfTwoLoopsReachesRelease12WithItsSequenceEnd) {
  KvTempFolder temp;
  const std::string source = temp.path("boundary.dxf");
  const std::vector<KvGePoint2d> corners = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::string handle;
  try {
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const KvDbObjectId model = drawing->modelSpaceBlockId();
    KvDbObjectId boundaryId, hatchId;
    {
      const KvSmartPtr<KvDbPolyline> boundary = KvDbPolyline::createInstance();
      for (uint32_t i = 0; i < corners.size(); ++i) boundary->insertVertex(i, corners[i]);
      boundary->putClosed(true);
      boundaryId = openAs<KvDbBlockTableRecord>(model)->addEntity(boundary.get());
    }
    handle = boundaryId.handle().toHexText().toAnsi();
    auto edges = [](double x, double y, double w) {
      return std::vector<KvDbHatchEdge>{
          KvDbHatchEdge::line({x, y}, {x + w, y}), KvDbHatchEdge::line({x + w, y}, {x + w, y + w}),
          KvDbHatchEdge::line({x + w, y + w}, {x, y + w}), KvDbHatchEdge::line({x, y + w}, {x, y})};
    };
    {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
      h->appendEdgeLoop(KvDbHatchLoop::kExternal, edges(0, 0, 10), {boundaryId});
      h->appendEdgeLoop(0, edges(3, 3, 4), {boundaryId});
      h->putAssociative(true);
      hatchId = openAs<KvDbBlockTableRecord>(model)->addEntity(h.get());
      h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
      KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
      impl->patternLines_.clear();
      KvHatchPatternLine line;
      line.angle = radians(45);
      line.offset = KvGeVector2d(-kAnsiStep, kAnsiStep);
      impl->patternLines_.pushBack(line);
    }
    ASSERT_TRUE(boundaryId.openOrThrow()->hasPersistentReactor(hatchId));
    ASSERT_TRUE(saveDrawingFile(drawing.get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1032));
  } catch (const KvError& e) {
    FAIL() << "the fixture: " << e.fullText().toAnsi();
  }
  const std::string dxf = temp.path("r12.dxf"), dwg = temp.path("r12.dwg");
  for (const std::string& output : {dxf, dwg}) {
    SCOPED_TRACE(output);
    const ProgramRun run = runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", "acad12"});
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    EXPECT_EQ(run.err.find("left out: POLYLINE"), std::string::npos) << run.err;
    // Read back, the boundary is a polyline through the corners.
    const KvSmartPtr<KvDbDatabase> back = loadFile(output);
    ASSERT_TRUE(back);
    const KvDbObjectId id = back->getObjectIdByHandle(KvDbHandle(uint64_t(std::stoull(handle, nullptr, 16))));
    ASSERT_FALSE(id.isNull());
    std::vector<KvGePoint3d> points;
    if (const KvSmartPtr<KvDb2dPolyline> p = KvDb2dPolyline::query(id.openOrThrow().get()))
      for (KvDbObjectIteratorPtr v = p->vertexIterator(); !v->done(); v->step())
        points.push_back(p->vertexPosition(*KvSmartPtr<KvDb2dVertex>::queryFrom(v->entity().get())));
    else if (const KvSmartPtr<KvDbPolyline> p = KvDbPolyline::query(id.openOrThrow().get()))
      for (uint32_t i = 0; i < p->vertexCount(); ++i) points.push_back(p->fetchPoint3dAt(i));
    ASSERT_EQ(points.size(), corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
      EXPECT_LT(points[i].distanceTo(KvGePoint3d(corners[i].x, corners[i].y, 0.0)), 1e-9) << "vertex " << i;
  }
  // In the DXF the polyline's vertices are followed by its sequence end before anything else.
  const auto records = recordsOf(dxf);
  const auto at = std::find(records.begin(), records.end(), std::pair<std::string, std::string>("POLYLINE", handle));
  ASSERT_NE(at, records.end());
  std::vector<std::string> after;
  for (auto r = at + 1; r != records.end() && after.size() <= corners.size(); ++r) after.push_back(r->first);
  EXPECT_EQ(after, (std::vector<std::string>{"VERTEX", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed: the DXF was not audited";
  const KvIndependentVerdict verdict = kvIndependentAudit({dxf});
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
  EXPECT_EQ(verdict.findings, "");
}

}  // namespace kvqhatcholdversiongeometrytest
