// "Silhouette" in replay documents: the builder's geometry, domain, tolerance, direction and
// options; the pieces found with their ranges; two outputs compared by geometry.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCoincidence.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeParamInterval.h"
#include "KvGeRegion.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySilhouetteBuilder.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

namespace {

// A piece's bound beyond 1e99 stands for an open end; open ends are kept as -1e100 and 1e100.
constexpr double kSilhouetteOpenEnd = 1e99;
constexpr double kSilhouetteOpenValue = 1e100;

KvGeParamInterval silhouetteInterval(const KvGeRange& range) {
  KvGeParamInterval interval;
  if (range.lowerBound >= -kSilhouetteOpenEnd) {
    interval.lowerBound = range.lowerBound;
    interval.boundedBelow = true;
  }
  if (range.upperBound <= kSilhouetteOpenEnd) {
    interval.upperBound = range.upperBound;
    interval.boundedAbove = true;
  }
  return interval;
}

KvGeRange silhouetteRange(const KvGeParamInterval& interval) {
  return KvGeRange{interval.boundedBelow ? interval.lowerBound : -kSilhouetteOpenValue,
                   interval.boundedAbove ? interval.upperBound : kSilhouetteOpenValue};
}

// Pieces read from an output, with the curves read for them owned (and freed) here.
struct SilhouettesRead {
  KvArray<KvGeSilhouettePiece> pieces;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves2d;
};

void readSilhouetteOutput(KvJsonData::JNode* output, SilhouettesRead& read, bool* isAnalytic,
                          bool* success) {
  KvJsonData::Reader r(output);
  KvGeSilhouetteCodec::readSilhouettes(r, "silhouettes", read.pieces, read.curves3d, read.curves2d);
  if (isAnalytic) *isAnalytic = r.getBoolOr("isAnalytic", false);
  if (success) *success = r.getBool("success");
  r.finishReading();
}

// Both pieces without a 3D curve count as one when their ranges are equal; a piece with a curve
// never matches one without.
bool silhouettesCoincide(const KvGeSilhouettePiece& a, const KvGeSilhouettePiece& b,
                         double distance) {
  const KvGeParamInterval rangeA = silhouetteInterval(a.range3d);
  const KvGeParamInterval rangeB = silhouetteInterval(b.range3d);
  if (!a.curve3d || !b.curve3d) return !a.curve3d && !b.curve3d && rangeA.equals(rangeB);
  return kvgeCurveRangesCoincide(*a.curve3d, rangeA, *b.curve3d, rangeB, distance, 100);
}

}  // namespace

KvReplay::Operator* KvGeSilhouetteCodec::create() { return new KvGeReplaySilhouetteBuilder; }

void KvGeSilhouetteCodec::writeSilhouettes(KvJsonData::NodeCursor& cursor, const char* name,
                                           const KvArray<KvGeSilhouettePiece>& pieces) {
  KvGeJsonSerializer s(cursor);
  cursor.addArray(name, false);
  for (const KvGeSilhouettePiece& piece : pieces) {
    cursor.addObject(nullptr, false);
    if (piece.curve3d) s.writeCurve3d("curve3d", *piece.curve3d);
    s.writeInterval("range3d", silhouetteInterval(piece.range3d));
    if (piece.curve3d && piece.curve2d) {
      s.writeCurve2d("curve2d", *piece.curve2d);
      s.writeInterval("range2d", silhouetteInterval(piece.range2d));
    }
    cursor.exitNode();
  }
  cursor.exitNode();
}

void KvGeSilhouetteCodec::readSilhouettes(KvJsonData::NodeCursor& cursor, const char* name,
                                          KvArray<KvGeSilhouettePiece>& pieces,
                                          std::vector<std::unique_ptr<KvGeCurve3d>>& curves3d,
                                          std::vector<std::unique_ptr<KvGeCurve2d>>& curves2d) {
  KvGeJsonDeserializer d(cursor);
  // The count comes from the document: each element is read before it is kept.
  const int32_t count = cursor.enterArray(name);
  pieces.clear();
  for (int32_t i = 0; i < count; ++i) {
    cursor.enterObject(nullptr);
    KvGeSilhouettePiece piece;
    const bool has3d = cursor.peekValue("curve3d", KvJsonData::kObject) != nullptr;
    if (has3d) {
      curves3d.push_back(d.readCurve3d("curve3d", true));
      piece.curve3d = curves3d.back().get();
    }
    KvGeParamInterval range;
    d.readInterval("range3d", range);
    piece.range3d = silhouetteRange(range);
    if (has3d && cursor.peekValue("curve2d", KvJsonData::kObject)) {
      curves2d.push_back(d.readCurve2d("curve2d", true));
      piece.curve2d = curves2d.back().get();
      d.readInterval("range2d", range);
      piece.range2d = silhouetteRange(range);
    } else {
      piece.range2d = KvGeRange{-kSilhouetteOpenValue, kSilhouetteOpenValue};
    }
    cursor.exitNode();
    pieces.pushBack(piece);
  }
  cursor.exitNode();
}

