#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleHeight.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbtextstyletablerecordtest {

namespace {

std::string narrow(const KvString& s) { return s.toAnsi(); }

std::vector<std::string> itemsOf(const KvResBufPtr& chain) {
  std::vector<std::string> out;
  for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
    const int32_t code = item->groupCode();
    out.push_back(std::to_string(code) + ":" +
                  (code == 1071 ? std::to_string(item->intValue()) : narrow(item->stringValue())));
  }
  return out;
}

class TextStyleRecord : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    styles = database->addObject(KvDbTextStyleTable::createInstance().get());
    database->databaseImpl()->header_.ids.textStyleTable = styles;
  }
  KvDbObjectId addStyle(const KvString& name, uint8_t flags = 0) {
    const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
    r->recordImpl()->putFlagBits(flags);
    r->putName(name);
    return KvDbSymbolTable::cast(styles.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(r.get());
  }
  static KvDbTextStyleTableRecordPtr open(KvDbObjectId id,
                                          KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTextStyleTableRecord::cast(id.openOrThrow(mode).get());
  }

  KvDbRecordingHost host;
  KvDbObjectId styles;
};

TEST_F(TextStyleRecord, NewRecordsHoldTheDefaults) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  EXPECT_EQ(r->fetchWidthFactor(), 1.0);
  EXPECT_EQ(r->fetchObliqueAngle(), 0.0);
  EXPECT_EQ(r->fetchTextSize(), 0.0);
  EXPECT_EQ(r->fetchPriorSize(), 0.2);
  EXPECT_EQ(r->recordImpl()->flagBits(), 0);
  EXPECT_FALSE(r->isBackwards());
  EXPECT_FALSE(r->isUpsideDown());
  EXPECT_EQ(r->xDataFor(u"ACAD").get(), nullptr);
}

TEST_F(TextStyleRecord, TrueTypeDescriptionLivesInAcadExtendedData) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->putBigFontFileName(u"big.shx");
  r->putFont(u"Arial", true, true, 0, 34);
  EXPECT_EQ(r->fetchFontDescriptor(), 0x3000000u + 34);
  EXPECT_TRUE(r->fetchFileName().isEmpty());
  EXPECT_EQ(narrow(r->fetchBigFontFileName()), "big.shx");
  EXPECT_EQ(itemsOf(r->xDataFor(u"ACAD")),
            (std::vector<std::string>{"1001:ACAD", "1000:Arial", "1071:50331682"}));
  KvString typeface;
  bool bold = false, italic = false;
  int charset = -1, pitch = -1;
  r->fetchFont(typeface, bold, italic, charset, pitch);
  EXPECT_EQ(narrow(typeface), "Arial");
  EXPECT_TRUE(bold);
  EXPECT_TRUE(italic);
  EXPECT_EQ(charset, 0);
  EXPECT_EQ(pitch, 34);

  // An SHX font file takes its place: description and extended data go.
  r->putFileName(u"txt");
  EXPECT_EQ(r->xDataFor(u"ACAD").get(), nullptr);
  EXPECT_EQ(r->fetchFontDescriptor(), 0u);
  r->fetchFont(typeface, bold, italic, charset, pitch);
  EXPECT_TRUE(typeface.isEmpty());
  EXPECT_EQ(narrow(r->fetchFileName()), "txt");
}

TEST_F(TextStyleRecord, FlagsCombineShapeFileVerticalAndRecordBits) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->recordImpl()->putFlagBits(0x15);
  EXPECT_TRUE(r->isVertical());
  EXPECT_TRUE(r->isShapeFile());
  EXPECT_TRUE(r->isDependent());
  r->putVertical(false);
  EXPECT_EQ(r->recordImpl()->flagBits(), 0x11);
  EXPECT_FALSE(r->isVertical());
}

TEST_F(TextStyleRecord, PriorSizeMustBePositive) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(errorRaisedBy([&] { r->putPriorSize(bad); }), eInvalidInput) << bad;
    EXPECT_EQ(r->fetchPriorSize(), 0.2);
  }
  // The header's TEXTSIZE setters reach the same value through the height interface.
  KvDbTextStyleHeight* height = dynamic_cast<KvDbTextStyleHeight*>(r.get());
  ASSERT_NE(height, nullptr);
  height->putLastHeight(3.5);
  EXPECT_EQ(r->fetchPriorSize(), 3.5);
  EXPECT_EQ(height->fetchLastHeight(), 3.5);
  EXPECT_EQ(errorRaisedBy([&] { height->putLastHeight(-2); }), eInvalidInput);
}

TEST_F(TextStyleRecord, DefaultsFollowTheMeasurementSystem) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->putTextSize(4);
  r->putBackwards(true);
  r->putWidthFactor(2);
  r->applyDefaults(true);
  EXPECT_EQ(r->fetchPriorSize(), 2.5);
  EXPECT_EQ(r->fetchTextSize(), 0.0);
  EXPECT_EQ(r->fetchWidthFactor(), 1.0);
  EXPECT_FALSE(r->isBackwards());
  r->applyDefaults(false);
  EXPECT_EQ(r->fetchPriorSize(), 0.2);
}

