// Annotative objects put back together after a read: an entity that a save for an older version
// moved to a per-scale layer returns to its layer with that scale's representation, the walk over
// the drawing's list of objects awaiting composition, and the object-context extension's shared
// operations.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAnnotationScale.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbScale.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbannotativecompositiontest {

namespace {

KvRxClass* gDataClass = nullptr;

// A representation that keeps the scale's id and one number taken from its entity.
class ScaleData : public KvDbObjectContextData {
 public:
  ScaleData() : KvDbObjectContextData(new KvDbObjectContextDataImpl()) {}
  static KvRxObjectPtr make() { return KvRxObjectPtr(new ScaleData(), kvAdopt); }
  static void registerClass() {
    KvRxClassDescription d;
    d.name = KvString(u"KvCompositionTestData");
    d.parent = KvDbObjectContextData::staticClass();
    d.constructor = &make;
    kvrxRegisterClassInto(gDataClass, d);
  }
  KvRxClass* dynamicClass() const override { return gDataClass; }
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (KvRxObject* own = kvrxOwnExtension(this, requested, gDataClass)) return own;
    return KvDbObjectContextData::extensionFor(requested);
  }
  void assignFrom(const KvRxObject* source) override {
    KvDbObjectContextData::assignFrom(source);
    if (const ScaleData* other = dynamic_cast<const ScaleData*>(source)) {
      payload = other->payload;
      scaleId = other->scaleId;
      cached = other->cached;
    }
  }
  KvResult readDwgData(KvDbDwgFiler& filer) override {
    contextDataImpl()->isDefault = filer.readBool();
    filer.readSoftPointerRef(scaleId);
    payload = filer.readInt32();
    return eOk;
  }
  void writeDwgData(KvDbDwgFiler& filer) const override {
    filer.writeBool(contextDataImpl()->isDefault);
    filer.writeHardPointerRef(scaleId);
    filer.writeInt32(payload);
  }
  KvDbObjectContext* context() const override {
    if (!cached && !scaleId.isNull())
      cached = kvdbAnnotationScaleContextOf(scaleId.database(), scaleId);
    return cached.get();
  }
  void setContext(KvDbObjectContext* context) override {
    cached = KvDbObjectContextPtr(context);
    scaleId = context->uniqueIdentifier();
  }
  void releaseContext() override { cached = nullptr; }
  KvResult getScale(double&) const override { return eNotImplementedYet; }

  int32_t payload = 0;
  KvDbObjectId scaleId;
  mutable KvDbObjectContextPtr cached;
};

// The line's extension as an annotative class would have it: a representation carries the
// start point's x; a line whose x is negative cannot be given one.
class LineContextPE : public KvDbObjectContextPE {
 public:
  KvDbObjectContextDataPtr newContextData(KvDbObject* object, const KvDbObjectContext* context,
                                          const KvDbObjectContext*) override {
    const double x = KvDbLine::cast(object)->fetchStartPoint().x;
    if (x < 0) throw KvError(eInvalidInput);
    KvSmartPtr<ScaleData> data(new ScaleData(), kvAdopt);
    data->setContext(const_cast<KvDbObjectContext*>(context));
    data->payload = int32_t(x);
    return data;
  }
};

// Writes the annotative flag as the annotative data does: the second 1070 after the 1002.
class LineAnnotativePE : public KvDbAnnotativeObjectPE {
 public:
  KvResult setAnnotative(KvDbObject* object, bool annotative) override {
    const KvString app(u"AcadAnnotative");
    KvDbObjectImpl::of(object)->database_->ensureRegApp(app);
    const KvResBufPtr chain = KvResBuf::createWithString(1001, app);
    chain->linkNext(KvResBuf::createWithString(1000, u"AnnotativeData").get())
        ->linkNext(KvResBuf::createWithString(1002, u"{").get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithInt16(1070, annotative ? 1 : 0).get())
        ->linkNext(KvResBuf::createWithString(1002, u"}").get());
    object->setXData(chain.get());
    return eOk;
  }
};

// A block reference's representation: where, how turned and how scaled at its scale.
class ReferenceScaleData : public ScaleData, public KvDbBlockReferenceContextValues {
 public:
  std::array<double, 3> contextScaleFactors() const override { return scales; }
  KvGePoint3d contextPosition() const override { return position; }
  double contextRotation() const override { return rotation; }
  void putContextPosition(const KvGePoint3d& p) override { position = p; }
  void putContextRotation(double r) override { rotation = r; }
  void putContextScaleFactors(const std::array<double, 3>& f) override { scales = f; }
  std::array<double, 3> scales{1.0, 1.0, 1.0};
  KvGePoint3d position;
  double rotation = 0.0;
};

