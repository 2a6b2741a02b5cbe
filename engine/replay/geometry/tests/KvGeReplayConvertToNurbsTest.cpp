// "Converttonurbs" records: each recorded conversion writes its kind's keys, reads back with its
// result, validates, runs again to a result on the input; what the readers take when a record
// names more than one input or domain; the verdicts; documents the readers refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvGeSphere.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgereplayconverttonurbstest {

namespace {

using Keys = std::vector<std::string>;
using Conversion = KvGeReplayConvertToNurbs;
constexpr double kCnPi = 3.14159265358979323846;
const char* const kCnDiffers = "Resulting geometry doesnt coincide with input one";

Keys cnKeysOf(KvJsonData::JNode* node) {
  Keys keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

// Keeps the record of the first conversion that ends, written while the operator is alive.
class CnRecorder : public KvReplayTestListener {
 public:
  CnRecorder() {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::Settings on;
    on.enabled = true;
    on.whiteList = {"Converttonurbs"};
    ReplayManager::instance().configure(on);
    ReplayManager::instance().setListener(this);
  }
  ~CnRecorder() override { stop(); }
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    ++ended;
    if (input) return;
    input = op.writeInput(file);
    output = op.writeOutput(file, false);
  }

  KvJsonData::JFile file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;
  int ended = 0;

 private:
  ReplayManager::Settings saved_;
  bool stopped_ = false;
};

class ConvertToNurbsRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  std::unique_ptr<Conversion> readBack(KvJsonData::JNode* input, KvJsonData::JNode* output) {
    const KvReplay::OperatorCodec* codec =
        KvReplay::findCodec(kvGeReplayOperatorCodecs, "Converttonurbs");
    EXPECT_NE(codec, nullptr);
    std::unique_ptr<KvReplay::Operator> made(codec->create());
    made->readInput(input);
    if (output) made->readOutput(output);
    return std::unique_ptr<Conversion>(static_cast<Conversion*>(made.release()));
  }

  KvJsonData::JFile file;
};

// The largest distance of 41 samples of the geometry from the sphere or circle around centre:
// how far the points are from the radius.
double cnRadiusError(const KvGeReplayEntityRef& operand, const KvGePoint3d& centre, double radius) {
  double largest = 0.0;
  auto at = [&](const KvGePoint3d& p) {
    largest = std::max(largest, std::fabs(p.distanceTo(centre) - radius));
  };
  if (const KvGeEntity2d* e = operand.entity2d()) {
    const auto& c = *static_cast<const KvGeCurve2d*>(e);
    KvGeParamInterval range;
    c.getInterval(range);
    for (int32_t i = 0; i <= 40; ++i) {
      const KvGePoint2d p =
          c.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 40);
      at(KvGePoint3d(p.x, p.y, 0.0));
    }
  } else if (operand.kind() == KvGeReplayEntityRef::kCurve3d) {
    const auto& c = *static_cast<const KvGeCurve3d*>(operand.entity3d());
    KvGeParamInterval range;
    c.getInterval(range);
    for (int32_t i = 0; i <= 40; ++i)
      at(c.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 40));
  } else if (operand.kind() == KvGeReplayEntityRef::kSurface) {
    const auto& s = *static_cast<const KvGeSurface*>(operand.entity3d());
    KvGeUvBox box;
    s.getEnvelope(box);
    for (int32_t i = 0; i <= 6; ++i)
      for (int32_t j = 0; j <= 6; ++j)
        at(s.evalPoint(
            KvGePoint2d(box.u.lowerBound + (box.u.upperBound - box.u.lowerBound) * i / 6,
                        box.v.lowerBound + (box.v.upperBound - box.v.lowerBound) * j / 6)));
  } else {
    return 1e300;
  }
  return largest;
}

}  // namespace

