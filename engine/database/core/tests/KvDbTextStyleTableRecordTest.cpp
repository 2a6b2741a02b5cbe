#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleHeight.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvMutexPool.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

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

// What the audit reports of one record, without the record's own description in front.
std::vector<std::string> findingsOf(const KvDbRecordingAudit& audit) {
  std::vector<std::string> out;
  for (const std::string& line : audit.errors)
    out.push_back(line.substr(line.find('|') + 1));
  return out;
}

TEST_F(TextStyleRecord, AuditRepairsLastHeightWidthFactorAndTextSize) {
  const struct {
    const char* label;
    bool metric;
    double prior, width, size;
    std::vector<std::string> findings;
    double fixedPrior, fixedWidth, fixedSize;
  } kCases[] = {
      {"sound", false, 0.2, 1, 0, {}, 0.2, 1, 0},
      {"bounds of the width and a small fixed height pass", false, 3, 0.01, 0.001, {}, 3, 0.01,
       0.001},
      {"widest", false, 3, 100, 0, {}, 3, 100, 0},
      {"no last height, imperial", false, 0, 1, 0, {"Last height 0|Not >0|Set to 0.2"}, 0.2, 1, 0},
      {"no last height, metric", true, 0, 1, 0, {"Last height 0|Not >0|Set to 2.5"}, 2.5, 1, 0},
      {"negative last height", false, -4, 1, 0, {"Last height -4|Not >0|Set to 0.2"}, 0.2, 1, 0},
      // A DXF file would write it as 0.0, and TEXTSIZE, read from it, would come back refused.
      {"last height too small to draw", false, 1e-154, 1, 0,
       {"Last height 1e-154|Not >0|Set to 0.2"}, 0.2, 1, 0},
      {"narrow", false, 1, 0.005, 0,
       {"Scale factor 0.005 not in range|Not 0.01..100|Set to 1"}, 1, 1, 0},
      {"wide", false, 1, 150, 0, {"Scale factor 150 not in range|Not 0.01..100|Set to 1"}, 1, 1,
       0},
      {"negative size", false, 1, 1, -1, {"Text size -1 not in range|Not >=0|Set to 0"}, 1, 1, 0},
      {"tiny size", false, 1, 1, 1e-12, {"Text size 1e-12 not in range|Not >=0|Set to 0"}, 1, 1,
       0},
      {"all three", true, 0, 150, -2,
       {"Last height 0|Not >0|Set to 2.5", "Scale factor 150 not in range|Not 0.01..100|Set to 1",
        "Text size -2 not in range|Not >=0|Set to 0"},
       2.5, 1, 0},
  };
  int32_t n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    database->databaseImpl()->header_.vars.MEASUREMENT = c.metric ? 1 : 0;
    const std::string name = "Audited" + std::to_string(++n);
    const KvDbObjectId id = addStyle(KvString(name.c_str(), kvCodePageUtf8));
    {
      const KvDbTextStyleTableRecordPtr r = open(id, KvDb::openForWriting);
      r->putWidthFactor(c.width);
      r->putTextSize(c.size);
      r->styleImpl()->priorSize_ = c.prior;
    }
    const auto errors = int32_t(c.findings.size());
    {
      KvDbRecordingAudit looking;
      open(id, KvDb::openForWriting)->auditObject(looking);
      EXPECT_EQ(findingsOf(looking), c.findings);
      EXPECT_EQ(looking.numErrors(), errors);
      EXPECT_EQ(looking.numFixes(), 0);
      const KvDbTextStyleTableRecordPtr r = open(id);
      EXPECT_EQ(r->fetchPriorSize(), c.prior) << "changed without fixing";
      EXPECT_EQ(r->fetchWidthFactor(), c.width);
      EXPECT_EQ(r->fetchTextSize(), c.size);
    }
    KvDbRecordingAudit fixing;
    fixing.setFixErrors(true);
    open(id, KvDb::openForWriting)->auditObject(fixing);
    EXPECT_EQ(findingsOf(fixing), c.findings);
    EXPECT_EQ(fixing.numErrors(), errors);
    EXPECT_EQ(fixing.numFixes(), errors);
    const KvDbTextStyleTableRecordPtr r = open(id);
    EXPECT_EQ(r->fetchPriorSize(), c.fixedPrior);
    EXPECT_EQ(r->fetchWidthFactor(), c.fixedWidth);
    EXPECT_EQ(r->fetchTextSize(), c.fixedSize);
  }
}