// The block reference's extension as its class would have it: a representation of the
// reference's own values.
class ReferenceContextPE : public KvDbObjectContextPE {
 public:
  KvDbObjectContextDataPtr newContextData(KvDbObject* object, const KvDbObjectContext* context,
                                          const KvDbObjectContext*) override;
};

KvStaticRxObject<LineContextPE> gLineContextPE;
KvStaticRxObject<ReferenceContextPE> gReferenceContextPE;
KvStaticRxObject<LineAnnotativePE> gLineAnnotativePE;

KvDbObjectContextDataPtr ReferenceContextPE::newContextData(KvDbObject* object,
                                                            const KvDbObjectContext* context,
                                                            const KvDbObjectContext*) {
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::cast(object);
  KvSmartPtr<ReferenceScaleData> data(new ReferenceScaleData(), kvAdopt);
  data->setContext(const_cast<KvDbObjectContext*>(context));
  data->position = reference->fetchPosition();
  data->rotation = reference->fetchRotation();
  data->scales = reference->fetchScaleFactors();
  data->payload = int32_t(data->position.x);
  return data;
}

class AuditInfo : public KvDbAuditInfo {
 public:
  explicit AuditInfo(bool fixing) { setFixErrors(fixing); }
  void printErrorText(const KvString&, const KvString&, const KvString&, const KvString&) override {
    ++printed;
  }
  int printed = 0;
};

// What a representation of a line says, for comparing field by field.
struct Representation {
  KvDbObjectId scale;
  int32_t payload;
  bool isDefault;
  bool operator==(const Representation&) const = default;
};

class AnnotativeComposition : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    ScaleData::registerClass();
    KvDbLine::staticClass()->addExtension(KvDbObjectContextInterface::staticClass(),
                                          &gLineContextPE);
    KvDbLine::staticClass()->addExtension(KvDbAnnotativeObjectPE::staticClass(),
                                          &gLineAnnotativePE);
    newDrawing(1);
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    notes = addLayer(u"Notes");
  }
  void TearDown() override {
    database = nullptr;
    KvDbLine::staticClass()->removeExtension(KvDbAnnotativeObjectPE::staticClass());
    KvDbLine::staticClass()->removeExtension(KvDbObjectContextInterface::staticClass());
    kvrxUnregisterClassFrom(gDataClass);
    KvDbDrawingTest::TearDown();
  }

  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(name).get();
  }
  KvDbObjectId addLayer(const KvChar* name) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  // The layer a decomposing save makes for one scale: marked, with the scale and the layer the
  // entity was on in its xrecord, framed by 70 items as that save writes them.
  KvDbObjectId addScaleLayer(const KvChar* name, KvDbObjectId scaleId, KvDbObjectId former) {
    const KvDbObjectId id = addLayer(name);
    const KvDbObjectPtr layer = id.openOrThrow(KvDb::openForWriting);
    const KvString app(u"AcadAnnotativeDecomposition");
    database->ensureRegApp(app);
    const KvResBufPtr mark = KvResBuf::createWithString(1001, app);
    mark->linkNext(KvResBuf::createWithString(1000, u"AnnotativeData").get())
        ->linkNext(KvResBuf::createWithString(1002, u"{").get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithString(1002, u"}").get());
    layer->setXData(mark.get());
    const KvSmartPtr<KvDbXrecord> info =
        layer->openExtensionXrecord(KvString(u"ASDK_XREC_ANNO_SCALE_INFO"), 1);
    const KvResBufPtr chain = KvResBuf::createWithInt16(70, 1);
    chain->linkNext(KvResBuf::createWithObjectId(340, scaleId).get())
        ->linkNext(KvResBuf::createWithObjectId(340, former).get())
        ->linkNext(KvResBuf::createWithInt16(70, -1).get());
    EXPECT_EQ(info->storeResBufChain(chain.get(), database.get()), eOk);
    return id;
  }
  KvSmartPtr<KvDbBlockTableRecord> modelSpace() {
    return KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  }
  // A line in model space; withManager gives it the representations an annotative class keeps.
  KvDbObjectId addLine(double x, KvDbObjectId layer, bool withManager = true) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(x, 0, 0));
    line->putEndPoint(KvGePoint3d(x, 10, 0));
    if (withManager) KvDbEntityImpl::of(line.get())->createContextDataManager();
    const KvDbObjectId id = modelSpace()->addEntity(line.get());
    line->putLayerId(layer, false, true);
    return id;
  }
  std::vector<Representation> representations(KvDbObjectId id) {
    const KvDbObjectPtr object = id.openOrThrow();
    std::vector<Representation> out;
    KvDbObjectContextDataManager* manager = KvDbObjectImpl::of(object.get())->contextDataManager();
    KvDbContextDataSubManager* sub =
        manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
    if (!sub) return out;
    for (const KvDbContextDataEntry& e : sub->entries()) {
      const auto* data = static_cast<const ScaleData*>(e.data.get());
      out.push_back({data->scaleId, data->payload, data->isDefaultRepresentation()});
    }
    return out;
  }
  bool annotative(KvDbObjectId id) {
    return KvDbObjectImpl::of(id.openOrThrow().get())->isAnnotativeByXData();
  }
  KvDbObjectId layerOf(KvDbObjectId id) {
    return KvDbEntity::cast(id.openOrThrow().get())->layerObjectId();
  }
  void awaitComposition(KvDbObjectId id) { database->databaseImpl()->addRecomposeMember(id); }

  KvDbObjectId notes;
};

}  // namespace

