// The shared value checks of the dimension variables: what each passes, and that a refusal names
// the variable and, for the ranged checks, the range it accepts.
#include "KvDbSysVarCheck.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvSysvarErrors.h"
#include "KvTestSupport.h"

namespace kvdbsysvarchecktest {

namespace {

using Rule = std::function<void(const KvDbSysVarCheck&)>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a check gives: "pass", "name" (refused, naming the variable only) or "range a..b"
// (refused with the accepted range).
std::string verdict(const Rule& rule, const KvDbSysVarCheck& check, const KvString& name) {
  try {
    rule(check);
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
    if (const auto* plain = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e.context().get())) {
      EXPECT_EQ(plain->name(), name);
      EXPECT_EQ(e.description().toAnsi(),
                "Cannot set " + std::string(name.toAnsi()) + " to that value.");
      return "name";
    }
    const auto* ranged = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get());
    if (!ranged || !ranged->lowerLimit() || !ranged->upperLimit()) return "other error";
    EXPECT_EQ(ranged->name(), name);
    const KvResBufPtr lower = ranged->lowerLimit();
    const KvResBufPtr upper = ranged->upperLimit();
    if (lower->groupCode() == KvResBufCode::kReal)
      return "range " + std::to_string(lower->doubleValue()) + ".." +
             std::to_string(upper->doubleValue());
    return "range " + std::to_string(lower->intValue()) + ".." +
           std::to_string(upper->intValue());
  }
  return "pass";
}

std::string reals(double lower, double upper) {
  return "range " + std::to_string(lower) + ".." + std::to_string(upper);
}

struct Case {
  const char* what;
  Rule rule;
  std::string expected;
};

// A drawing with a block, text style, linetype and layer table holding one record each.
class SysVarCheck : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    ids.layerTable = database->addObject(KvDbLayerTable::createInstance().get());
    ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
    ids.linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
    block = add(ids.blockTable, KvDbBlockTableRecord::createInstance().get(), u"_Dot");
    layer = add(ids.layerTable, KvDbLayerTableRecord::createInstance().get(), u"Walls");
    style = add(ids.textStyleTable, KvDbTextStyleTableRecord::createInstance().get(), u"Roman");
    linetype = add(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"DASHED");
  }
  static KvDbObjectId add(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  void run(const std::vector<Case>& cases, KvDbDatabase* db) {
    const KvDbSysVarCheck check(u"Dimvar", db);
    for (const Case& c : cases) EXPECT_EQ(verdict(c.rule, check, KvString(u"Dimvar")), c.expected)
                                    << c.what;
  }

  KvDbObjectId block, layer, style, linetype;
};

}  // namespace

