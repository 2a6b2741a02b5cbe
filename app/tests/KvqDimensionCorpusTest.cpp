// The recompute against real drawings: for every dimension of the development corpus, the block
// the recompute builds is held against the block the drawing carries (lines, arcs and arrowhead
// inserts within a millionth of the drawing's size, the same text, the text position within the
// text height). Prints the agreement per drawing and per kind of dimension.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvDbArc.h"
#include "KvDbArcDimension.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimRecomputePEImpl.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbSymbolTable.h"
#include "KvqCorpusSupport.h"

namespace kvqdimensioncorpustest {

namespace {

struct Segment {
  KvGePoint3d a, b;
};

struct Shown {
  std::vector<Segment> lines;
  // Arcs by their two end points.
  std::vector<Segment> arcs;
  std::vector<KvGePoint3d> arrows;
  std::vector<std::string> texts;
  std::vector<KvGePoint3d> textPositions;
  double textHeight = 0.0;
  std::vector<KvGePoint3d> points;
};

// The text as it reads: the control codes and escapes for the degree, diameter and plus-minus
// signs stand for the same characters as the signs themselves, and drawings use either.
std::string canonicalText(KvString text) {
  const struct {
    const KvChar* from;
    const KvChar* to;
  } kSame[] = {{u"%%d", u"\\U+00B0"}, {u"%%D", u"\\U+00B0"}, {u"\u00B0", u"\\U+00B0"},
               {u"%%c", u"\\U+2205"}, {u"%%C", u"\\U+2205"}, {u"\u2205", u"\\U+2205"},
               {u"%%p", u"\\U+00B1"}, {u"%%P", u"\\U+00B1"}, {u"\u00B1", u"\\U+00B1"}};
  for (const auto& same : kSame)
    text.replaceAll(same.from, same.to);
  return text.toAnsi();
}

void collect(const KvSmartPtr<KvDbEntity>& entity, const KvGeMatrix3d& toWorld, Shown& shown) {
  auto world = [&](KvGePoint3d p) { return p.applyMatrix(toWorld); };
  if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(entity.get())) {
    shown.lines.push_back({world(line->fetchStartPoint()), world(line->fetchEndPoint())});
  } else if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(entity.get())) {
    const KvGePoint3d c = arc->fetchCenter();
    const double r = arc->fetchRadius();
    auto at = [&](double a) { return world(KvGePoint3d(c.x + r * std::cos(a), c.y + r * std::sin(a), c.z)); };
    shown.arcs.push_back({at(arc->fetchStartAngle()), at(arc->fetchEndAngle())});
  } else if (const auto reference = KvSmartPtr<KvDbBlockReference>::queryFrom(entity.get())) {
    shown.arrows.push_back(world(reference->fetchPosition()));
  } else if (const auto text = KvSmartPtr<KvDbMText>::queryFrom(entity.get())) {
    shown.texts.push_back(canonicalText(text->fetchContents()));
    shown.textPositions.push_back(world(text->fetchLocation()));
    shown.textHeight = std::max(shown.textHeight, text->fetchTextHeight());
  } else if (const auto point = KvSmartPtr<KvDbPoint>::queryFrom(entity.get())) {
    shown.points.push_back(world(point->fetchPosition()));
  }
}

bool sameSegment(const Segment& s, const Segment& t, double tol) {
  return (s.a.distanceTo(t.a) <= tol && s.b.distanceTo(t.b) <= tol) ||
         (s.a.distanceTo(t.b) <= tol && s.b.distanceTo(t.a) <= tol);
}

template <class T, class Same>
bool sameSets(const std::vector<T>& mine, const std::vector<T>& theirs, Same same) {
  if (mine.size() != theirs.size()) return false;
  for (const T& t : theirs)
    if (std::none_of(mine.begin(), mine.end(), [&](const T& m) { return same(m, t); })) return false;
  return true;
}

struct Tally {
  int dimensions = 0, geometry = 0, texts = 0, positions = 0, refused = 0;
  std::string firstGeometryDifference;
  std::string firstDifference;
};