TEST_F(AnnotativeComposition, AnEntityOnAPerScaleLayerReturnsWithItsScale) {
  const KvDbObjectId scale5 = scale(u"1:5")->uniqueIdentifier();
  const KvDbObjectId plainLayer = addLayer(u"Plain");
  enum Where { kNotes, kPerScale, kPlain, kZero };
  struct Case {
    const char* what;
    bool perScaleLayer;      // the line lies on a layer a decomposing save made
    bool scaleKnown;         // that layer's scale is one of the drawing's
    bool formerLayerErased;  // the layer the line was on before is gone
    bool alreadyHasScale;    // the line kept a representation of that scale
    bool plainLayerErased;   // the line lies on an erased layer without decomposition data
    Where where;             // the layer the line ends up on
    bool represented;        // one default representation of 1:5, and annotative
  };
  const Case cases[] = {
      {"per-scale layer", true, true, false, false, false, kNotes, true},
      {"scale kept already", true, true, false, true, false, kNotes, true},
      {"scale unknown", true, false, false, false, false, kNotes, false},
      {"former layer gone", true, true, true, false, false, kPerScale, true},
      {"plain layer", false, false, false, false, false, kPlain, false},
      {"erased plain layer", false, false, false, false, true, kZero, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string suffix = u" " + std::u16string(1, char16_t(u'a' + n++));
    KvDbObjectId former = notes;
    if (c.formerLayerErased) {
      former = addLayer((u"Old" + suffix).c_str());
      former.openOrThrow(KvDb::openForWriting)->setErased(true);
    }
    // The scale of an unknown layer is an object that is no scale of the drawing.
    const KvDbObjectId layer = c.perScaleLayer
                                   ? addScaleLayer((u"Notes @ 5" + suffix).c_str(),
                                                   c.scaleKnown ? scale5 : plainLayer, former)
                                   : plainLayer;
    const KvDbObjectId line = addLine(7, layer);
    if (c.alreadyHasScale) {
      ASSERT_EQ(
          gLineContextPE.attachContext(line.openOrThrow(KvDb::openForWriting).get(), scale(u"1:5")),
          eOk);
    }
    if (c.plainLayerErased) plainLayer.openOrThrow(KvDb::openForWriting)->setErased(true);
    awaitComposition(line);
    kvdbComposeAnnotativeObjects(database.get());

    const KvDbObjectId expectedLayer[] = {notes, layer, plainLayer,
                                          kvdbZeroLayerId(database.get())};
    EXPECT_EQ(layerOf(line), expectedLayer[c.where]);
    const std::vector<Representation> expected =
        c.represented ? std::vector<Representation>{{scale5, 7, true}}
                      : std::vector<Representation>{};
    EXPECT_EQ(representations(line), expected);
    EXPECT_EQ(annotative(line), c.represented);
    // A second composition finds nothing more to do.
    kvdbComposeAnnotativeObjects(database.get());
    EXPECT_EQ(representations(line), expected);
    EXPECT_EQ(layerOf(line), expectedLayer[c.where]);
    database->databaseImpl()->clearRecomposeIds();
  }
}

TEST_F(AnnotativeComposition, TheWalkSkipsWhatItCannotComposeAndGoesOn) {
  const KvDbObjectId scale5 = scale(u"1:5")->uniqueIdentifier();
  const KvDbObjectId perScale = addScaleLayer(u"Notes @ 5", scale5, notes);
  const KvDbObjectId refusing = addLine(-1, perScale);     // its class throws while composing
  const KvDbObjectId erased = addLine(2, perScale);        // erased before the read ends
  const KvDbObjectId plain = addLine(3, perScale, false);  // keeps no representations
  const KvDbObjectId composed = addLine(4, perScale);
  const KvDbObjectId unlisted = addLine(5, perScale);  // not awaiting composition
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);
  for (const KvDbObjectId id : {composed, plain, erased, refusing})
    awaitComposition(id);
  // Ascending handle order whatever the order of arrival.
  const std::vector<KvDbObjectId> awaiting = database->databaseImpl()->recomposeIds_;
  ASSERT_EQ(awaiting.size(), 4u);
  for (size_t i = 1; i < awaiting.size(); ++i)
    EXPECT_LT(awaiting[i - 1].handleValue(), awaiting[i].handleValue());

  kvdbComposeAnnotativeObjects(database.get());

  EXPECT_EQ(layerOf(composed), notes);
  EXPECT_EQ(representations(composed), (std::vector<Representation>{{scale5, 4, true}}));
  for (const KvDbObjectId id : {refusing, plain, unlisted}) {
    EXPECT_EQ(layerOf(id), perScale);
    EXPECT_TRUE(representations(id).empty());
    EXPECT_FALSE(annotative(id));
  }
  EXPECT_TRUE(erased.objectErased());
}

TEST_F(AnnotativeComposition, SharedOperationsAnswerByTheContextsIdentifier) {
  const KvDbObjectId line = addLine(9, notes);
  const KvDbObjectId bare = addLine(9, notes, false);
  const KvString scales(kvdbAnnotationScalesCollection);
  const KvDbObjectPtr open = line.openOrThrow(KvDb::openForWriting);
  EXPECT_FALSE(gLineContextPE.isCollectionSupported(open.get(), scales));
  EXPECT_EQ(gLineContextPE.defaultContextData(open.get(), scales), nullptr);

  // The first representation becomes the default, the later ones do not; one again adds nothing.
  for (const KvChar* name : {u"1:2", u"1:5", u"1:2"})
    ASSERT_EQ(gLineContextPE.attachContext(open.get(), scale(name)), eOk) << KvString(name).toAnsi();
  EXPECT_TRUE(gLineContextPE.isCollectionSupported(open.get(), scales));
  EXPECT_TRUE(gLineContextPE.hasContextData(open.get(), scale(u"1:5")));
  EXPECT_FALSE(gLineContextPE.hasContextData(open.get(), scale(u"1:1")));
  EXPECT_EQ(gLineContextPE.contextDataFor(open.get(), scale(u"1:1")), nullptr);
  const KvDbObjectContextDataPtr first = gLineContextPE.defaultContextData(open.get(), scales);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<ScaleData*>(first.get())->scaleId, scale(u"1:2")->uniqueIdentifier());
  // A fresh context object of the same scale finds the same representation.
  const KvDbObjectContextPtr again =
      kvdbAnnotationScaleContextOf(database.get(), scale(u"1:5")->uniqueIdentifier());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(gLineContextPE.contextDataFor(open.get(), again.get()), nullptr);
  open->downgradeToRead();
  // Stored with the resident line: the persistent tree holds both.
  EXPECT_FALSE(open->extensionDictionaryId().isNull());

  // Without a manager nothing is supported; a class without an extension of its own answers
  // through the default one.
  const KvDbObjectPtr bareOpen = bare.openOrThrow(KvDb::openForWriting);
  EXPECT_EQ(gLineContextPE.attachContext(bareOpen.get(), scale(u"1:2")), eNotImplementedYet);
  const KvDbObjectPtr layer = notes.openOrThrow(KvDb::openForWriting);
  EXPECT_EQ(kvdbObjectContextPE(layer.get()), nullptr);
  const KvDbObjectContextInterfacePtr fallback =
      KvDbObjectContextInterfacePtr::queryFrom(layer.get());
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->isCollectionSupported(layer.get(), scales));
  EXPECT_EQ(fallback->attachContext(layer.get(), scale(u"1:2")), eNotApplicable);
  EXPECT_EQ(fallback->detachContext(layer.get(), scale(u"1:2")), eNotApplicable);
  EXPECT_EQ(kvdbObjectContextPE(open.get()).get(), &gLineContextPE);
}

TEST_F(AnnotativeComposition, AReferenceTakesItsRepresentationOfTheCurrentScale) {
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Door"));
  const KvDbObjectId blockId =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(block.get());
  block->downgradeToRead();
  const KvDbObjectContextPtr current = database->currentAnnotationScale();
  ASSERT_NE(current, nullptr);
  struct Case {
    const char* what;
    bool withManager;
    bool ofCurrentScale;  // the representation is the current scale's
    KvGePoint3d position;
    double rotation;
    std::array<double, 3> scales;
  };
  const Case cases[] = {
      {"current scale", true, true, {4, 5, 0}, 0.5, {2, 2, 2}},
      {"another scale", true, false, {1, 2, 3}, 0.25, {3, 3, 3}},
      {"keeps none", false, false, {1, 2, 3}, 0.25, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    reference->putPosition(KvGePoint3d(1, 2, 3));
    reference->putRotation(0.25);
    reference->putScaleFactors(3, 3, 3);
    KvDbBlockReferenceImpl* impl = KvDbBlockReferenceImpl::of(reference.get());
    if (c.withManager) {
      impl->createContextDataManager();
      auto sub = std::make_unique<KvDbContextDataSubManager>(kvdbAnnotationScalesCollection);
      KvSmartPtr<ReferenceScaleData> data(new ReferenceScaleData(), kvAdopt);
      const KvChar* other = current->fetchName() == KvString(u"1:2") ? u"1:5" : u"1:2";
      data->setContext(c.ofCurrentScale ? current.get() : scale(other));
      data->position = KvGePoint3d(4, 5, 0);
      data->rotation = 0.5;
      data->scales = {2, 2, 2};
      ASSERT_EQ(sub->addContextData(data.get()), eOk);
      ASSERT_EQ(impl->contextDataManager()->addSubManager(sub), eOk);
    }
    modelSpace()->addEntity(reference.get());
    impl->composeForLoad(reference.get(), 0, KvDb::kDwgAC1015, nullptr);
    EXPECT_EQ(reference->fetchPosition(), c.position);
    EXPECT_EQ(reference->fetchRotation(), c.rotation);
    EXPECT_EQ(reference->fetchScaleFactors(), c.scales);
  }
}

TEST_F(AnnotativeComposition, TheAuditComposesADecomposedReferenceWithAndWithoutFixing) {
  KvDbBlockReference::staticClass()->addExtension(KvDbObjectContextInterface::staticClass(),
                                                  &gReferenceContextPE);
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Tag"));
  const KvDbObjectId blockId =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(block.get());
  block->downgradeToRead();
  const KvDbObjectId scale5 = scale(u"1:5")->uniqueIdentifier();
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing ? "fixing" : "not fixing");
    const KvDbObjectId perScale =
        addScaleLayer(fixing ? u"Notes @ 5 f" : u"Notes @ 5 n", scale5, notes);
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    reference->putPosition(KvGePoint3d(6, 1, 0));
    KvDbBlockReferenceImpl::of(reference.get())->createContextDataManager();
    const KvDbObjectId id = modelSpace()->addEntity(reference.get());
    reference->putLayerId(perScale, false, true);
    // The mark a decomposing save leaves on the reference.
    const KvString app(u"AcadAnnotativeDecomposition");
    database->ensureRegApp(app);
    const KvResBufPtr mark = KvResBuf::createWithString(1001, app);
    mark->linkNext(KvResBuf::createWithString(1000, u"AnnotativeData").get())
        ->linkNext(KvResBuf::createWithString(1002, u"{").get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithString(1002, u"}").get());
    reference->setXData(mark.get());
    reference->downgradeToRead();

    AuditInfo info(fixing);
    id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
    EXPECT_EQ(layerOf(id), notes);
    EXPECT_EQ(representations(id), (std::vector<Representation>{{scale5, 6, true}}));
    // Composing is no finding.
    EXPECT_EQ(info.numErrors(), 0);
    EXPECT_EQ(info.printed, 0);
  }
  KvDbBlockReference::staticClass()->removeExtension(KvDbObjectContextInterface::staticClass());
}

}  // namespace kvdbannotativecompositiontest