TEST_F(SysVarCheck, NumbersPassInsideTheirRangeAndNameItWhenRefused) {
  const double tiny = std::numeric_limits<double>::min();
  const double fiveDegrees = 0.08726646259971647;
  const double halfPi = 1.5707963267948966;
  const std::vector<Case> cases = {
      {"bool 0", [](auto& c) { c.isBool(0); }, "pass"},
      {"bool 1", [](auto& c) { c.isBool(1); }, "pass"},
      {"bool 2", [](auto& c) { c.isBool(2); }, "range 0..1"},
      {"bool -1", [](auto& c) { c.isBool(-1); }, "range 0..1"},
      {"int16 at lower", [](auto& c) { c.int16InRange(1, 1, 8); }, "pass"},
      {"int16 at upper", [](auto& c) { c.int16InRange(8, 1, 8); }, "pass"},
      {"int16 below", [](auto& c) { c.int16InRange(0, 1, 8); }, "range 1..8"},
      {"int16 above", [](auto& c) { c.int16InRange(9, 0, 8); }, "range 0..8"},
      // Compared unsigned: a negative value is a large one, above any range from 0.
      {"int16 negative", [](auto& c) { c.int16InRange(-1, 0, 8); }, "range 0..8"},
      {"int16 most negative", [](auto& c) { c.int16InRange(-32768, 0, 32767); },
       "range 0..32767"},
      {"uint8 in", [](auto& c) { c.uint8InRange(15, 0, 15); }, "pass"},
      {"uint8 above", [](auto& c) { c.uint8InRange(16, 0, 15); }, "range 0..15"},
      {"uint8 top byte", [](auto& c) { c.uint8InRange(255, 0, 2); }, "range 0..2"},
      {"real at bound", [&](auto& c) { c.doubleInRange(tiny, tiny, 10.0); }, "pass"},
      {"real zero below smallest normal", [&](auto& c) { c.doubleInRange(0.0, tiny, 10.0); },
       reals(tiny, 10.0)},
      {"real above", [](auto& c) { c.doubleInRange(10.5, 0.0, 10.0); }, reals(0.0, 10.0)},
      {"real NaN", [](auto& c) { c.doubleInRange(kNaN, 0.0, 10.0); }, reals(0.0, 10.0)},
      // Widened by 1e-10 at both ends, the range in the error as given.
      {"tol just under lower", [&](auto& c) { c.doubleInRangeTol(0.0872664626, fiveDegrees, halfPi); },
       "pass"},
      {"tol just over upper", [&](auto& c) { c.doubleInRangeTol(1.5707963268, fiveDegrees, halfPi); },
       "pass"},
      {"tol past the slack", [&](auto& c) { c.doubleInRangeTol(1.6, fiveDegrees, halfPi); },
       reals(fiveDegrees, halfPi)},
      {"tol far under", [&](auto& c) { c.doubleInRangeTol(fiveDegrees - 1e-9, fiveDegrees, halfPi); },
       reals(fiveDegrees, halfPi)},
      {"not negative 0", [](auto& c) { c.nonNegative(0.0); }, "pass"},
      {"not negative -1e-300", [](auto& c) { c.nonNegative(-1e-300); }, "name"},
      {"not negative inf", [](auto& c) { c.nonNegative(kInf); }, "name"},
      {"not negative NaN", [](auto& c) { c.nonNegative(kNaN); }, "name"},
      {"positive tiny", [](auto& c) { c.positive(1e-300); }, "pass"},
      {"positive 0", [](auto& c) { c.positive(0.0); }, "name"},
      {"positive NaN", [](auto& c) { c.positive(kNaN); }, "name"},
      {"lineweight 53", [](auto& c) { c.lineWeight(53, true); }, "pass"},
      {"lineweight 211", [](auto& c) { c.lineWeight(211, false); }, "pass"},
      {"lineweight 12", [](auto& c) { c.lineWeight(12, true); }, "name"},
      {"lineweight -3 allowed", [](auto& c) { c.lineWeight(-3, true); }, "pass"},
      {"lineweight -1 not allowed", [](auto& c) { c.lineWeight(-1, false); }, "name"},
      {"lineweight -4", [](auto& c) { c.lineWeight(-4, true); }, "name"},
  };
  run(cases, nullptr);
}

TEST_F(SysVarCheck, IdsMustBeRecordsOfTheirOwnTable) {
  const KvDbObjectId none;
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  const std::vector<Case> cases = {
      {"block null", [&](auto& c) { c.blockId(none); }, "pass"},
      {"block record", [&](auto& c) { c.blockId(block); }, "pass"},
      {"block: a layer", [&](auto& c) { c.blockId(layer); }, "name"},
      {"block: no record", [&](auto& c) { c.blockId(stray); }, "name"},
      {"text style", [&](auto& c) { c.textStyleId(style, true); }, "pass"},
      {"text style null allowed", [&](auto& c) { c.textStyleId(none, true); }, "pass"},
      {"text style null refused", [&](auto& c) { c.textStyleId(none, false); }, "name"},
      {"text style: a linetype", [&](auto& c) { c.textStyleId(linetype, true); }, "name"},
      {"linetype", [&](auto& c) { c.linetypeId(linetype, false); }, "pass"},
      {"linetype null refused", [&](auto& c) { c.linetypeId(none, false); }, "name"},
      {"linetype: a block", [&](auto& c) { c.linetypeId(block, true); }, "name"},
      {"record in the layer table",
       [&](auto& c) { c.recordInTable(layer, database->layerTableId(), false); }, "pass"},
      {"record of another table",
       [&](auto& c) { c.recordInTable(style, database->layerTableId(), false); }, "name"},
  };
  // With the drawing given, and without it: the id's own drawing is used then.
  run(cases, database.get());
  run(cases, nullptr);

  // An erased record is refused.
  database->startUndoStep();
  ASSERT_EQ(block.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  run({{"erased block", [&](auto& c) { c.blockId(block); }, "name"}}, database.get());
}

TEST_F(SysVarCheck, ATableThatIsNoSymbolTableIsTheCallersError) {
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  const KvDbSysVarCheck check(u"Dimvar", database.get());
  EXPECT_THROW(check.recordInTable(layer, stray, false), KvError_NotThatKindOfClass);
}

}  // namespace kvdbsysvarchecktest