TEST_F(ConvertToNurbsRecords, EachRecordedConversionReadsBackValidatesAndReplays) {
  // A circle of radius 2 around (1, 1) in the plane and around (1, 1, 0) in space; a sphere of
  // radius 3 around the origin, its upper half.
  const KvGeCircArc2d circle2d(KvGePoint2d(1, 1), 2.0);
  const KvGeCircArc3d circle3d(KvGePoint3d(1, 1, 0), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeSphere sphere(3.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          0.0, kCnPi / 2, -kCnPi, kCnPi);
  const KvGeParamInterval quarter(0.0, kCnPi / 2);
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.1, 1.0);
  box.v = KvGeParamInterval(-1.0, 1.0);
  const KvGeTolerance tol{1e-9, 1e-7};
  struct Row {
    const char* name;
    std::function<void(bool)> convert;
    Keys inputKeys;
    const char* outputKey;
    KvGePoint3d centre;
    double radius;
  };
  std::vector<std::unique_ptr<KvGeEntity2d>> made2d;
  std::vector<std::unique_ptr<KvGeEntity3d>> made3d;
  auto keep2d = [&](KvGeEntity2d* e) { made2d.emplace_back(e); };
  auto keep3d = [&](KvGeEntity3d* e) { made3d.emplace_back(e); };
  const Row rows[] = {
      {"2D curve",
       [&](bool same) { keep2d(kvgeConvertCurve2dToNurbs(circle2d, tol, same)); },
       {"curve2d", "tolerance"},
       "nurbcurve2d",
       KvGePoint3d(1, 1, 0),
       2.0},
      {"2D curve over an interval",
       [&](bool same) { keep2d(kvgeConvertCurve2dRangeToNurbs(circle2d, quarter, tol, same)); },
       {"curve2d", "interval", "tolerance"},
       "nurbcurve2d",
       KvGePoint3d(1, 1, 0),
       2.0},
      {"3D curve",
       [&](bool same) { keep3d(kvgeConvertCurve3dToNurbs(circle3d, tol, same)); },
       {"curve3d", "tolerance"},
       "nurbcurve3d",
       KvGePoint3d(1, 1, 0),
       2.0},
      {"3D curve over an interval",
       [&](bool same) { keep3d(kvgeConvertCurve3dRangeToNurbs(circle3d, quarter, tol, same)); },
       {"curve3d", "interval", "tolerance"},
       "nurbcurve3d",
       KvGePoint3d(1, 1, 0),
       2.0},
      {"surface",
       [&](bool same) { keep3d(kvgeConvertSurfaceToNurbs(sphere, tol, same)); },
       {"surface", "tolerance"},
       "nurbsurface",
       KvGePoint3d(0, 0, 0),
       3.0},
      {"surface over a box",
       [&](bool same) { keep3d(kvgeConvertSurfaceBoxToNurbs(sphere, box, tol, same)); },
       {"surface", "uvBox", "tolerance"},
       "nurbsurface",
       KvGePoint3d(0, 0, 0),
       3.0},
  };
  for (const Row& row : rows) {
    for (const bool same : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (same ? ", same parametrization" : ""));
      CnRecorder recorder;
      row.convert(same);
      recorder.stop();
      ASSERT_EQ(recorder.ended, 1);
      ASSERT_NE(recorder.input, nullptr);
      Keys expected = row.inputKeys;
      if (same) expected.push_back("sameParametrization");
      EXPECT_EQ(cnKeysOf(recorder.input), expected);
      EXPECT_EQ(cnKeysOf(recorder.output), Keys{row.outputKey});
      KvJsonData::Reader in(recorder.input);
      KvGeTolerance written;
      KvGeJsonDeserializer(in).readTolerance("tolerance", written);
      // Both members are the caller's point tolerance.
      EXPECT_EQ(written.equalPoint, 1e-7);
      EXPECT_EQ(written.equalVector, 1e-7);

      // The record with its result: the same kind, domain and flag, and a result on the input.
      std::unique_ptr<Conversion> back = readBack(recorder.input, recorder.output);
      EXPECT_EQ(back->sameParametrization, same);
      EXPECT_EQ(back->hasDomain, row.inputKeys.size() == 3);
      EXPECT_TRUE(back->input.owns());
      ASSERT_TRUE(back->result.owns());
      EXPECT_LT(cnRadiusError(back->result, row.centre, row.radius), 1e-7);
      KvReplay::Verdict verdict = back->validate();
      EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
      EXPECT_TRUE(verdict.message.isEmpty());

      // Run again: a new result the operator owns, again on the input, written the same way.
      const void* before = back->result.kind() == KvGeReplayEntityRef::kCurve2d
                               ? static_cast<const void*>(back->result.entity2d())
                               : static_cast<const void*>(back->result.entity3d());
      back->run();
      EXPECT_TRUE(back->lastRunOk);
      ASSERT_TRUE(back->result.owns());
      const void* after = back->result.kind() == KvGeReplayEntityRef::kCurve2d
                              ? static_cast<const void*>(back->result.entity2d())
                              : static_cast<const void*>(back->result.entity3d());
      EXPECT_NE(after, before);
      EXPECT_LT(cnRadiusError(back->result, row.centre, row.radius), 1e-7);
      verdict = back->validate();
      EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
      EXPECT_EQ(cnKeysOf(back->writeOutput(file, false)), Keys{row.outputKey});
    }
  }
}

