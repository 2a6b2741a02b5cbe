// The per-scale accessors of annotative texts and multiline texts: at a scale whose
// representation is not the default one they read and write that representation; at the
// default scale they work on the entity's own values, and the setters that also keep the
// representation in step write the default one too.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvBagFiler.h"
#include "KvGePlane.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityImpl.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContextPE.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbTestFilers.h"
#include "KvDbTextObjectContextData.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvResBuf.h"

namespace kvdbannotativeaccessortest {

namespace {

class AnnotativeAccessors : public KvDbAnnotativeTextTest {
 protected:
  KvDbObjectId addToModel(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  // Representations at 1:1 (made first, the default) and at the other scale given.
  void makeAnnotative(KvDbEntity* entity, const KvChar* other) {
    KvDbEntityImpl::of(entity)->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(entity);
    ASSERT_EQ(extension->attachContext(entity, scale(u"1:1")), eOk);
    ASSERT_EQ(extension->attachContext(entity, scale(other)), eOk);
    const KvDbObjectContextDataPtr standard =
        extension->defaultContextData(entity, KvString(kvdbAnnotationScalesCollection));
    ASSERT_TRUE(standard && standard->context() == scale(u"1:1"));
  }
  KvDbObjectContextDataPtr representation(KvDbEntity* entity, const KvChar* name) {
    return kvdbObjectContextPE(entity)->contextDataFor(entity, scale(name));
  }
};

// What a row changes of a text: its own value, the value of one representation, the accessor's
// answer and a put of a new value.
struct TextRow {
  const char* what;
  std::function<double(const KvDbTextImpl&)> own;
  std::function<double(const KvDbTextObjectContextData&)> held;
  std::function<double(const KvDbText&)> get;
  std::function<void(KvDbText&, double)> put;
  double value;
};

TEST_F(AnnotativeAccessors, TextPlacementIsTheCurrentScalesRepresentation) {
  const TextRow rows[] = {
      {"position", [](const KvDbTextImpl& t) { return t.position_.x; },
       [](const KvDbTextObjectContextData& d) { return d.fetchPosition().x; },
       [](const KvDbText& t) { return t.fetchPosition().x; },
       [](KvDbText& t, double v) { t.putPosition(KvGePoint3d(v, 2, 0)); }, 7.0},
      {"alignment point", [](const KvDbTextImpl& t) { return t.alignment_.y; },
       [](const KvDbTextObjectContextData& d) { return d.fetchAlignmentPoint().y; },
       [](const KvDbText& t) { return t.fetchAlignmentPoint().y; },
       [](KvDbText& t, double v) { t.putAlignmentPoint(KvGePoint3d(3, v, 0)); }, 9.0},
      {"rotation", [](const KvDbTextImpl& t) { return t.rotation_; },
       [](const KvDbTextObjectContextData& d) { return d.fetchRotation(); },
       [](const KvDbText& t) { return t.fetchRotation(); },
       [](KvDbText& t, double v) { t.putRotation(v); }, 1.25},
      {"horizontal mode", [](const KvDbTextImpl& t) { return double(t.horizontalMode_); },
       [](const KvDbTextObjectContextData& d) { return double(d.fetchHorizontalMode()); },
       [](const KvDbText& t) { return double(t.fetchHorizontalMode()); },
       [](KvDbText& t, double v) { t.putHorizontalMode(uint8_t(v)); }, 4.0},
  };
  for (const TextRow& row : rows) {
    for (const bool atDefault : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (atDefault ? " at the default scale" : " at 1:2"));
      database->assignCANNOSCALE(scale(u"1:1"));
      const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
      text->putPosition(KvGePoint3d(1, 2, 0));
      text->putAlignmentPoint(KvGePoint3d(3, 4, 0));
      text->putRotation(0.25);
      text->putHorizontalMode(1);
      text->putHeight(1.0);
      addToModel(text.get());
      makeAnnotative(text.get(), u"1:2");
      const auto own = KvDbTextObjectContextData::cast(representation(text.get(), u"1:1").get());
      const auto half = KvDbTextObjectContextData::cast(representation(text.get(), u"1:2").get());
      ASSERT_TRUE(own && half);
      half->putPosition(KvGePoint2d(20, 5));
      half->putAlignmentPoint(KvGePoint2d(30, 6));
      half->putRotation(0.5);
      half->putHorizontalMode(2);
      const KvDbTextImpl& fields = *static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(text.get()));
      database->assignCANNOSCALE(scale(atDefault ? u"1:1" : u"1:2"));

      const double ownBefore = row.own(fields), halfBefore = row.held(*half);
      const double defaultBefore = row.held(*own);
      ASSERT_NE(ownBefore, halfBefore) << "the two scales must differ for the row to tell";
      EXPECT_EQ(row.get(*text), atDefault ? ownBefore : halfBefore);

      row.put(*text, row.value);
      EXPECT_EQ(row.get(*text), row.value);
      if (atDefault) {
        EXPECT_EQ(row.own(fields), row.value);
        EXPECT_EQ(row.held(*own), row.value) << "the default representation stays in step";
        EXPECT_EQ(row.held(*half), halfBefore);
      } else {
        EXPECT_EQ(row.held(*half), row.value);
        EXPECT_EQ(row.own(fields), ownBefore) << "the entity's own value stays";
        EXPECT_EQ(row.held(*own), defaultBefore);
      }
      // The other scale reads what it had.
      database->assignCANNOSCALE(scale(atDefault ? u"1:2" : u"1:1"));
      EXPECT_EQ(row.get(*text), atDefault ? halfBefore : ownBefore);
    }
  }
}

// Scales are paper over drawing units: the height shown at a scale is the stored one (the
// default 1:1 scale's) times 1 / scale; a put there stores the height for 1:1.
TEST_F(AnnotativeAccessors, TextHeightFollowsTheRatioOfTheDefaultAndCurrentScales) {
  const struct {
    const char* what;
    const KvChar* other;
    const KvChar* current;
    bool annotative;
    double drawingUnitsPerPaperUnit;  // of the current scale, from its name
  } cases[] = {
      {"half scale", u"1:2", u"1:2", true, 2.0},
      {"quarter scale", u"1:4", u"1:4", true, 4.0},
      {"at the default scale", u"1:2", u"1:1", true, 1.0},
      {"not annotative", u"1:2", u"1:2", false, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
    text->putHeight(1.5);
    addToModel(text.get());
    if (c.annotative) makeAnnotative(text.get(), c.other);
    database->assignCANNOSCALE(scale(c.current));
    const KvDbTextImpl& fields = *static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(text.get()));
    EXPECT_DOUBLE_EQ(text->fetchHeight(), 1.5 * c.drawingUnitsPerPaperUnit);
    text->putHeight(6.0);
    EXPECT_DOUBLE_EQ(fields.height_, 6.0 / c.drawingUnitsPerPaperUnit);
    EXPECT_DOUBLE_EQ(text->fetchHeight(), 6.0);
    EXPECT_THROW(text->putHeight(0.0), KvError);
    EXPECT_DOUBLE_EQ(fields.height_, 6.0 / c.drawingUnitsPerPaperUnit) << "a refused put";
  }
}

// What a row changes of a multiline text; alsoContext marks the setters that keep the default
// representation in step as well.
struct MTextRow {
  const char* what;
  bool alsoContext;
  std::function<double(const KvDbMTextImpl&)> own;
  std::function<double(const KvDbMTextObjectContextData&)> held;
  std::function<double(const KvDbMText&)> get;
  std::function<void(KvDbMText&, double)> put;
  double value;
};

TEST_F(AnnotativeAccessors, MTextScaleDependentValuesAreTheCurrentScalesRepresentation) {
  const MTextRow rows[] = {
      {"location", false, [](const KvDbMTextImpl& m) { return m.data_.location.x; },
       [](const KvDbMTextObjectContextData& d) { return d.fetchLocation().x; },
       [](const KvDbMText& m) { return m.fetchLocation().x; },
       [](KvDbMText& m, double v) { m.putLocation(KvGePoint3d(v, 0, 0)); }, 7.0},
      {"defined height", false, [](const KvDbMTextImpl& m) { return m.data_.definedHeight; },
       [](const KvDbMTextObjectContextData& d) { return d.fetchDefinedHeight(); },
       [](const KvDbMText& m) { return m.fetchDefinedHeight(); },
       [](KvDbMText& m, double v) { m.putDefinedHeight(v); }, 12.0},
      {"attachment", true, [](const KvDbMTextImpl& m) { return double(m.data_.attachment); },
       [](const KvDbMTextObjectContextData& d) { return double(d.fetchAttachment()); },
       [](const KvDbMText& m) { return double(m.fetchAttachment()); },
       [](KvDbMText& m, double v) { m.putAttachment(int32_t(v)); }, 9.0},
      {"direction", true, [](const KvDbMTextImpl& m) { return m.data_.xDirection.y; },
       [](const KvDbMTextObjectContextData& d) { return d.fetchDirection().y; },
       [](const KvDbMText& m) { return m.fetchDirection().y; },
       [](KvDbMText& m, double v) { m.putDirection(KvGeVector3d(0, v, 0)); }, 1.0},
      {"rotation", true, [](const KvDbMTextImpl& m) { return m.data_.xDirection.y; },
       [](const KvDbMTextObjectContextData& d) { return d.fetchDirection().y; },
       [](const KvDbMText& m) { return std::sin(m.fetchRotation()); },
       [](KvDbMText& m, double v) { m.putRotation(std::asin(v)); }, 0.5},
      {"width", true, [](const KvDbMTextImpl& m) { return m.data_.referenceWidth; },
       [](const KvDbMTextObjectContextData& d) { return d.fetchWidth(); },
       [](const KvDbMText& m) { return m.fetchWidth(); },
       [](KvDbMText& m, double v) { m.putWidth(v); }, 33.0},
      {"column type", true, [](const KvDbMTextImpl& m) { return double(m.columns_.columnType); },
       [](const KvDbMTextObjectContextData& d) { return double(d.fetchColumnType()); },
       [](const KvDbMText& m) { return double(m.fetchColumnType()); },
       [](KvDbMText& m, double v) { m.putColumnType(int32_t(v)); }, 2.0},
  };
  for (const MTextRow& row : rows) {
    for (const bool atDefault : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (atDefault ? " at the default scale" : " at 1:2"));
      database->assignCANNOSCALE(scale(u"1:1"));
      const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
      mtext->putContents(KvString(u"ONE"));
      mtext->putLocation(KvGePoint3d(1, 0, 0));
      mtext->putTextHeight(2.0);
      mtext->putWidth(10.0);
      mtext->putDefinedHeight(3.0);
      mtext->putAttachment(1);
      addToModel(mtext.get());
      makeAnnotative(mtext.get(), u"1:2");
      const auto own = KvDbMTextObjectContextData::cast(representation(mtext.get(), u"1:1").get());
      const auto half = KvDbMTextObjectContextData::cast(representation(mtext.get(), u"1:2").get());
      ASSERT_TRUE(own && half);
      half->putLocation(KvGePoint3d(20, 5, 0));
      half->putDefinedHeight(6.0);
      half->putAttachment(5);
      half->putDirection(KvGeVector3d(0.6, 0.8, 0));
      half->putWidth(20.0);
      half->putColumnType(1);
      half->putColumnCount(1);
      const KvDbMTextImpl& fields = *KvDbMTextImpl::of(mtext.get());
      database->assignCANNOSCALE(scale(atDefault ? u"1:1" : u"1:2"));

      const double ownBefore = row.own(fields), halfBefore = row.held(*half);
      const double defaultBefore = row.held(*own);
      ASSERT_NE(ownBefore, halfBefore) << "the two scales must differ for the row to tell";
      if (row.what != std::string("width") || atDefault)
        EXPECT_NEAR(row.get(*mtext), atDefault ? ownBefore : halfBefore, 1e-12);

      if (!atDefault && row.what == std::string("width")) {
        // The representation has columns: its width follows from them and a put leaves it.
        EXPECT_NEAR(row.get(*mtext), half->fetchColumnWidth(), 1e-12);
        row.put(*mtext, row.value);
        EXPECT_EQ(row.held(*half), halfBefore);
        EXPECT_EQ(row.own(fields), ownBefore);
        continue;
      }
      row.put(*mtext, row.value);
      EXPECT_NEAR(row.get(*mtext), row.value, 1e-12);
      if (atDefault) {
        EXPECT_NEAR(row.own(fields), row.value, 1e-12);
        EXPECT_NEAR(row.held(*own), row.alsoContext ? row.value : defaultBefore, 1e-12);
        EXPECT_EQ(row.held(*half), halfBefore);
      } else {
        EXPECT_NEAR(row.held(*half), row.value, 1e-12);
        EXPECT_EQ(row.own(fields), ownBefore) << "the entity's own value stays";
        EXPECT_EQ(row.held(*own), defaultBefore);
      }
    }
  }
}

// An MText with representations keeps its columns in them, so a 2018 file holds no embedded
// copy; a copy filer still carries it, and so does a file for an MText without representations.
TEST_F(AnnotativeAccessors, MTextWithRepresentationsLeavesItsEmbeddedColumnsOutOf2018Files) {
  const struct {
    const char* what;
    bool representations;
    KvDb::FilerKind kind;
    int16_t columnType;  // read back
  } cases[] = {
      {"without representations, file", false, KvDb::kFileFiler, 1},
      {"with representations, file", true, KvDb::kFileFiler, 0},
      {"with representations, copy", true, KvDb::kCopyFiler, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->putContents(KvString(u"ONE"));
    mtext->putTextHeight(2.0);
    addToModel(mtext.get());
    mtext->putStaticColumns(4.0, 1.0, 3);
    if (c.representations) makeAnnotative(mtext.get(), u"1:2");
    KvRecordingDwgFiler written(c.kind, KvDb::kDwgAC1032, database.get());
    mtext->writeDwgFields(written);
    KvRecordingDwgFiler in(c.kind, KvDb::kDwgAC1032, database.get());
    in.values = written.values;
    const KvSmartPtr<KvDbMText> back = KvDbMText::createInstance();
    back->readDwgFields(in);
    EXPECT_EQ(KvDbMTextImpl::of(back.get())->columns_.columnType, c.columnType);
  }
}

// The plane of an MText goes through where the current scale shows it, along its direction
// there.
TEST_F(AnnotativeAccessors, MTextPlaneFollowsTheCurrentScale) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(KvString(u"ONE"));
  mtext->putTextHeight(2.0);
  addToModel(mtext.get());
  makeAnnotative(mtext.get(), u"1:4");
  const auto quarter = KvDbMTextObjectContextData::cast(representation(mtext.get(), u"1:4").get());
  ASSERT_TRUE(quarter);
  quarter->putLocation(KvGePoint3d(5, 6, 0));
  quarter->putDirection(KvGeVector3d(0, 1, 0));
  database->assignCANNOSCALE(scale(u"1:4"));
  KvGePlane plane;
  int32_t planarity = 0;
  ASSERT_EQ(mtext->fetchPlane(plane, planarity), eOk);
  EXPECT_EQ(planarity, 1);
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getOriginAndAxes(origin, u, v);
  EXPECT_NEAR(origin.distanceTo(KvGePoint3d(5, 6, 0)), 0.0, 1e-12);
  EXPECT_NEAR(u.x, 0.0, 1e-12);
  EXPECT_NEAR(u.y, 1.0, 1e-12);
  EXPECT_NEAR(v.x, -1.0, 1e-12);
  database->assignCANNOSCALE(scale(u"1:1"));
}

TEST_F(AnnotativeAccessors, MTextHeightAndColumnCountFollowTheCurrentScale) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(KvString(u"ONE"));
  mtext->putTextHeight(2.0);
  addToModel(mtext.get());
  makeAnnotative(mtext.get(), u"1:4");
  const auto quarter = KvDbMTextObjectContextData::cast(representation(mtext.get(), u"1:4").get());
  ASSERT_TRUE(quarter);
  const KvDbMTextImpl& fields = *KvDbMTextImpl::of(mtext.get());
  database->assignCANNOSCALE(scale(u"1:4"));
  EXPECT_DOUBLE_EQ(mtext->fetchTextHeight(), 8.0);
  mtext->putTextHeight(4.0);
  EXPECT_DOUBLE_EQ(fields.data_.textHeight, 1.0);
  // Neither the entity nor the representation has columns: a count is refused and nothing moves.
  EXPECT_THROW(mtext->putColumnCount(3), KvError);
  quarter->putColumnType(1);
  quarter->putColumnCount(1);
  mtext->putColumnCount(3);
  EXPECT_EQ(quarter->fetchColumnCount(), 3);
  EXPECT_EQ(fields.columns_.columnType, 0) << "the entity's own columns stay off";
  database->assignCANNOSCALE(scale(u"1:1"));
  EXPECT_THROW(mtext->putColumnCount(3), KvError) << "the entity itself has no columns";
}

// A bag copies a text as the current scale shows it: that scale's placement and height go out,
// and coming back they go into the current scale's representation while the entity keeps its
// own values (the stored height is the default scale's).
TEST_F(AnnotativeAccessors, BagFilerCopiesTheTextAsTheCurrentScaleShowsIt) {
  const auto annotativeText = [&](double x) {
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
    text->putTextString(KvString(u"AB"));
    text->putPosition(KvGePoint3d(1, 2, 0));
    text->putAlignmentPoint(KvGePoint3d(3, 4, 0));
    text->putRotation(0.25);
    text->putHorizontalMode(1);
    text->putHeight(1.5);
    addToModel(text.get());
    makeAnnotative(text.get(), u"1:2");
    const auto half = KvDbTextObjectContextData::cast(representation(text.get(), u"1:2").get());
    EXPECT_TRUE(half);
    half->putPosition(KvGePoint2d(x, 5));
    half->putAlignmentPoint(KvGePoint2d(x + 10, 6));
    half->putRotation(0.5);
    half->putHorizontalMode(2);
    database->assignCANNOSCALE(scale(u"1:2"));
    return text;
  };
  const KvSmartPtr<KvDbText> source = annotativeText(20);
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  source->writeDxfFields(*bag);
  std::vector<std::pair<int, double>> written;
  bool inText = false;
  for (KvResBufPtr b = bag->head(); b; b = b->nextInChain()) {
    if (b->groupCode() == 100) inText = b->stringValue() == KvString(u"AcDbText");
    if (!inText) continue;
    switch (b->groupCode()) {
      case 10:
      case 11:
        written.push_back({b->groupCode(), b->point3dValue().x});
        break;
      case 40:
      case 50:
        written.push_back({b->groupCode(), b->doubleValue()});
        break;
      case 72:
        written.push_back({b->groupCode(), b->int16Value()});
        break;
      default:
        break;
    }
  }
  const std::vector<std::pair<int, double>> expected = {
      {10, 20.0}, {40, 3.0}, {50, 0.5}, {72, 2.0}, {11, 30.0}};
  EXPECT_EQ(written, expected);

  const KvSmartPtr<KvDbText> target = annotativeText(50);
  const auto targetHalf =
      KvDbTextObjectContextData::cast(representation(target.get(), u"1:2").get());
  const auto targetOwn =
      KvDbTextObjectContextData::cast(representation(target.get(), u"1:1").get());
  ASSERT_TRUE(targetHalf && targetOwn);
  targetHalf->putRotation(1.0);
  targetHalf->putHorizontalMode(4);
  bag->init(database.get(), KvDb::kDwgAC1032, bag->head().get());
  ASSERT_EQ(target->readDxfFields(*bag), eOk);
  EXPECT_EQ(targetHalf->fetchPosition(), KvGePoint2d(20, 5));
  EXPECT_EQ(targetHalf->fetchAlignmentPoint(), KvGePoint2d(30, 6));
  EXPECT_DOUBLE_EQ(targetHalf->fetchRotation(), 0.5);
  EXPECT_EQ(targetHalf->fetchHorizontalMode(), 2);
  const KvDbTextImpl& fields = *static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(target.get()));
  EXPECT_EQ(fields.position_, KvGePoint2d(1, 2)) << "the entity keeps its own placement";
  EXPECT_EQ(fields.alignment_, KvGePoint2d(3, 4));
  EXPECT_DOUBLE_EQ(fields.rotation_, 0.25);
  EXPECT_EQ(fields.horizontalMode_, 1);
  EXPECT_DOUBLE_EQ(fields.height_, 1.5) << "3 at 1:2 is 1.5 at the default 1:1";
  EXPECT_EQ(targetOwn->fetchPosition(), KvGePoint2d(1, 2));
}

TEST_F(AnnotativeAccessors, BagFilerCopiesTheMTextAsTheCurrentScaleShowsIt) {
  const auto annotativeMText = [&](double x) {
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->putContents(KvString(u"ONE"));
    mtext->putLocation(KvGePoint3d(1, 0, 0));
    mtext->putTextHeight(2.0);
    mtext->putDefinedHeight(3.0);
    mtext->putAttachment(1);
    addToModel(mtext.get());
    makeAnnotative(mtext.get(), u"1:2");
    const auto half = KvDbMTextObjectContextData::cast(representation(mtext.get(), u"1:2").get());
    EXPECT_TRUE(half);
    half->putLocation(KvGePoint3d(x, 5, 0));
    half->putDefinedHeight(6.0);
    half->putAttachment(5);
    database->assignCANNOSCALE(scale(u"1:2"));
    return mtext;
  };
  const KvSmartPtr<KvDbMText> source = annotativeMText(20);
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  source->writeDxfFields(*bag);
  std::vector<std::pair<int, double>> written;
  bool inMText = false;
  for (KvResBufPtr b = bag->head(); b; b = b->nextInChain()) {
    if (b->groupCode() == 100) inMText = b->stringValue() == KvString(u"AcDbMText");
    if (!inMText) continue;
    if (b->groupCode() == 10) written.push_back({10, b->point3dValue().x});
    if (b->groupCode() == 40 || b->groupCode() == 46)
      written.push_back({b->groupCode(), b->doubleValue()});
    if (b->groupCode() == 71) written.push_back({71, b->int16Value()});
  }
  const std::vector<std::pair<int, double>> expected = {
      {10, 20.0}, {40, 4.0}, {46, 6.0}, {71, 5.0}};
  EXPECT_EQ(written, expected);

  const KvSmartPtr<KvDbMText> target = annotativeMText(50);
  const auto targetHalf =
      KvDbMTextObjectContextData::cast(representation(target.get(), u"1:2").get());
  ASSERT_TRUE(targetHalf);
  targetHalf->putDefinedHeight(9.0);
  targetHalf->putAttachment(9);
  bag->init(database.get(), KvDb::kDwgAC1032, bag->head().get());
  ASSERT_EQ(target->readDxfFields(*bag), eOk);
  EXPECT_EQ(targetHalf->fetchLocation(), KvGePoint3d(20, 5, 0));
  EXPECT_DOUBLE_EQ(targetHalf->fetchDefinedHeight(), 6.0);
  EXPECT_EQ(targetHalf->fetchAttachment(), 5);
  const KvDbMTextImpl& fields = *KvDbMTextImpl::of(target.get());
  EXPECT_EQ(fields.data_.location, KvGePoint3d(1, 0, 0)) << "the entity keeps its own values";
  EXPECT_DOUBLE_EQ(fields.data_.definedHeight, 3.0);
  EXPECT_EQ(fields.data_.attachment, 1);
  EXPECT_DOUBLE_EQ(fields.data_.textHeight, 2.0) << "4 at 1:2 is 2 at the default 1:1";
}

}  // namespace

}  // namespace kvdbannotativeaccessortest