// The drawings of the corpus that hold dimensions: the DWG files the independent counts list
// with DIMENSION, and the DXF files whose text names one.
std::vector<std::string> drawingsWithDimensions(const std::filesystem::path& corpus) {
  std::vector<std::string> files;
  std::ifstream counts(corpus / "INDEPENDENT-COUNTS.tsv");
  for (std::string line; std::getline(counts, line);) {
    std::istringstream fields(line);
    std::string file, kind;
    if (fields >> file >> kind && kind == "DIMENSION") files.push_back((corpus / file).string());
  }
  for (const auto& entry : std::filesystem::directory_iterator(corpus / "dxf")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find("\nDIMENSION") != std::string::npos) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The kind of a dimension and the definition points its rebuilt block ends with.
struct Kind {
  const char* name;
  size_t points;
};

Kind kindOf(const KvDbDimension* d) {
  if (KvSmartPtr<KvDbRotatedDimension>::queryFrom(d) || KvSmartPtr<KvDbAlignedDimension>::queryFrom(d))
    return {"linear", 3};
  if (KvSmartPtr<KvDb3PointAngularDimension>::queryFrom(d)) return {"3-point angular", 4};
  if (KvSmartPtr<KvDb2LineAngularDimension>::queryFrom(d)) return {"2-line angular", 5};
  if (KvSmartPtr<KvDbRadialDimension>::queryFrom(d)) return {"radial", 2};
  if (KvSmartPtr<KvDbDiametricDimension>::queryFrom(d)) return {"diametric", 2};
  if (KvSmartPtr<KvDbOrdinateDimension>::queryFrom(d)) return {"ordinate", 3};
  if (KvSmartPtr<KvDbArcDimension>::queryFrom(d)) return {"arc length", 4};
  if (KvSmartPtr<KvDbRadialDimensionLarge>::queryFrom(d)) return {"large radial", 3};
  return {nullptr, 0};
}

}  // namespace