TEST_F(ConvertToNurbsRecords, ReadersTakeTheFirstInputAndTheIntervalBeforeTheBox) {
  const KvGeCircArc2d circle2d(KvGePoint2d(0, 0), 1.0);
  const KvGeSphere sphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          0.0, kCnPi / 2, -kCnPi, kCnPi);
  KvJsonData::JFile doc;
  KvJsonData::Writer w(doc);
  KvGeJsonSerializer s(w);
  s.writeSurface("surface", sphere);
  s.writeCurve2d("curve2d", circle2d);
  s.writeInterval("interval", KvGeParamInterval(0.5, 1.5));
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.0, 0.5);
  box.v = KvGeParamInterval(-0.5, 0.5);
  s.writeUvBox("uvBox", box, false);
  s.writeTolerance("tolerance", KvGeTolerance{1e-6, 1e-6});
  w.finishWriting();
  std::unique_ptr<Conversion> op = readBack(doc.root(), nullptr);
  EXPECT_EQ(op->kind, kCurve2d);
  EXPECT_EQ(op->input.kind(), KvGeReplayEntityRef::kCurve2d);
  ASSERT_TRUE(op->hasDomain);
  EXPECT_EQ(op->interval.lowerBound, 0.5);
  EXPECT_EQ(op->interval.upperBound, 1.5);
  EXPECT_FALSE(op->uvBox.u.isBounded()) << "the box is not read beside an interval";
  EXPECT_FALSE(op->sameParametrization);

  // An output without any of its keys reads nothing (one of them holding no geometry is refused,
  // see the hostile documents); with one it sets the kind and the result.
  KvJsonData::JFile out;
  KvJsonData::Writer o(out);
  o.addNumber("nurbs", 3.0);
  o.finishWriting();
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "Converttonurbs");
  ASSERT_NE(codec, nullptr);
  codec->readOutput(*op, out.root());
  EXPECT_EQ(op->result.kind(), KvGeReplayEntityRef::kEmpty);
  std::unique_ptr<KvGeNurbCurve2d> nurbs(kvgeCurve2dToNurbs(&circle2d, KvGeTolerance{}, false));
  op->result.setCurve2d(nurbs.get(), false);
  KvJsonData::JNode* written = op->writeOutput(file, false);
  std::unique_ptr<Conversion> second(new Conversion);
  codec->readOutput(*second, written);
  EXPECT_EQ(second->kind, kCurve2d);
  ASSERT_EQ(second->result.kind(), KvGeReplayEntityRef::kCurve2d);
  EXPECT_TRUE(second->result.owns());
  EXPECT_TRUE(second->result.entity2d()->isOfKind(kNurbCurve2d));

  // A record naming no input leaves the operator without one: nothing runs and nothing
  // validates.
  KvJsonData::JFile bare;
  KvJsonData::Writer b(bare);
  KvGeJsonSerializer(b).writeTolerance("tolerance", KvGeTolerance{1e-6, 1e-6});
  b.finishWriting();
  std::unique_ptr<Conversion> empty = readBack(bare.root(), nullptr);
  EXPECT_EQ(empty->kind, 0);
  empty->run();
  EXPECT_FALSE(empty->lastRunOk);
  EXPECT_EQ(empty->result.kind(), KvGeReplayEntityRef::kEmpty);
  const KvReplay::Verdict verdict = empty->validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), kCnDiffers);
  EXPECT_EQ(cnKeysOf(empty->writeInput(file)), Keys{"tolerance"});
  op->result.setCurve2d(nullptr, false);
}