KvJsonData::JNode* KvGeSilhouetteCodec::writeInput(const KvReplay::Operator& base,
                                                   KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySilhouetteBuilder>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  if (const auto* curve = static_cast<const KvGeCurve3d*>(op.curve.entity3d())) {
    s.writeCurve3d("curve", *curve);
    s.writeInterval("domain", op.domain.u);
  } else {
    const auto* surface = static_cast<const KvGeSurface*>(op.surface.entity3d());
    const KvGeSurface* regionSurface = nullptr;
    if (op.region) {
      s.writeRegion("region", *op.region);
      int32_t loops = 0;
      regionSurface = op.region->getSurface(loops);
    }
    // A region that carries the surface brings it back on reading; any other surface, beside a
    // region without one too, must be written or the record reads back without it.
    if (surface && surface != regionSurface) s.writeSurface("surface", *surface, true);
    s.writeUvBox("domain", op.domain, false);
  }
  s.writeTolerance("tolerance", op.tolerance);
  s.writeVector3d("direction", op.direction);
  if (op.recognize) w.addBool("recognize", true);
  if (!op.genericCase) w.addBool("genericCase", false);
  if (!op.exclude) w.addBool("exclude", false);
  if (!op.analyticCases) w.addBool("analyticCases", false);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeSilhouetteCodec::writeOutput(const KvReplay::Operator& base,
                                                    KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySilhouetteBuilder>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  writeSilhouettes(w, "silhouettes", op.silhouettes);
  if (op.isAnalytic) w.addBool("isAnalytic", true);
  w.addBool("success", op.success);
  w.finishWriting();
  return node;
}

void KvGeSilhouetteCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplaySilhouetteBuilder>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer d(r);
  // What an earlier reading left is dropped first: nothing may point into a region replaced.
  op.curve.setCurve3d(nullptr, false);
  op.surface.setSurface(nullptr, false);
  op.region = nullptr;
  op.ownedRegion.reset();
  if (r.peekValue("curve", KvJsonData::kObject)) {
    op.curve.setCurve3d(d.readCurve3d("curve").release(), true);
    d.readInterval("domain", op.domain.u);
  } else {
    if (r.peekValue("region", KvJsonData::kObject)) {
      // Owned before it is filled, so a region that fails halfway is freed with the operator.
      auto* region = new KvGeRegion;
      op.adoptRegion(region);
      d.readRegion("region", *region);
      int32_t loops = 0;
      op.surface.setSurface(region->getSurface(loops), false);
    }
    // A surface of its own wins over the region's.
    if (r.peekValue("surface", KvJsonData::kObject))
      op.surface.setSurface(d.readSurface("surface").release(), true);
    d.readUvBox("domain", op.domain);
  }
  d.readTolerance("tolerance", op.tolerance);
  d.readVector3d("direction", op.direction);
  op.recognize = r.getBoolOr("recognize", false);
  op.exclude = r.getBoolOr("exclude", true);
  op.genericCase = r.getBoolOr("genericCase", true);
  op.analyticCases = r.getBoolOr("analyticCases", true);
  r.finishReading();
}

void KvGeSilhouetteCodec::readOutputSilhouettes(KvJsonData::JNode* output,
                                                KvArray<KvGeSilhouettePiece>& pieces,
                                                std::vector<std::unique_ptr<KvGeCurve3d>>& curves3d,
                                                std::vector<std::unique_ptr<KvGeCurve2d>>& curves2d,
                                                bool* isAnalytic, bool* success) {
  SilhouettesRead read;
  readSilhouetteOutput(output, read, isAnalytic, success);
  pieces = read.pieces;
  for (auto& c : read.curves3d)
    curves3d.push_back(std::move(c));
  for (auto& c : read.curves2d)
    curves2d.push_back(std::move(c));
}

KvReplay::Verdict KvGeSilhouetteCodec::compareOutput(const KvReplay::Operator& base,
                                                     KvJsonData::JNode* first,
                                                     KvJsonData::JNode* second) {
  if (!second) return base.compareOutputWithTolerance(first, second, 1e-10);
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySilhouetteBuilder>(base);
  // Both outputs are read into pieces of their own, freed here: comparing changes nothing in
  // the operator. The first's flags are read (and must be there) but are not compared.
  SilhouettesRead a, b;
  bool isAnalytic = false, success = false;
  readSilhouetteOutput(first, a, &isAnalytic, &success);
  {
    KvJsonData::Reader r(second);
    KvGeSilhouetteCodec::readSilhouettes(r, "silhouettes", b.pieces, b.curves3d, b.curves2d);
  }
  if (a.pieces.isEmpty()) {
    if (b.pieces.isEmpty()) return {true, KvString()};
    return {false, KvString(u"Silhouettes not found")};
  }
  const double distance = 2.0 * op.tolerance.equalPoint;
  // Each piece of the second output is claimed once: the ranges claimed on each of its curves.
  std::map<const KvGeCurve3d*, std::vector<KvGeParamInterval>> claimed;
  for (const KvGeSilhouettePiece& pieceA : a.pieces) {
    bool found = false;
    for (const KvGeSilhouettePiece& pieceB : b.pieces) {
      const KvGeParamInterval rangeB = silhouetteInterval(pieceB.range3d);
      std::vector<KvGeParamInterval>& taken = claimed[pieceB.curve3d];
      bool isTaken = false;
      for (const KvGeParamInterval& t : taken)
        isTaken = isTaken || t.equals(rangeB);
      if (isTaken || !silhouettesCoincide(pieceA, pieceB, distance)) continue;
      taken.push_back(rangeB);
      found = true;
      break;
    }
    if (!found) return {false, KvString(u"Similar reference curve not found")};
  }
  return {true, KvString()};
}