TEST(KvqDimensionCorpus, RecomputedBlocksAgreeWithTheBlocksTheDrawingsCarry) {
  const std::filesystem::path corpus = projectRoot() / ".." / "shared" / "corpus-dev";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus at " << corpus;
  KvqServices engine;
  engine.initializeKit();
  Tally all;
  std::map<std::string, Tally> byKind;
  for (const std::string& path : drawingsWithDimensions(corpus)) {
    SCOPED_TRACE(path);
    KvSmartPtr<KvDbDatabase> database;
    try {
      database = engine.readDrawing(path);
    } catch (const KvError& e) {
      std::cout << "[ corpus   ] " << path << ": does not read\n";
      continue;
    }
    const KvGePoint3d low = database->fetchEXTMIN(), high = database->fetchEXTMAX();
    const double size = high.x >= low.x ? std::max(1.0, low.distanceTo(high)) : 1.0;
    const double tol = 1e-6 * size;
    Tally here;
    const KvSmartPtr<KvDbSymbolTable> table =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow().get());
    for (auto it = table->newIterator(); !it->done(); it->step()) {
      const KvDbBlockTableRecordPtr owner =
          KvDbBlockTableRecord::query(it->recordId().openOrThrow().get());
      if (!owner || !owner->isLayout()) continue;
      for (KvDbObjectId id = owner->nextEntityId(KvDbObjectId()); !id.isNull();
           id = owner->nextEntityId(id)) {
        const KvSmartPtr<KvDbDimension> d = KvSmartPtr<KvDbDimension>::queryFrom(id.openOrThrow().get());
        if (!d) continue;
        const Kind kind = kindOf(d.get());
        if (!kind.name) continue;
        const KvDbBlockTableRecordPtr block =
            KvDbBlockTableRecord::query(d->fetchDimBlockId().open().get());
        if (!block) continue;
        Shown theirs, mine;
        for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
             e = block->nextEntityId(e))
          collect(KvDbEntity::cast(e.openOrThrow().get()), d->fetchBlockTransform(), theirs);
        KvDbEntityArray built;
        // A build may refuse a dimension (the recompute then keeps its block and warns): counted.
        try {
          built = kvBuildDimBlockEntities(d.get());
        } catch (const KvError& e) {
          ++byKind[kind.name].refused;
          continue;
        }
        const double elevation = KvDbDimensionImpl::of(d.get())->textPosition_.z;
        const KvGeMatrix3d ours =
            kvdbDimPlaneToWorld(d->fetchNormal()) *
            KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, elevation));
        for (const auto& e : built) collect(e, ours, mine);
        // Every rebuilt block ends with the definition points of its kind.
        ASSERT_GE(built.size(), kind.points);
        EXPECT_EQ(mine.points.size(), kind.points) << kind.name;
        Tally& perKind = byKind[kind.name];
        ++here.dimensions;
        ++perKind.dimensions;
        const bool sameLines = sameSets(
            mine.lines, theirs.lines,
            [&](const Segment& s, const Segment& t) { return sameSegment(s, t, tol); });
        if (!sameLines && here.firstDifference.empty()) {
          std::ostringstream why;
          why << "handle " << id.handleText().toAnsi() << ": " << theirs.lines.size()
              << " lines in the drawing, " << mine.lines.size() << " rebuilt";
          for (const Segment& t : theirs.lines)
            if (std::none_of(mine.lines.begin(), mine.lines.end(),
                             [&](const Segment& m) { return sameSegment(m, t, tol); }))
              why << "; unmatched (" << t.a.x << "," << t.a.y << ")-(" << t.b.x << "," << t.b.y
                  << ")";
          here.firstDifference = why.str();
        }
        if (perKind.firstDifference.empty() && !(mine.texts == theirs.texts))
          perKind.firstDifference = "handle " + std::string(id.handleText().toAnsi()) + ": text \"" +
                                    (theirs.texts.empty() ? std::string() : theirs.texts[0]) +
                                    "\" in the drawing, \"" +
                                    (mine.texts.empty() ? std::string() : mine.texts[0]) + "\" rebuilt";
        auto sameSegments = [&](const Segment& s, const Segment& t) { return sameSegment(s, t, tol); };
        if (sameSets(mine.lines, theirs.lines, sameSegments) &&
            sameSets(mine.arcs, theirs.arcs, sameSegments) &&
            sameSets(mine.arrows, theirs.arrows,
                     [&](const KvGePoint3d& p, const KvGePoint3d& q) { return p.distanceTo(q) <= tol; })) {
          ++here.geometry;
          ++perKind.geometry;
        } else if (perKind.firstGeometryDifference.empty()) {
          std::ostringstream why;
          why << "handle " << id.handleText().toAnsi() << ": lines, arcs, arrowheads "
              << theirs.lines.size() << "/" << theirs.arcs.size() << "/" << theirs.arrows.size()
              << " in the drawing, " << mine.lines.size() << "/" << mine.arcs.size() << "/"
              << mine.arrows.size() << " rebuilt";
          for (const Segment& t : theirs.arcs)
            if (std::none_of(mine.arcs.begin(), mine.arcs.end(),
                             [&](const Segment& m) { return sameSegments(m, t); }))
              why << "; arc unmatched (" << t.a.x << "," << t.a.y << ")-(" << t.b.x << "," << t.b.y
                  << ")";
          for (const KvGePoint3d& t : theirs.arrows)
            if (std::none_of(mine.arrows.begin(), mine.arrows.end(),
                             [&](const KvGePoint3d& m) { return m.distanceTo(t) <= tol; }))
              why << "; arrowhead unmatched (" << t.x << "," << t.y << ")";
          perKind.firstGeometryDifference = why.str();
        }
        if (mine.texts == theirs.texts) {
          ++here.texts;
          ++perKind.texts;
        }
        if (mine.textPositions.size() == theirs.textPositions.size() &&
            (mine.textPositions.empty() ||
             mine.textPositions[0].distanceTo(theirs.textPositions[0]) <= theirs.textHeight)) {
          ++here.positions;
          ++perKind.positions;
        }
      }
    }
    std::cout << "[ corpus   ] " << std::filesystem::path(path).filename().string() << ": "
              << here.dimensions << " dimensions, geometry " << here.geometry << ", text "
              << here.texts << ", text position " << here.positions << "\n";
    if (!here.firstDifference.empty())
      std::cout << "[ corpus   ]   first difference: " << here.firstDifference << "\n";
    all.dimensions += here.dimensions;
    all.geometry += here.geometry;
    all.texts += here.texts;
    all.positions += here.positions;
  }
  for (const auto& [name, t] : byKind) {
    std::cout << "[ corpus   ] " << name << ": " << t.dimensions << " dimensions; the same lines,"
              << " arcs and arrowheads " << t.geometry << ", the same text " << t.texts
              << ", the text within its height " << t.positions << ", refused " << t.refused
              << "\n";
    if (!t.firstDifference.empty())
      std::cout << "[ corpus   ]   first text difference: " << t.firstDifference << "\n";
    if (!t.firstGeometryDifference.empty())
      std::cout << "[ corpus   ]   first geometry difference: " << t.firstGeometryDifference
                << "\n";
  }
  std::cout << "[ corpus   ] in all: " << all.dimensions << " dimensions; the same lines"
            << " and arrowheads " << all.geometry << ", the same text " << all.texts
            << ", the text within its height " << all.positions << "\n";
}

}  // namespace kvqdimensioncorpustest