TEST_F(TextStyleRecord, DependentShapeFilesWithoutTheirReferenceAreErasedWhenLinked) {
  const KvDbObjectId blocks = database->addObject(KvDbBlockTable::createInstance().get());
  KvDbObjectId site;
  {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(u"site");
    site = KvDbSymbolTable::cast(blocks.openOrThrow(KvDb::openForWriting).get())
               ->addRecord(block.get());
  }
  const struct {
    const char* label;
    const KvChar* name;
    uint8_t flags;
    bool linked;  // given its block before, as the linetypes that use it do
    KvDbObjectId block;
    bool erased;
  } kCases[] = {
      {"dependent shape file", u"", 0x11, false, KvDbObjectId(), true},
      {"dependent shape file a linetype linked", u"", 0x11, true, site, false},
      {"the drawing's own shape file", u"", 0x01, false, KvDbObjectId(), false},
      {"dependent style", u"site|Roman", 0x10, false, site, false},
      {"dependent style of a missing reference", u"gone|Roman", 0x10, false, KvDbObjectId(),
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const KvDbObjectId id = addStyle(KvString(c.name), c.flags);
    const KvDbTextStyleTableRecordPtr r = open(id, KvDb::openForWriting);
    if (c.linked) r->recordImpl()->xrefBlockId_ = site;
    const KvDbSymbolTablePtr table = KvDbSymbolTable::cast(blocks.openOrThrow().get());
    r->recordImpl()->resolveXrefBlockFromName(table.get());
    EXPECT_EQ(r->recordImpl()->xrefBlockId_, c.block);
    EXPECT_EQ(id.objectErased(), c.erased);
  }
}

TEST_F(TextStyleRecord, FontEntriesGoWithTheIdentityToTheRecordTakingItOver) {
  auto registrations = [&](const KvChar* file) {
    return database->databaseImpl()->fileDependencies_.registrationCount(KvString(u"Acad:Text"),
                                                                         KvString(file));
  };
  const KvDbObjectId id = addStyle(u"Handed");
  {
    const KvDbTextStyleTableRecordPtr r = open(id, KvDb::openForWriting);
    r->putFileName(u"romans.shx");
    r->putBigFontFileName(u"big.shx");
  }
  EXPECT_EQ(registrations(u"romans.shx"), 1);
  EXPECT_EQ(registrations(u"big.shx"), 1);
  {
    const KvDbTextStyleTableRecordPtr taker = KvDbTextStyleTableRecord::createInstance();
    taker->putFileName(u"romans.shx");
    taker->putBigFontFileName(u"big.shx");
    id.openOrThrow(KvDb::openForWriting)->passIdentityTo(taker.get(), false, false);
    EXPECT_EQ(registrations(u"romans.shx"), 0);
    EXPECT_EQ(registrations(u"big.shx"), 0);
  }
  // The taker lists its fonts when it is first closed in the drawing after a change.
  open(id, KvDb::openForWriting)->putTextSize(2);
  EXPECT_EQ(registrations(u"romans.shx"), 1);
  EXPECT_EQ(registrations(u"big.shx"), 1);
}

TEST_F(TextStyleRecord, ClosingAChangedStyleCountsTheChangeAndReloadsItsFonts) {
  const KvDbObjectId id = addStyle(u"Counted");
  const struct {
    const char* label;
    std::function<void(KvDbTextStyleTableRecord*)> change;
    int32_t counted;
  } kCases[] = {
      {"opened and closed", [](KvDbTextStyleTableRecord*) {}, 0},
      {"a new width", [](KvDbTextStyleTableRecord* r) { r->putWidthFactor(2); }, 1},
      {"a new prior size", [](KvDbTextStyleTableRecord* r) { r->putPriorSize(3); }, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const int32_t before = open(id)->styleImpl()->changeCount_;
    open(id)->styleImpl()->assignFontsLoaded(true);
    c.change(open(id, KvDb::openForWriting).get());
    const KvDbTextStyleTableRecordImpl* r = open(id)->styleImpl();
    EXPECT_EQ(r->changeCount_ - before, c.counted);
    EXPECT_EQ(r->fontsLoaded(), c.counted == 0);
  }
}

// Font services that count the styles handed to them to load.
class CountingFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle&, KvDbDatabase*) override { ++loads; }
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return {}; }
  std::atomic<int> loads{0};
};

// In a drawing that several threads share, the fonts of a record are loaded under the record's
// lock of the drawing's pool, whichever way a drawing-interface style is asked for.
TEST_F(TextStyleRecord, FontsAreLoadedUnderTheRecordsPoolLock) {
  const KvSmartPtr<CountingFontServices> fonts =
      KvRxObjectImpl<CountingFontServices>::createObject();
  kvrxRootDictionary()->store(kvrxFontServicesName(), fonts.get());
  const KvDbObjectId id = addStyle(u"Shared");
  const KvDbTextStyleTableRecordPtr record = open(id);
  const struct {
    const char* what;
    std::function<void()> call;
  } kCallers[] = {
      {"fill", [&] {
         KvGiTextStyle style;
         KvDbTextStyleTableRecord::fillGiTextStyle(record.get(), style);
       }},
      {"style", [&] { KvDbTextStyleTableRecord::giTextStyle(record.get()); }},
      {"by id", [&] { kvdbGiTextStyleOf(id); }},
  };
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  for (const auto& c : kCallers) {
    SCOPED_TRACE(c.what);
    record->styleImpl()->assignFontsLoaded(false);
    fonts->loads = 0;
    KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
    ASSERT_TRUE(pool);
    KvMutexPoolLock held(id.stub(), pool);
    ASSERT_TRUE(held.isLocked());
    // Two drawing threads ask at once: neither loads while the lock is held, and once it is
    // given back the fonts are loaded once.
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
      callers.emplace_back([&] { c.call(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fonts->loads.load(), 0);
    held.unlock();
    for (std::thread& t : callers)
      t.join();
    EXPECT_EQ(fonts->loads.load(), 1);
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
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