TEST_F(TextStyleRecord, AnglesAreNormalised) {
  const double twoPi = 6.283185307179586;
  const struct {
    double in;
    double out;
    bool ok;
  } kCases[] = {{-1, twoPi - 1, true}, {7, 7 - twoPi, true}, {1e16, 0, false},
                {-1e16, 0, false},     {1, 1, true},         {0, 0, true}};
  for (const auto& c : kCases) {
    double angle = c.in;
    EXPECT_EQ(kvdbNormalizeAngle(angle), c.ok) << c.in;
    EXPECT_NEAR(angle, c.out, 1e-12) << c.in;
  }
}

TEST_F(TextStyleRecord, FirstAndCurrentStylesCannotBeErased) {
  database->startUndoStep();
  const KvDbObjectId standard = addStyle(u"Standard");
  const KvDbObjectId current = addStyle(u"Current");
  const KvDbObjectId other = addStyle(u"Other");
  database->databaseImpl()->header_.vars.TEXTSTYLE = current;
  EXPECT_EQ(open(standard, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_EQ(open(current, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_EQ(open(other, KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(standard.objectErased());
  EXPECT_TRUE(other.objectErased());
  // The walk that skips erased records passes the erased one and keeps the refused ones, with or
  // without undo recording (without it the erase is for good).
  const KvDbObjectId last = addStyle(u"Last");
  database->databaseImpl()->undoFiler_ = nullptr;
  const KvDbObjectId gone = addStyle(u"Gone");
  EXPECT_EQ(open(gone, KvDb::openForWriting)->setErased(true), eOk);
  std::vector<KvDbObjectId> walked;
  const KvDbSymbolTablePtr table = KvDbSymbolTable::cast(styles.openOrThrow().get());
  for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true))
    walked.push_back(it->recordId());
  EXPECT_EQ(walked, (std::vector<KvDbObjectId>{standard, current, last}));
}

TEST_F(TextStyleRecord, ShapeFilesStayOutOfTheNameIndex) {
  const KvDbObjectId named = addStyle(u"Standard");
  const KvDbObjectId shapesA = addStyle(KvString(), 0x01);
  const KvDbObjectId shapesB = addStyle(KvString(), 0x01);
  EXPECT_NE(shapesA, shapesB);
  const KvDbSymbolTablePtr table = KvDbSymbolTable::cast(styles.openOrThrow().get());
  EXPECT_TRUE(table->fetchRecordId(KvString()).isNull());
  EXPECT_EQ(table->fetchRecordId(u"STANDARD"), named);
  std::vector<KvDbObjectId> visited;
  for (auto it = table->newIterator(); !it->done(); it->step())
    visited.push_back(it->recordId());
  EXPECT_EQ(visited, (std::vector<KvDbObjectId>{named, shapesA, shapesB}));
  EXPECT_FALSE(table->tableImpl()->needsUniqueName(open(shapesA).get()));
  EXPECT_TRUE(table->tableImpl()->needsUniqueName(open(named).get()));
}

TEST_F(TextStyleRecord, ShapeFilesHaveNoNameOfTheirOwn) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->recordImpl()->putFlagBits(0x01);
  r->putName(u"any<name>");  // refused for ordinary styles
  EXPECT_TRUE(r->recordImpl()->nameForDxf().isEmpty());
  EXPECT_TRUE(r->recordImpl()->composeXrefName(4, 3, u"base", 0, u"xref"));
  EXPECT_EQ(narrow(r->fetchName()), "SHAPE|REF");

  const KvDbTextStyleTableRecordPtr plain = KvDbTextStyleTableRecord::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { plain->putName(u"any<name>"); }), eInvalidSymbolTableName);
}

TEST_F(TextStyleRecord, ClosingANewStyleTakesTheDrawingsTextSize) {
  database->databaseImpl()->header_.vars.TEXTSIZE = 1.25;
  const KvDbObjectId id = addStyle(u"Sized");
  EXPECT_EQ(open(id)->fetchPriorSize(), 1.25);
  open(id, KvDb::openForWriting)->putPriorSize(4);
  EXPECT_EQ(open(id)->fetchPriorSize(), 4);
}

TEST_F(TextStyleRecord, RegisteredAsBuiltinEntry53) {
  const KvRxClass* c = KvDbTextStyleTableRecord::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(narrow(c->className()), "AcDbTextStyleTableRecord");
  EXPECT_EQ(narrow(c->dxfClassName()), "STYLE");
  const KvRxObjectPtr made = c->newInstance();
  EXPECT_NE(KvDbTextStyleTableRecord::query(made.get()).get(), nullptr);
  // Other objects are refused by the table.
  KvDbSymbolTableRecordPtr plain =
      KvDbSymbolTableRecord::cast(KvDbSymbolTableRecord::createInstance().get());
  plain->putName(u"Plain");
  EXPECT_EQ(errorRaisedBy([&] {
              KvDbSymbolTable::cast(styles.openOrThrow(KvDb::openForWriting).get())
                  ->addRecord(plain.get());
            }),
            eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdbtextstyletablerecordtest
