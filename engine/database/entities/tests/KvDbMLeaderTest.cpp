#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvDbBreakData.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbTestFilers.h"
#include "KvDwgFileStream.h"
#include "KvTestSupport.h"

namespace kvdbmleadertest {

namespace {

using namespace kvdbmleadertestsupport;
using MLeaderTest = KvDbEntitiesTest;

KvDbMLeaderPtr openLeader(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  return KvDbMLeader::cast(id.openOrThrow(mode).get());
}

// --- class and data model -------------------------------------------------------------------

TEST_F(MLeaderTest, RegistersWithItsClassValuesOnce) {
  const KvRxClass* c = KvDbMLeader::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbMLeader"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"MULTILEADER"));
  EXPECT_EQ(c->applicationName(), KvString(u"ACDB_MLEADER_CLASS"));
  EXPECT_EQ(c->parentClass(), KvDbEntity::staticClass());
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 27);
  EXPECT_EQ(maintenance, 25);
  EXPECT_EQ(c->proxyBits(), 1025);
  EXPECT_EQ(c->customBits(), 387u);
  try {
    KvDbMLeader::registerClass();
    ADD_FAILURE() << "a second registration was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  EXPECT_EQ(KvDbMLeader::staticClass(), c);
  KvDbMLeader::unregisterClass();
  EXPECT_EQ(KvDbMLeader::staticClass(), nullptr);
  try {
    KvDbMLeader::unregisterClass();
    ADD_FAILURE() << "unregistered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  KvDbMLeader::registerClass();
  const KvDbMLeaderPtr made = KvDbMLeader::createInstance();
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(made->referenceCount(), 1);
}

TEST_F(MLeaderTest, ANewMultileaderHasTheDefaults) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  const KvDbMLeaderImpl* impl = m->mleaderImpl();
  EXPECT_EQ(impl->leaderType, 1);
  EXPECT_TRUE(impl->doglegEnabled);
  EXPECT_TRUE(impl->landingEnabled);
  EXPECT_DOUBLE_EQ(impl->arrowheadSize, 4.0);
  EXPECT_DOUBLE_EQ(impl->scaleFactor, 1.0);
  EXPECT_EQ(impl->textAttachmentPoint, 1);
  EXPECT_EQ(impl->leaderLineweight, -2);
  EXPECT_EQ(impl->contentType, 0);
  EXPECT_TRUE(impl->leaderColor.followsLayer());
  EXPECT_EQ(m->fetchEntityColor().colorMethod(), KvCmEntityColor::kNone);
  const KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  EXPECT_EQ(c.content, nullptr);
  EXPECT_TRUE(c.leaderRoots.isEmpty());
  EXPECT_DOUBLE_EQ(c.contentScale, 1.0);
  EXPECT_EQ(c.blockConnectionType, 1);
  EXPECT_EQ(c.textTopAttachment, 9);
  EXPECT_EQ(c.textBottomAttachment, 9);
  KvGePoint3d origin;
  KvGeVector3d u, v;
  c.plane.getOriginAndAxes(origin, u, v);
  EXPECT_TRUE(origin.isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(u.equalsComponentwise({1, 0, 0}, 1e-12));
  EXPECT_TRUE(c.plane.unitNormal().equalsComponentwise({0, 0, 1}, 1e-12));
  EXPECT_EQ(m->fetchContentType(), 0);
  EXPECT_FALSE(impl->isAnnotative());
  m->mleaderImpl()->annotationScaleEnabled = true;
  EXPECT_TRUE(impl->isAnnotative());
}

TEST_F(MLeaderTest, ContentKindsReplaceTheContentOnlyWhenTheyChange) {
  KvDbMLeaderAnnotContextImpl c;
  CMLContent* text = c.setContentType(2);
  ASSERT_NE(dynamic_cast<MLContent_Text*>(text), nullptr);
  EXPECT_TRUE(c.hasTextContent);
  EXPECT_EQ(c.setContentType(2), text);
  CMLContent* block = c.setContentType(1);
  ASSERT_NE(dynamic_cast<MLContent_Block*>(block), nullptr);
  EXPECT_FALSE(c.hasTextContent);
  EXPECT_TRUE(c.hasBlockContent);
  EXPECT_EQ(c.contentType, 1);
  const struct {
    int16_t kind;
    int16_t stored;
  } kNone[] = {{0, 0}, {3, 3}, {5, 0}, {-1, 0}};
  for (const auto& k : kNone) {
    SCOPED_TRACE(k.kind);
    c.setContentType(1);
    EXPECT_EQ(c.setContentType(k.kind), nullptr);
    EXPECT_EQ(c.content, nullptr);
    EXPECT_EQ(c.contentType, k.stored);
    EXPECT_FALSE(c.hasBlockContent || c.hasTextContent);
  }
}

TEST_F(MLeaderTest, PlanesComeFromTheAxesAZeroAxisMadePerpendicular) {
  const struct {
    const char* name;
    KvGeVector3d x, y;
    KvGeVector3d normal;
  } kCases[] = {
      {"both zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
      {"x zero", {0, 0, 0}, {0, 0, 1}, {}},
      {"y zero", {0, 1, 0}, {0, 0, 0}, {}},
      {"both given", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    KvDbMLeaderAnnotContextImpl c;
    c.planeOrigin = {1, 2, 3};
    c.planeXAxis = k.x;
    c.planeYAxis = k.y;
    c.rebuildPlane();
    EXPECT_TRUE(c.plane.originPoint().isEqualTo({1, 2, 3}) || c.plane.isOnPlane({1, 2, 3}));
    const KvGeVector3d n = c.plane.unitNormal();
    if (k.normal.length() > 0) EXPECT_TRUE(n.equalsComponentwise(k.normal, 1e-12));
    // A zero axis is replaced by one perpendicular to the other: the plane holds the other.
    if (!k.x.isNotLongerThan(1e-12)) EXPECT_NEAR(n.dotProduct(k.x), 0.0, 1e-12);
    if (!k.y.isNotLongerThan(1e-12)) EXPECT_NEAR(n.dotProduct(k.y), 0.0, 1e-12);
    EXPECT_TRUE(c.planeXAxis.equalsComponentwise(k.x, 0.0));
  }
}

TEST_F(MLeaderTest, CopiedContextsOwnTheirContent) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, true);
  const KvDbMLeaderAnnotContextImpl& source = m->mleaderImpl()->contextData;
  KvDbMLeaderAnnotContextImpl copy;
  copy.setContentType(2);
  copy.copyFrom(source);
  expectSameContext(source, copy, Fields{});
  ASSERT_NE(copy.blockContent(), nullptr);
  EXPECT_NE(copy.blockContent(), source.blockContent());
  copy.blockContent()->location = {100, 100, 100};
  EXPECT_TRUE(source.blockContent()->location.isEqualTo({7, 8, 9}));
  copy.copyFrom(copy);
  EXPECT_TRUE(copy.blockContent()->location.isEqualTo({100, 100, 100}));
}

TEST_F(MLeaderTest, QueriesReadTheContextInUse) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, true);
  EXPECT_EQ(m->fetchContentType(), 1);
  EXPECT_EQ(m->fetchBlockColor(), indexed(5));
  const KvGeScale3d s = m->fetchBlockScale();
  EXPECT_DOUBLE_EQ(s.sx, 1.0);
  EXPECT_DOUBLE_EQ(s.sy, 1.5);
  EXPECT_DOUBLE_EQ(s.sz, 2.0);
  // Vertical attachment: no dogleg.
  EXPECT_DOUBLE_EQ(m->doglegLength(1), 0.0);
  m->mleaderImpl()->textAttachmentDirection = 0;
  EXPECT_DOUBLE_EQ(m->doglegLength(1), 1.25 / 2.0);
  EXPECT_DOUBLE_EQ(m->doglegLength(), 1.25 / 2.0);
  EXPECT_THROW(m->doglegLength(7), KvError);
  m->mleaderImpl()->contextData.setContentType(0);
  // The entity wants a block the context lacks.
  EXPECT_EQ(m->fetchContentType(), 1);
  EXPECT_EQ(m->fetchBlockColor(), indexed(6));
  KvArray<intptr_t> markers = {9};
  EXPECT_EQ(m->selectionMarkersAtSubentPath({}, 3, markers), eNotApplicable);
  EXPECT_TRUE(markers.isEmpty());
  EXPECT_EQ(m->selectionMarkersAtSubentPath({drawing->walls}, 3, markers), eOk);
  EXPECT_TRUE(markers == KvArray<intptr_t>({3}));
}

TEST_F(MLeaderTest, TheContentKindComesFromTheContextUnlessItHasNone) {
  const struct {
    const char* name;
    int16_t entityKind;
    int16_t contextKind;
    bool blockFlag, textFlag;
    int16_t expected;
  } kCases[] = {
      {"context text", 1, 2, false, false, 2},
      {"context kind 3", 2, 3, false, false, 3},
      {"entity text without text content", 2, 0, false, false, 2},
      {"entity text with a text flag left", 2, 0, false, true, 0},
      {"entity block with a block flag left", 1, 0, true, false, 0},
      {"entity kind 3 without content", 3, 0, false, false, 0},
      {"neither", 0, 0, false, false, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->contentType = k.entityKind;
    impl->contextData.setContentType(k.contextKind);
    impl->contextData.hasBlockContent = k.blockFlag;
    impl->contextData.hasTextContent = k.textFlag;
    EXPECT_EQ(m->fetchContentType(), k.expected);
  }
}

TEST_F(MLeaderTest, BlockScaleOfTheContentOnlyForAPlainMultileader) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, true);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->blockScale = {5.0, 6.0, 7.0};
  KvGeScale3d s = m->fetchBlockScale();
  EXPECT_DOUBLE_EQ(s.sz, 2.0);
  impl->annotationScaleEnabled = true;
  s = m->fetchBlockScale();
  EXPECT_DOUBLE_EQ(s.sx, 5.0);
  EXPECT_DOUBLE_EQ(s.sz, 7.0);
  impl->annotationScaleEnabled = false;
  // A context scale of no size read from a file leaves the stored scale.
  impl->contextData.contentScale = 0.0;
  EXPECT_DOUBLE_EQ(m->fetchBlockScale().sy, 3.0);
  // A content whose own kind disagrees with its context's is no block content.
  impl->contextData.content->contentType = 2;
  EXPECT_EQ(impl->contextData.contentOfKind(1), nullptr);
  EXPECT_DOUBLE_EQ(m->fetchBlockScale().sx, 5.0);
}

TEST_F(MLeaderTest, ContentCopiesTakeEveryFieldOfTheirKind) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, false);
  MLContent_Text* source = m->mleaderImpl()->contextData.textContent();
  ASSERT_NE(source, nullptr);
  source->unfiledValue = 7;
  source->unfiledByte = 9;
  source->spareFlag = true;
  KvDbMLeaderAnnotContextImpl c;
  c.setContentType(1);
  const auto* copy = dynamic_cast<const MLContent_Text*>(c.copyContentFrom(*source));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(c.contentType, 2);
  EXPECT_TRUE(c.hasTextContent);
  EXPECT_FALSE(c.hasBlockContent);
  EXPECT_EQ(copy->unfiledValue, 7);
  EXPECT_EQ(copy->unfiledByte, 9);
  EXPECT_TRUE(copy->spareFlag);
  EXPECT_EQ(copy->text, source->text);
  EXPECT_TRUE(copy->location.isEqualTo(source->location));
  EXPECT_EQ(copy->columnSizes, source->columnSizes);
  // A content of no known kind leaves none.
  source->contentType = 4;
  EXPECT_EQ(c.copyContentFrom(*source), nullptr);
  EXPECT_EQ(c.content, nullptr);
  EXPECT_FALSE(c.hasTextContent || c.hasBlockContent);
}

TEST_F(MLeaderTest, AttributeRecordsGoWithABlockThatDoesNotOpen) {
  const struct {
    const char* name;
    KvDbObjectId block;
  } kCases[] = {{"no block", KvDbObjectId()}, {"not a block", drawing->walls}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = fullLeader(*drawing, true);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->contextData.blockContent()->blockRecordId = k.block;
    MLeaderBlockAttribute a;
    a.index = 1;
    impl->blockAttributes = {a, a};
    impl->resolveBlockAttributeIds();
    EXPECT_TRUE(impl->blockAttributes.isEmpty());
  }
}

TEST_F(MLeaderTest, QueriesNeedTheMultileaderOpen) {
  const KvDbObjectId id = add(fullLeader(*drawing, true).get());
  KvArray<intptr_t> markers;
  const struct {
    const char* name;
    std::function<void(const KvDbMLeader&)> query;
  } kQueries[] = {
      {"content type", [](const KvDbMLeader& m) { m.fetchContentType(); }},
      {"block colour", [](const KvDbMLeader& m) { m.fetchBlockColor(); }},
      {"block scale", [](const KvDbMLeader& m) { m.fetchBlockScale(); }},
      {"leader colour", [](const KvDbMLeader& m) { m.fetchLeaderColor(); }},
      {"text colour", [](const KvDbMLeader& m) { m.fetchTextColor(); }},
      {"text", [](const KvDbMLeader& m) { m.fetchMText(); }},
      {"markers",
       [&](const KvDbMLeader& m) { m.selectionMarkersAtSubentPath({drawing->walls}, 1, markers); }},
  };
  for (const auto& k : kQueries) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(errorRaisedBy([&] {
                const KvDbMLeaderPtr m = openLeader(id);
                KvDbObjectImpl::of(m.get())->applyOpenMode(KvDb::kNotOpen);
                struct Reopen {
                  KvDbObjectImpl* impl;
                  ~Reopen() { impl->applyOpenMode(KvDb::openForReading); }
                } reopen{KvDbObjectImpl::of(m.get())};
                k.query(*m);
              }),
              eNotOpenForRead);
  }
}

// --- DWG -------------------------------------------------------------------------------------

TEST_F(MLeaderTest, DwgRecordsKeepEveryFieldTheirVersionHolds) {
  const struct {
    KvDb::DwgVersion version;
    Fields fields;
  } kVersions[] = {
      {KvDb::kDwgAC1032, {true, true, false}},
      {KvDb::kDwgAC1027, {true, true, false}},
      {KvDb::kDwgAC1024, {true, false, false}},
      {KvDb::kDwgAC1021, {false, false, true}},
      {KvDb::kDwgAC1018, {false, false, true}},
      {KvDb::kDwgAC1015, {false, false, true}},
      {KvDb::kDwgAC1014, {false, false, true}},
  };
  for (const bool block : {false, true}) {
    for (const auto& v : kVersions) {
      SCOPED_TRACE(std::string(block ? "block " : "text ") + std::to_string(int(v.version)));
      const KvDbMLeaderPtr made = fullLeader(*drawing, block);
      // Before 2004 a DWG colour is an index.
      if (v.version < KvDb::kDwgAC1018) useIndexColours(*made);
      const KvDbObjectId id = add(made.get());
      const KvArray<uint8_t> bytes = writeDwg(id, v.version);
      const KvDbObjectId back = readDwg(KvDbMLeader::staticClass(), bytes, v.version);
      const KvDbMLeaderPtr a = openLeader(id);
      const KvDbMLeaderPtr b = openLeader(back);
      expectSameLeader(*a, *b, v.fields);
      const KvDbMLeaderImpl* bi = b->mleaderImpl();
      if (!v.fields.attachments) {
        // The version lacks them: the defaults stand.
        EXPECT_EQ(bi->textAttachmentDirection, 0);
        EXPECT_EQ(bi->contextData.textTopAttachment, 9);
        EXPECT_EQ(bi->contextData.leaderRoots[0].lines[0].overrideFlags, 0u);
        EXPECT_EQ(bi->contextData.leaderRoots[0].attachmentDirection, 0);
      } else {
        EXPECT_TRUE(bi->legacyArrowheads.isEmpty());
      }
      if (!v.fields.extendedLeader) EXPECT_FALSE(bi->leaderExtendedToText);
      // Written again, the record is the same.
      EXPECT_TRUE(writeDwg(back, v.version) == bytes);
    }
  }
}

// The kinds of the references a DWG record is written and read with, in order.
class ReferenceKindFiler : public KvRecordingDwgFiler {
 public:
  using KvRecordingDwgFiler::KvRecordingDwgFiler;
  std::vector<std::string> kinds;
  void writeSoftPointerRef(const KvDbObjectId& id) override {
    kinds.push_back("soft");
    KvRecordingDwgFiler::writeSoftPointerRef(id);
  }
  void writeHardPointerRef(const KvDbObjectId& id) override {
    kinds.push_back("hard");
    KvRecordingDwgFiler::writeHardPointerRef(id);
  }
  void readSoftPointerRef(KvDbObjectId& id) override {
    kinds.push_back("soft");
    KvRecordingDwgFiler::readSoftPointerRef(id);
  }
  void readHardPointerRef(KvDbObjectId& id) override {
    kinds.push_back("hard");
    KvRecordingDwgFiler::readHardPointerRef(id);
  }
};

// Ids are written hard, except the block content's and the attribute definitions', which are
// written soft; only those two are read as hard pointers.
TEST_F(MLeaderTest, DwgReferencesKeepTheirKinds) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, true);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->legacyArrowheads = {MLeaderArrowheadEntry{true, drawing->continuous}};
  MLeaderBlockAttribute attribute;
  attribute.attributeDefinitionId = drawing->walls;
  impl->blockAttributes = {attribute};
  ReferenceKindFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1021, database.get());
  impl->writeDwgFields(*m, filer);
  // Block content; style, leader linetype, arrowhead, text style, block; legacy arrowhead;
  // attribute definition.
  const std::vector<std::string> written = {"soft", "hard", "hard", "hard", "hard",
                                            "hard", "hard", "soft"};
  EXPECT_EQ(filer.kinds, written);
  filer.kinds.clear();
  const KvDbMLeaderPtr back = KvDbMLeader::createInstance();
  back->mleaderImpl()->readDwgFields(*back, filer);
  const std::vector<std::string> read = {"hard", "soft", "soft", "soft", "soft",
                                         "soft", "soft", "hard"};
  EXPECT_EQ(filer.kinds, read);
  EXPECT_EQ(back->mleaderImpl()->legacyArrowheads[0].arrowheadId, drawing->continuous);
}

// Reading a DWG record: an annotative multileader read from a file whose embedded context is
// the one in use says so; an id translation binds the attribute records to the content block.
TEST_F(MLeaderTest, DwgReadingMarksTheCurrentContextAndBindsAttributes) {
  const struct {
    const char* name;
    KvDb::FilerKind kind;
    bool annotative;
    bool current;
  } kCases[] = {
      {"file, annotative", KvDb::kFileFiler, true, true},
      {"file, plain", KvDb::kFileFiler, false, false},
      {"copy, annotative", KvDb::kCopyFiler, true, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr made = fullLeader(*drawing, false);
    made->mleaderImpl()->annotationScaleEnabled = k.annotative;
    const KvDbObjectId id = add(made.get());
    KvRecordingDwgFiler filer(k.kind, KvDb::kDwgAC1024, database.get());
    const KvDbMLeaderPtr m = openLeader(id, KvDb::openForWriting);
    m->mleaderImpl()->writeDwgFields(*m, filer);
    filer.position = 0;
    m->mleaderImpl()->readDwgFields(*m, filer);
    EXPECT_EQ(m->mleaderImpl()->contextIsCurrent, k.current);
  }

  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block = addBlock(database.get(), u"BOUND", 2, &definitions);
  for (const KvDb::FilerKind kind : {KvDb::kIdTranslationFiler, KvDb::kFileFiler}) {
    SCOPED_TRACE(int(kind));
    const KvDbMLeaderPtr m = fullLeader(*drawing, true, block);
    MLeaderBlockAttribute attribute;
    attribute.index = 2;
    attribute.attributeDefinitionId = drawing->walls;
    m->mleaderImpl()->blockAttributes = {attribute};
    KvRecordingDwgFiler filer(kind, KvDb::kDwgAC1024, database.get());
    m->mleaderImpl()->writeDwgFields(*m, filer);
    filer.position = 0;
    m->mleaderImpl()->readDwgFields(*m, filer);
    ASSERT_EQ(m->mleaderImpl()->blockAttributes.length(), 1);
    EXPECT_EQ(m->mleaderImpl()->blockAttributes[0].attributeDefinitionId,
              kind == KvDb::kIdTranslationFiler ? definitions[1] : drawing->walls);
  }
}

TEST_F(MLeaderTest, ATextContextWithoutTextIsNotWritten) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, true);
  m->mleaderImpl()->contextData.hasTextContent = true;
  KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1024, database.get());
  EXPECT_EQ(errorRaisedBy([&] { m->mleaderImpl()->contextData.writeDwgFields(filer); }),
            eIllegalEntityType);
}

TEST_F(MLeaderTest, DwgRecordsOfAnotherFormatBecomeProxies) {
  const KvDbObjectId id = add(fullLeader(*drawing, false).get());
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
  // The format version follows the common entity fields: find it by writing a copy whose
  // version differs and comparing.
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  KvStaticRxObject<KvDwgFileStream> in;
  skipCommonFields(in, id, bytes, KvDb::kDwgAC1024, controller.get());
  EXPECT_EQ(in.readInt16(), 2);

  // A stream whose format version reads 3: the reader refuses it for a proxy.
  struct Case {
    int16_t format;
    bool proxy;
  };
  for (const Case& c : {Case{2, false}, Case{3, true}, Case{1, true}}) {
    SCOPED_TRACE(c.format);
    const KvDbMLeaderPtr m = fullLeader(*drawing, false);
    const KvDbObjectId made = add(m.get());
    KvSmartPtr<KvDbMLeader> opened = openLeader(made);
    const KvSmartPtr<KvEntitiesTestController> writer = KvEntitiesTestController::create();
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(KvDb::kDwgAC1024, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(writer.get());
    out.setCurrentObject(made);
    KvArray<uint8_t> record;
    out.attachForWrite(record);
    opened->KvDbEntity::writeDwgFields(out);
    out.writeInt16(c.format);
    opened->mleaderImpl()->contextData.writeDwgFields(out);
    out.finishWrite();
    opened = nullptr;
    const KvDbObjectId target = add(KvDbMLeader::createInstance().get());
    const KvSmartPtr<KvEntitiesTestController> reader = KvEntitiesTestController::create();
    reader->attachDatabase(database.get(), nullptr);
    reader->setVersion(KvDb::kDwgAC1024, 0);
    KvStaticRxObject<KvDwgFileStream> stream;
    stream.setController(reader.get());
    stream.setCurrentObject(target);
    stream.attachArrayForRead(record);
    const KvDbMLeaderPtr t = openLeader(target, KvDb::openForWriting);
    try {
      t->readDwgFields(stream);
      // The record ends after the context: the reader runs out before the style id.
      ADD_FAILURE() << "the short record was read whole";
    } catch (const KvError& e) {
      if (c.proxy)
        EXPECT_EQ(e.resultCode(), eMakeMeProxy);
      else
        EXPECT_NE(e.resultCode(), eMakeMeProxy);
    }
  }
}

TEST_F(MLeaderTest, CopiesKeepEveryField) {
  const KvDbObjectId id = add(fullLeader(*drawing, false).get());
  const KvDbMLeaderPtr copy = KvDbMLeader::cast(openLeader(id)->duplicate().get());
  ASSERT_NE(copy.get(), nullptr);
  expectSameLeader(*openLeader(id), *copy, Fields{true, true, false});
}

// --- DXF -------------------------------------------------------------------------------------

TEST_F(MLeaderTest, DxfRecordsKeepEveryFieldTheirVersionHolds) {
  const struct {
    KvDb::DwgVersion version;
    Fields fields;
  } kVersions[] = {
      {KvDb::kDwgAC1032, {true, true, false}},
      {KvDb::kDwgAC1027, {true, true, false}},
      {KvDb::kDwgAC1024, {true, false, false}},
      {KvDb::kDwgAC1021, {false, false, true}},
      {KvDb::kDwgAC1018, {false, false, true}},
      {KvDb::kDwgAC1015, {false, false, true}},
  };
  for (const bool binary : {false, true}) {
    for (const bool block : {false, true}) {
      for (const auto& v : kVersions) {
        SCOPED_TRACE(std::string(binary ? "binary " : "ascii ") + (block ? "block " : "text ") +
                     std::to_string(int(v.version)));
        const KvDbObjectId id = add(fullLeader(*drawing, block).get());
        const std::string text = writeDxf(id, v.version, binary);
        KvDbObjectId backId;
        {
          const KvSmartPtr<KvDbObject> back = loadDxf(database.get(), text, v.version, binary);
          ASSERT_NE(KvDbMLeader::query(back.get()).get(), nullptr);
          backId = back->id();
        }
        expectSameLeader(*openLeader(id), *openLeader(backId), v.fields);
        // Written again, the record is the same but for the new object's handle.
        if (!binary) {
          Groups again = dxfGroups(writeDxf(backId, v.version));
          Groups first = dxfGroups(text);
          std::erase_if(again, [](const auto& g) { return g.first == 5; });
          std::erase_if(first, [](const auto& g) { return g.first == 5; });
          EXPECT_EQ(again, first);
        }
      }
    }
  }
}

TEST_F(MLeaderTest, DxfRecordsCarryTheMarkersInOrder) {
  // Written as built: the layout of its first close is skipped.
  KvDbObjectId id;
  {
    const KvDbMLeaderPtr m = fullLeader(*drawing, false);
    m->mleaderImpl()->layoutFlags = KvDbMLeaderImpl::kLayoutSkip;
    id = add(m.get());
  }
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbMLeader");
  std::vector<std::pair<int, std::string>> markers;
  for (const auto& g : groups)
    if (g.first >= 300 && g.first <= 305 &&
        (g.second == "CONTEXT_DATA{" || g.second == "LEADER{" || g.second == "LEADER_LINE{" ||
         g.second == "}"))
      markers.push_back(g);
  const std::vector<std::pair<int, std::string>> expected = {
      {300, "CONTEXT_DATA{"}, {302, "LEADER{"}, {304, "LEADER_LINE{"}, {305, "}"},
      {304, "LEADER_LINE{"},  {305, "}"},       {303, "}"},            {302, "LEADER{"},
      {304, "LEADER_LINE{"},  {305, "}"},       {304, "LEADER_LINE{"}, {305, "}"},
      {303, "}"},             {301, "}"}};
  EXPECT_EQ(markers, expected);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{270, "2"}));
  // Arrowhead size 0.0 is written.
  EXPECT_EQ(groupValue(dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 301, "}"), 42), "0.0");
}

// A filer that asks for every group, defaults included, or not.
class DefaultsDxfFiler : public KvRecordingDxfFiler {
 public:
  DefaultsDxfFiler(bool defaults, KvDbDatabase* database)
      : KvRecordingDxfFiler(KvDb::kFileFiler, KvDb::kDwgAC1032, database), defaults_(defaults) {}
  bool includesDefaults() const override { return defaults_; }
  bool has(int code) const {
    return std::any_of(items.begin(), items.end(),
                       [&](const KvResBufPtr& item) { return item->groupCode() == code; });
  }
  // The codes inside the first leader-line block.
  std::vector<int> lineCodes() const {
    std::vector<int> codes;
    bool inside = false;
    for (const KvResBufPtr& item : items) {
      const int code = item->groupCode();
      if (code == 304 && item->stringValue() == KvString(u"LEADER_LINE{")) {
        inside = true;
      } else if (inside && code == 305) {
        break;
      } else if (inside) {
        codes.push_back(code);
      }
    }
    return codes;
  }

 private:
  bool defaults_;
};

// Groups left out at their defaults are written when the filer includes defaults.
TEST_F(MLeaderTest, DxfGroupsAtTheirDefaultsOnlyWhenAskedFor) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  MLeaderRoot root;
  root.lines = {MLeaderLine{}};
  impl->contextData.appendRoot(root);
  for (const bool defaults : {false, true}) {
    SCOPED_TRACE(defaults);
    DefaultsDxfFiler filer(defaults, database.get());
    impl->writeDxfFields(filer, impl->contextData);
    // The entity's arrowhead and block.
    EXPECT_EQ(filer.has(342), defaults);
    EXPECT_EQ(filer.has(344), defaults);
    // The line's index, then its type, colour, linetype, lineweight, arrowhead size, arrowhead
    // and override bits.
    const std::vector<int> expected =
        defaults ? std::vector<int>{91, 170, 92, 340, 171, 40, 341, 93} : std::vector<int>{91};
    EXPECT_EQ(filer.lineCodes(), expected);
  }
}

// The record of a multileader: common groups, the subclass and the groups given.
std::string leaderRecord(const std::string& groups) {
  return "  0\nMULTILEADER\n  5\n2A\n100\nAcDbEntity\n  8\n0\n100\nAcDbMLeader\n" + groups +
         "  0\nEOF\n";
}

const std::string kContextHead =
    "300\nCONTEXT_DATA{\n 40\n1.0\n 10\n0\n 20\n0\n 30\n0\n 41\n0.25\n140\n0.5\n145\n0.1\n"
    "174\n1\n175\n1\n176\n0\n177\n0\n";

TEST_F(MLeaderTest, DxfReadingMendsDamagedRecords) {
  const std::string text =
      kContextHead +
      "290\n1\n304\nHello\n141\n1e39\n 91\n-956301312\n296\n0\n"  // colour top byte 0xC7
      "110\n0\n120\n0\n130\n0\n111\n1\n121\n0\n131\n0\n112\n0\n122\n1\n132\n0\n"
      // A root without lines, closed at once.
      "302\nLEADER{\n290\n1\n291\n1\n 10\n1\n 20\n2\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n"
      " 12\n1.5\n 22\n2\n 32\n0\n 13\n1.75\n 23\n2\n 33\n0\n 90\n0\n 40\n0.5\n303\n}\n"
      // A root whose line has break points before its break.
      "302\nLEADER{\n 90\n1\n304\nLEADER_LINE{\n 10\n0\n 20\n0\n 30\n0\n 11\n9\n 21\n9\n 31\n9\n"
      " 90\n0\n 11\n0.1\n 21\n0\n 31\n0\n 12\n0.2\n 22\n0\n 32\n0\n 91\n0\n305\n}\n303\n}\n"
      "301\n}\n"
      // A legacy arrowhead before its entry, an attribute whose groups are cut short.
      "345\n0\n340\n0\n 90\n0\n330\n0\n177\n2\n 90\n4096\n 42\n0.0\n";
  const KvSmartPtr<KvDbObject> back =
      loadDxf(database.get(), leaderRecord(text), KvDb::kDwgAC1021);
  const KvDbMLeaderPtr m = KvDbMLeader::query(back.get());
  ASSERT_NE(m.get(), nullptr);
  const KvDbMLeaderImpl* impl = m->mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  ASSERT_NE(c.textContent(), nullptr);
  EXPECT_EQ(c.textContent()->text, KvString(u"Hello"));
  EXPECT_DOUBLE_EQ(c.textContent()->backgroundScaleFactor, 0.0);
  EXPECT_TRUE(c.textContent()->backgroundColor.followsLayer());
  ASSERT_EQ(c.leaderRoots.length(), 2);
  EXPECT_TRUE(c.leaderRoots[0].lines.isEmpty());
  ASSERT_EQ(c.leaderRoots[0].breakStarts.length(), 1);
  EXPECT_TRUE(c.leaderRoots[0].breakEnds[0].isEqualTo({1.75, 2, 0}));
  ASSERT_EQ(c.leaderRoots[1].lines.length(), 1);
  const MLeaderLine& l = c.leaderRoots[1].lines[0];
  EXPECT_EQ(l.rootIndex, 1);
  ASSERT_EQ(l.breaks.length(), 1);
  EXPECT_TRUE(l.breaks[0].starts[0].isEqualTo({0.1, 0, 0}));
  EXPECT_TRUE(l.breaks[0].ends[0].isEqualTo({0.2, 0, 0}));
  EXPECT_TRUE(impl->legacyArrowheads.isEmpty());
  ASSERT_EQ(impl->blockAttributes.length(), 1);
  EXPECT_EQ(impl->blockAttributes[0].index, 2);
  EXPECT_TRUE(impl->blockAttributes[0].text.isEmpty());
  // The group that cut the attribute short is the multileader's.
  EXPECT_EQ(impl->overrideFlags, 4096u);
  EXPECT_DOUBLE_EQ(impl->arrowheadSize, 0.0);
  // The entity colour "none" of a record without 62 reads by layer.
  EXPECT_TRUE(m->fetchEntityColor().isByLayer());
}

TEST_F(MLeaderTest, DxfColoursOfOtherMethodsReadByLayer) {
  const struct {
    uint32_t packed;
    bool kept;
  } kCases[] = {{0xC0000000, true}, {0xC1000000, true}, {0xC2102030, true},
                {0xC3000005, true}, {0xC4000001, false}, {0xC6000001, false},
                {0xC7000002, false}, {0xC8000000, true},  {0x12345678, false}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.packed);
    KvCmColor color = indexed(3);
    kvdbMLeaderColorFromDxf(color, k.packed);
    if (k.kept)
      EXPECT_EQ(color.packedColor(), k.packed);
    else
      EXPECT_TRUE(color.followsLayer());
  }
}

TEST_F(MLeaderTest, DxfGatesOfTheLaterFormat) {
  // Release 2010 records start with 270 2; another value is a proxy, none is refused.
  const struct {
    std::string head;
    KvResult result;
  } kCases[] = {
      {"270\n2\n", eOk},
      {"270\n3\n", eMakeMeProxy},
      {"", eInvalidInput},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.head);
    const std::string text = leaderRecord(k.head + kContextHead + "301\n}\n");
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1024, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    ASSERT_EQ(filer->nextGroupCode(), 0);
    KvString name;
    filer->readString(name);
    const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
    EXPECT_EQ(m->readDxf(*filer), k.result);
    if (k.result == eOk) {
      // Neither text nor block: no content.
      EXPECT_EQ(m->mleaderImpl()->contextData.contentType, 0);
      EXPECT_EQ(m->mleaderImpl()->contextData.content, nullptr);
    }
  }
}

// Without the recompute module (this test's program has none) a multileader with break data
// cannot cut its breaks; without break data there is nothing to cut.
TEST_F(MLeaderTest, BreaksNeedBreakDataAndTheRecomputeExtension) {
  const KvDbObjectId id = add(KvDbMLeader::createInstance().get());
  EXPECT_EQ(openLeader(id, KvDb::openForWriting)->recomputeBreaks(), eNotApplicable);
  {
    const KvDbMLeaderPtr m = openLeader(id, KvDb::openForWriting);
    m->ensureExtensionDictionary();
    const auto dictionary = KvDbDictionary::cast(
        m->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    dictionary->store(KvString(kvdbBreakDataKey), KvDbBreakData::createInstance().get());
  }
  EXPECT_EQ(openLeader(id, KvDb::openForWriting)->recomputeBreaks(), eTxError);
}

}  // namespace

}  // namespace kvdbmleadertest