TEST_F(ConvertToNurbsRecords, ValidationComparesTheResultWithTheInputOverTheDomain) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  std::unique_ptr<KvGeNurbCurve3d> exact(kvgeCurveToNurbs(&segment, KvGeTolerance{}, true));
  // The same points run the other way: equal as point sets, not as parametrizations.
  const KvGeLineSeg3d backwards(KvGePoint3d(4, 0, 0), KvGePoint3d(0, 0, 0));
  std::unique_ptr<KvGeNurbCurve3d> reversed(kvgeCurveToNurbs(&backwards, KvGeTolerance{}, true));
  // 1e-6 off the segment: within a tolerance of 1e-5, not within 1e-7.
  const KvGeLineSeg3d lifted(KvGePoint3d(0, 1e-6, 0), KvGePoint3d(4, 1e-6, 0));
  std::unique_ptr<KvGeNurbCurve3d> near(kvgeCurveToNurbs(&lifted, KvGeTolerance{}, true));
  // Half of it: right over [0, 0.5] of the segment's parameter, wrong over all of it.
  const KvGeLineSeg3d half(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  std::unique_ptr<KvGeNurbCurve3d> halfNurbs(kvgeCurveToNurbs(&half, KvGeTolerance{}, true));
  KvGeParamInterval firstHalf(0.0, 0.5);
  struct Row {
    const char* name;
    const KvGeNurbCurve3d* result;
    double tolerance;
    bool same;
    const KvGeParamInterval* domain;
    bool ok;
  };
  const Row rows[] = {
      {"exact", exact.get(), 1e-9, true, nullptr, true},
      {"reversed, any parametrization", reversed.get(), 1e-9, false, nullptr, true},
      {"reversed, same parametrization", reversed.get(), 1e-9, true, nullptr, false},
      {"near within the tolerance", near.get(), 1e-5, false, nullptr, true},
      {"near beyond the tolerance", near.get(), 1e-7, false, nullptr, false},
      {"half over the whole", halfNurbs.get(), 1e-9, false, nullptr, false},
      {"half over its half", halfNurbs.get(), 1e-9, false, &firstHalf, true},
      {"missing", nullptr, 1e-9, false, nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KvGeTolerance tol{row.tolerance, row.tolerance};
    std::unique_ptr<Conversion> op(
        row.domain ? Conversion::createForCurve3dOverInterval(segment, *row.domain, tol, row.same)
                   : Conversion::createForCurve3d(segment, tol, row.same));
    if (row.result) op->result.setCurve3d(row.result, false);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_EQ(verdict.ok, row.ok);
    EXPECT_EQ(std::string(verdict.message.toAnsi()), row.ok ? "" : kCnDiffers);
  }
  // A result of another kind than the input never coincides.
  const KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.0);
  std::unique_ptr<Conversion> mixed(Conversion::createForCurve2d(circle, KvGeTolerance{}, false));
  mixed->result.setCurve3d(exact.get(), false);
  EXPECT_FALSE(mixed->validate().ok);
}

TEST_F(ConvertToNurbsRecords, ConversionsOverADomainValidateOverThePartConverted) {
  // The conversion clips the domain asked for with the input's own: a record asking for more
  // than the input has, or for part of a NURBS curve, validates over what was converted.
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0,
                          0.0, kCnPi / 2);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveToNurbs(&segment, KvGeTolerance{}, false));
  const KvGeSphere sphere(3.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          0.0, kCnPi / 2, -kCnPi / 2, kCnPi / 2);
  KvGeUvBox wide;
  wide.u = KvGeParamInterval(-1.0, 1.0);
  wide.v = KvGeParamInterval(0.0, 0.5);
  struct Row {
    const char* name;
    std::function<KvGeEntity3d*()> convert;
  };
  const KvGeTolerance tol{1e-9, 1e-9};
  const Row rows[] = {
      {"arc asked beyond its end",
       [&] {
         return kvgeConvertCurve3dRangeToNurbs(arc, KvGeParamInterval(0.5, 3.0), tol, false);
       }},
      {"arc asked with an open side",
       [&] {
         return kvgeConvertCurve3dRangeToNurbs(arc, KvGeParamInterval(true, 0.5), tol, false);
       }},
      {"part of a NURBS curve",
       [&] {
         return kvgeConvertCurve3dRangeToNurbs(*nurbs, KvGeParamInterval(0.25, 0.75), tol, false);
       }},
      {"sphere asked beyond its box",
       [&] { return kvgeConvertSurfaceBoxToNurbs(sphere, wide, tol, false); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CnRecorder recorder;
    std::unique_ptr<KvGeEntity3d> made(row.convert());
    recorder.stop();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(recorder.input, nullptr);
    std::unique_ptr<Conversion> back = readBack(recorder.input, recorder.output);
    ASSERT_TRUE(back->hasDomain);
    KvReplay::Verdict verdict = back->validate();
    EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
    back->run();
    verdict = back->validate();
    EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  }
}

TEST_F(ConvertToNurbsRecords, HostileDocumentsRaiseReaderErrorsOnly) {
  const KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.0);
  struct Row {
    const char* name;
    bool output;
    std::function<void(KvJsonData::Writer&)> build;
    const char* fragment;
  };
  const Row rows[] = {
      {"no tolerance", false,
       [&](KvJsonData::Writer& w) { KvGeJsonSerializer(w).writeCurve2d("curve2d", circle); },
       "tolerance"},
      {"curve of no known type", false,
       [&](KvJsonData::Writer& w) {
         KvGeJsonSerializer(w).writeTolerance("tolerance", KvGeTolerance{});
         w.addObject("curve3d");
         w.addString("type", KvString(u"clothoid"));
         w.exitNode();
       },
       "unknown curve3d type"},
      {"interval bound of text", false,
       [&](KvJsonData::Writer& w) {
         KvGeJsonSerializer s(w);
         s.writeTolerance("tolerance", KvGeTolerance{});
         s.writeCurve2d("curve2d", circle);
         w.addObject("interval");
         w.addString("lowerBound", KvString(u"zero"));
         w.addBool("boundedAbove", false);
         w.exitNode();
       },
       "lowerBound"},
      {"box without its v", false,
       [&](KvJsonData::Writer& w) {
         KvGeJsonSerializer s(w);
         s.writeTolerance("tolerance", KvGeTolerance{});
         w.addObject("uvBox");
         s.writeInterval("u", KvGeParamInterval(0.0, 1.0));
         w.exitNode();
       },
       "v"},
      // A key that is present decides, whatever it holds: a damaged one is refused, not passed
      // over for the next key.
      {"first input key of another type", false,
       [&](KvJsonData::Writer& w) {
         KvGeJsonSerializer s(w);
         s.writeTolerance("tolerance", KvGeTolerance{});
         w.addNumber("curve2d", 5.0);
         s.writeSurface("surface", KvGeSphere());
       },
       "curve2d"},
      {"interval of another type", false,
       [&](KvJsonData::Writer& w) {
         KvGeJsonSerializer s(w);
         s.writeTolerance("tolerance", KvGeTolerance{});
         s.writeCurve2d("curve2d", circle);
         w.addString("interval", KvString(u"whole"));
         KvGeUvBox box;
         box.u = KvGeParamInterval(0.0, 1.0);
         box.v = KvGeParamInterval(0.0, 1.0);
         s.writeUvBox("uvBox", box, false);
       },
       "interval"},
      {"first result key of another type", true,
       [&](KvJsonData::Writer& w) {
         w.addBool("nurbcurve2d", true);
         KvGeJsonSerializer(w).writeCurve2d("nurbcurve3d", circle);
       },
       "nurbcurve2d"},
      {"result of no known type", true,
       [&](KvJsonData::Writer& w) {
         w.addObject("nurbsurface");
         w.addString("type", KvString(u"blob"));
         w.exitNode();
       },
       "unknown surface type"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvJsonData::JFile doc;
    {
      KvJsonData::Writer w(doc);
      row.build(w);
    }
    try {
      if (row.output) {
        // The output's reader on an operator with no input yet.
        Conversion op;
        const KvReplay::OperatorCodec* codec =
            KvReplay::findCodec(kvGeReplayOperatorCodecs, "Converttonurbs");
        ASSERT_NE(codec, nullptr);
        codec->readOutput(op, doc.root());
      } else {
        readBack(doc.root(), nullptr);
      }
      ADD_FAILURE() << "read without an error";
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find(row.fragment), std::string::npos) << e.message();
    } catch (const KvError& e) {
      ADD_FAILURE() << "not a reader error: " << e.resultCode();
    }
  }
}

}  // namespace kvgereplayconverttonurbstest
