// What reading a drawing does to an annotative dimension's representations: the file's default
// flags are put in order (one default), an annotative dimension takes the representation of the
// drawing's current scale, and a dimension that an older version left on a layer made for one
// scale goes back to its own layer with that scale's representation, unless the drawing's
// recompose list leaves that to the composition after the read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbAnnotativeDecomposition.h"
#include "KvDbDictionary.h"
#include "KvDbDimAssoc.h"
#include "KvDbDimensionWatchers.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectImpl.h"
#include "KvDbRecomposeData.h"
#include "KvDbScaleList.h"
#include "KvDbSymbolTable.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimannotativeloadtest {

namespace {

constexpr const KvChar* kHalf = u"6\" = 1'-0\"";

// One representation as read back: its scale, default flag, block and text placement.
struct Seen {
  std::string scale;
  bool isDefault = false;
  KvDbObjectId block;
  KvGePoint2d text;
  bool userText = false;
};

struct FileKind {
  const char* name;
  int32_t fileType;
  KvDb::DwgVersion version;
};

class DimAnnotativeLoad : public KvRecomputeDimTest {
 protected:
  void SetUp() override {
    KvRecomputeDimTest::SetUp();
    prepareDrawing();
  }

  void prepareDrawing() {
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    ASSERT_NE(scale(database.get(), u"1:1"), nullptr);
    ASSERT_NE(scale(database.get(), kHalf), nullptr);
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"Dims"));
    KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }

  static KvDbObjectContext* scale(KvDbDatabase* drawing, const KvChar* name) {
    return kvdbAnnotationScales(drawing)->fetchContext(KvString(name)).get();
  }

  KvDbObjectId addDimensionOnDims() {
    const KvDbObjectId id =
        addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), KvGePoint3d(5, 4, 0), 0.0);
    const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
    EXPECT_EQ(d->setLayerByName(KvString(u"Dims")), eOk);
    return id;
  }

  static KvSmartPtr<KvDbDimension> openDimension(KvDbObjectId id,
                                                 KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDimension::cast(id.openOrThrow(mode).get());
  }

  static KvDbContextDataSubManager* scalesOf(const KvDbDimension* d) {
    KvDbObjectContextDataManager* manager = KvDbEntityImpl::of(d)->contextDataManager();
    return manager ? manager->subManager(kvdbAnnotationScalesCollection) : nullptr;
  }

  static std::vector<Seen> representations(const KvDbDimension* d) {
    std::vector<Seen> seen;
    const KvDbContextDataSubManager* scales = scalesOf(d);
    if (!scales) return seen;
    for (const KvDbContextDataEntry& e : scales->entries()) {
      const auto data = KvDbDimensionObjectContextData::cast(e.data.get());
      if (!data) {
        ADD_FAILURE() << "a representation of another class";
        continue;
      }
      seen.push_back({data->context() ? data->context()->fetchName().toAnsi() : "no scale",
                      data->isDefaultRepresentation(), data->fetchBlockId(),
                      data->fetchTextPosition(), !data->fetchDefaultTextPosition()});
    }
    return seen;
  }

  static bool isAnnotative(KvDbDimension* d) {
    const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d);
    return pe && pe->isAnnotative(d);
  }

  KvSmartPtr<KvDbDatabase> roundTrip(const FileKind& kind, std::string* dxf = nullptr) {
    return roundTripOf(database.get(), kind, dxf);
  }
  KvSmartPtr<KvDbDatabase> roundTripOf(KvDbDatabase* drawing, const FileKind& kind,
                                       std::string* dxf = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    drawing->saveToStream(stream.get(), kind.fileType, kind.version, false, 16);
    if (dxf) {
      dxf->assign(size_t(stream->size()), '\0');
      stream->moveTo(0, KvStreamBuf::kBegin);
      stream->readBytes(dxf->data(), uint32_t(dxf->size()));
    }
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    loaded->databaseImpl()->hostServices_ = &host;
    loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return loaded;
  }

  static KvDbObjectId onlyDimension(KvDbDatabase* drawing) {
    std::vector<KvDbObjectId> found;
    const KvDbBlockTableRecordPtr space =
        KvDbBlockTableRecordPtr::fromObject(drawing->modelSpaceBlockId().openOrThrow().get());
    for (KvDbObjectId e = space->nextEntityId(KvDbObjectId()); !e.isNull();
         e = space->nextEntityId(e))
      if (!e.objectErased() && KvSmartPtr<KvDbDimension>::queryFrom(e.openOrThrow().get()))
        found.push_back(e);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? KvDbObjectId() : found.front();
  }
};

const FileKind kWithAnnotationScaling[] = {
    {"DWG 2018", kFileTypeDwg, KvDb::kDwgAC1032},
    {"DWG 2013", kFileTypeDwg, KvDb::kDwgAC1027},
    {"DXF 2018", kFileTypeAsciiDxf, KvDb::kDwgAC1032},
    {"DXF 2010", kFileTypeAsciiDxf, KvDb::kDwgAC1024},
};

}  // namespace

// The file marks both representations as the default; the drawing shows the second scale, whose
// representation places the text by hand. Read back, the first representation alone is the
// default, and the dimension shows the current scale: its block and text are that
// representation's, not the ones the file gave the dimension itself.
TEST_F(DimAnnotativeLoad, ReadBackOneRepresentationIsTheDefaultAndTheCurrentScaleIsShown) {
  const KvDbObjectId id = addDimensionOnDims();
  {
    const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
    ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get())->setAnnotative(d.get(), true),
              eOk);
    ASSERT_EQ(kvdbObjectContextPE(d.get())->attachContext(d.get(), scale(database.get(), kHalf)), eOk);
    const auto half = KvDbDimensionObjectContextData::cast(
        kvdbObjectContextPE(d.get())->contextDataFor(d.get(), scale(database.get(), kHalf)).get());
    ASSERT_TRUE(half);
    half->putDefaultTextPosition(false);
    half->putTextPosition(KvGePoint2d(7, 9));
  }
  rebuild(id);
  KvDbObjectId ownBlock;
  KvGePoint3d ownText;
  {
    const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
    const std::vector<Seen> made = representations(d.get());
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(made[0].scale, "1:1");
    ASSERT_TRUE(made[0].isDefault);
    ASSERT_FALSE(made[1].block.isNull());
    // The dimension itself is drawn at its default scale.
    ownBlock = d->fetchDimBlockId();
    ownText = d->fetchTextPosition();
    ASSERT_EQ(ownBlock, made[0].block);
    ASSERT_FALSE(ownText.isEqualTo(KvGePoint3d(7, 9, ownText.z)));
    // What another producer may write: both representations flagged as the default.
    for (KvDbContextDataEntry& e : scalesOf(d.get())->entries())
      e.data->contextDataImpl()->isDefault = true;
    ASSERT_EQ(KvDbEntityImpl::of(d.get())->contextDataManager()->saveToExtensionDictionary(d.get()),
              eOk);
    // Closed as it is: the block the dimension has is the one the file is to get.
    KvDbObjectImpl::of(d.get())->setState(KvDbObjectState::kUndoOff);
  }
  database->assignCurrentAnnotationScale(scale(database.get(), kHalf));

  KvDxfAuditBatch audit("annotative-dimension-load");
  for (const FileKind& kind : kWithAnnotationScaling) {
    SCOPED_TRACE(kind.name);
    std::string text;
    const KvSmartPtr<KvDbDatabase> loaded =
        roundTrip(kind, kind.fileType == kFileTypeAsciiDxf ? &text : nullptr);
    if (!text.empty()) audit.add(kind.name, text);
    const KvDbObjectId backId = onlyDimension(loaded.get());
    ASSERT_FALSE(backId.isNull());
    const KvSmartPtr<KvDbDimension> back = openDimension(backId);
    EXPECT_TRUE(isAnnotative(back.get()));
    const std::vector<Seen> seen = representations(back.get());
    ASSERT_EQ(seen.size(), 2u);
    std::vector<std::string> defaults;
    for (const Seen& s : seen)
      if (s.isDefault) defaults.push_back(s.scale);
    EXPECT_EQ(defaults, std::vector<std::string>{"1:1"});
    const auto half = std::find_if(seen.begin(), seen.end(),
                                   [](const Seen& s) { return s.scale != "1:1"; });
    ASSERT_NE(half, seen.end());
    EXPECT_FALSE(half->block.isNull());
    EXPECT_EQ(back->fetchDimBlockId(), half->block);
    EXPECT_TRUE(back->isUsingDefaultTextPosition() == !half->userText);
    EXPECT_TRUE(half->userText);
    const KvGePoint3d at = back->fetchTextPosition();
    EXPECT_NEAR(at.x, 7.0, 1e-9);
    EXPECT_NEAR(at.y, 9.0, 1e-9);
  }
  audit.check();
}

// A dimension on a layer that a save for an older version made for one scale (the layer records
// the scale and the layer the dimension came from): read back from any file, it is on its own
// layer again, annotative, with that scale's representation.
TEST_F(DimAnnotativeLoad, ADimensionOnAPerScaleLayerReadsBackOnItsOwnLayerAtThatScale) {
  const KvDbObjectId id = addDimensionOnDims();
  {
    const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
    kvdbPlaceOnScaleLayer(d.get(), scale(database.get(), kHalf)->uniqueIdentifier());
    ASSERT_EQ(d->fetchLayerName(), KvString(u"Dims @ 2"));
    ASSERT_FALSE(isAnnotative(d.get()));
    ASSERT_TRUE(representations(d.get()).empty());
  }
  const FileKind kinds[] = {
      {"DWG 2018", kFileTypeDwg, KvDb::kDwgAC1032},
      {"DWG 2007", kFileTypeDwg, KvDb::kDwgAC1021},
      {"DXF 2018", kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {"DXF 2007", kFileTypeAsciiDxf, KvDb::kDwgAC1021},
  };
  KvDxfAuditBatch audit("per-scale-layer-dimension");
  for (const FileKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string text;
    const KvSmartPtr<KvDbDatabase> loaded =
        roundTrip(kind, kind.fileType == kFileTypeAsciiDxf ? &text : nullptr);
    if (!text.empty()) audit.add(kind.name, text);
    const KvDbObjectId backId = onlyDimension(loaded.get());
    ASSERT_FALSE(backId.isNull());
    const KvSmartPtr<KvDbDimension> back = openDimension(backId);
    EXPECT_EQ(back->fetchLayerName(), KvString(u"Dims"));
    EXPECT_TRUE(isAnnotative(back.get()));
    const std::vector<Seen> seen = representations(back.get());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].scale, KvString(kHalf).toAnsi());
    // What the read restored is the drawing's own now: a second file keeps it.
    const KvSmartPtr<KvDbDatabase> again = roundTripOf(loaded.get(), kind);
    const KvDbObjectId againId = onlyDimension(again.get());
    ASSERT_FALSE(againId.isNull());
    const KvSmartPtr<KvDbDimension> second = openDimension(againId);
    EXPECT_EQ(second->fetchLayerName(), KvString(u"Dims"));
    EXPECT_TRUE(isAnnotative(second.get()));
    const std::vector<Seen> kept = representations(second.get());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].scale, KvString(kHalf).toAnsi());
    EXPECT_FALSE(kept[0].block.isNull());
  }
  audit.check();
}

// The step itself, on a dimension read from a 2007 file: without the recompose list it restores
// the dimension; with the dimension on the list it leaves it where the file put it, for the
// composition after the read.
TEST_F(DimAnnotativeLoad, TheRecomposeListLeavesThePerScaleLayerToTheCompositionAfterTheRead) {
  const struct {
    bool listed;
    const char* layer;
    size_t representations;
  } cases[] = {{false, "Dims", 1}, {true, "Dims @ 2", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed ? "listed" : "not listed");
    const KvDbObjectId id = addDimensionOnDims();
    const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
    kvdbPlaceOnScaleLayer(d.get(), scale(database.get(), kHalf)->uniqueIdentifier());
    ASSERT_EQ(d->fetchLayerName(), KvString(u"Dims @ 2"));
    kvdbClearRecomposeIds(database.get());
    if (c.listed) kvdbAddRecomposeId(database.get(), id);
    ASSERT_EQ(kvdbIsRecomposeId(database.get(), id), c.listed);
    KvDbObjectImpl::of(d.get())->upgradeAfterLoad(d.get(), kFileTypeDwg, KvDb::kDwgAC1021);
    EXPECT_EQ(std::string(d->fetchLayerName().toAnsi()), c.layer);
    EXPECT_EQ(representations(d.get()).size(), c.representations);
    EXPECT_EQ(isAnnotative(d.get()), c.representations > 0);
  }
  kvdbClearRecomposeIds(database.get());
}

// A per-scale layer whose scale record is of another kind (a damaged or foreign file) does not
// stop the read: the dimension stays where the file put it, and the host hears why.
TEST_F(DimAnnotativeLoad, AScaleRecordOfAnotherKindLeavesTheDimensionWhereTheFileHadIt) {
  const KvDbObjectId id = addDimensionOnDims();
  const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
  kvdbPlaceOnScaleLayer(d.get(), scale(database.get(), kHalf)->uniqueIdentifier());
  ASSERT_EQ(d->fetchLayerName(), KvString(u"Dims @ 2"));
  {
    const KvSmartPtr<KvDbObject> layer = d->layerObjectId().openOrThrow(KvDb::openForReading);
    const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(
        layer->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    ASSERT_TRUE(dictionary);
    const KvString key(kvdbScaleInfoKey);
    const KvDbObjectId record = dictionary->removeKey(key);
    ASSERT_FALSE(record.isNull());
    record.openOrThrow(KvDb::openForWriting)->setErased(true);
    dictionary->store(key, KvDbDictionary::createInstance().get());
  }
  kvdbClearRecomposeIds(database.get());
  host.warnings.clear();
  EXPECT_NO_THROW(
      KvDbObjectImpl::of(d.get())->upgradeAfterLoad(d.get(), kFileTypeDwg, KvDb::kDwgAC1021));
  EXPECT_EQ(d->fetchLayerName(), KvString(u"Dims @ 2"));
  EXPECT_TRUE(representations(d.get()).empty());
  EXPECT_EQ(host.warnings.size(), 1u);
}

// An annotative dimension with two scales, saved as Release 14 DWG: the save gives the drawing's
// applications the short names that file holds before it replaces the dimension by one copy per
// scale, and the per-scale layers it then makes carry a mark of an application that the drawing
// registered before or that the save registers. The mark must name a record the file holds
// under a name the read can give back: one record of that name after the read, no extended data
// naming an application the file lacks, and the dimension back on its layer.
TEST_F(DimAnnotativeLoad, ARelease14SaveMarksItsPerScaleLayersWithTheApplicationTheFileHolds) {
  const KvString application(kvdbDecompositionMark);
  for (const bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "registered by the drawing" : "registered by the save");
    database = newDrawing();
    prepareDrawing();
    const KvDbObjectId id = addDimensionOnDims();
    {
      const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
      ASSERT_EQ(
          KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get())->setAnnotative(d.get(), true),
          eOk);
      ASSERT_EQ(
          kvdbObjectContextPE(d.get())->attachContext(d.get(), scale(database.get(), kHalf)),
          eOk);
    }
    rebuild(id);
    if (registered) database->ensureRegApp(application);
    host.warnings.clear();
    KvSmartPtr<KvDbDatabase> loaded;
    try {
      loaded = roundTrip({"DWG R14", kFileTypeDwg, KvDb::kDwgAC1014});
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save or read raised " << e.fullText().toAnsi();
      continue;
    }
    for (const std::string& warning : host.warnings)
      EXPECT_EQ(warning.find("RegApp"), std::string::npos) << warning;
    std::vector<std::string> named;
    const KvSmartPtr<KvDbSymbolTable> apps = KvSmartPtr<KvDbSymbolTable>::fromObject(
        loaded->regAppTableId().openOrThrow(KvDb::openForReading).get());
    for (KvSmartPtr<KvDbSymbolTableIterator> it = apps->newIterator(); !it->done(); it->step()) {
      const KvDbSymbolTableRecordPtr record = it->openRecord();
      if (!record) continue;
      const KvString name = record->fetchName();
      if (name.compareIgnoringCase(application) == 0 || name.indexOf(u'$') == 0)
        named.push_back(name.toAnsi());
    }
    EXPECT_EQ(named, std::vector<std::string>{application.toAnsi()});
    const KvDbObjectId backId = onlyDimension(loaded.get());
    ASSERT_FALSE(backId.isNull());
    const KvSmartPtr<KvDbDimension> back = openDimension(backId);
    EXPECT_TRUE(isAnnotative(back.get()));
    EXPECT_EQ(representations(back.get()).size(), 2u);
    EXPECT_EQ(back->fetchLayerName(), KvString(u"Dims"));
  }
}


// An annotative dimension with two scales whose association names the line it measures, saved
// as DWG 2000: the save puts one copy per scale in place of the dimension, and the read puts the
// dimension back. The association comes back as it was: the same object under the dimension's
// "ACAD_DIMASSOC" entry, naming the dimension, watching it, and still referring to the line.
TEST_F(DimAnnotativeLoad, ADimensionsAssociationComesBackWithItFromADwg2000File) {
  KvDbObjectId lineId;
  {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(0, 0, 0));
    line->putEndPoint(KvGePoint3d(10, 0, 0));
    lineId = addToModelSpace(line.get());
  }
  const KvDbObjectId id = addDimensionOnDims();
  KvDbHandle associationHandle;
  {
    const KvSmartPtr<KvDbDimension> d = openDimension(id, KvDb::openForWriting);
    ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get())->setAnnotative(d.get(), true),
              eOk);
    ASSERT_EQ(kvdbObjectContextPE(d.get())->attachContext(d.get(), scale(database.get(), kHalf)), eOk);
    const KvDbDimAssocPtr association = KvDbDimAssoc::createInstance();
    association->setDimensionId(id);
    const KvSmartPtr<KvDbOsnapPointRef> end = KvDbOsnapPointRef::createInstance();
    end->snapType = KvDbOsnapPointRef::kEndPoint;
    end->mainPath.ids = {lineId};
    association->setPointRef(0, end.get());
    d->ensureExtensionDictionary();
    const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(
        d->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId associationId =
        dictionary->store(KvString(kvdbDimAssocKey), association.get());
    associationHandle = associationId.handle();
    d->attachPersistentReactor(associationId);
    lineId.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(associationId);
  }
  rebuild(id);
  const KvSmartPtr<KvDbDatabase> loaded = roundTrip({"DWG 2000", kFileTypeDwg, KvDb::kDwgAC1015});
  const KvDbObjectId backId = onlyDimension(loaded.get());
  ASSERT_FALSE(backId.isNull());
  const KvSmartPtr<KvDbDimension> back = openDimension(backId);
  EXPECT_TRUE(isAnnotative(back.get()));
  EXPECT_EQ(representations(back.get()).size(), 2u);
  const KvDbObjectId dictionaryId = back->extensionDictionaryId();
  ASSERT_FALSE(dictionaryId.isNull());
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvDbDictionary::cast(dictionaryId.openOrThrow().get());
  const KvDbObjectId entry = dictionary->idFor(KvString(kvdbDimAssocKey));
  ASSERT_FALSE(entry.isNull());
  EXPECT_EQ(entry.handle(), associationHandle);
  const KvDbDimAssocPtr association = KvDbDimAssoc::cast(entry.openOrThrow().get());
  ASSERT_TRUE(association);
  EXPECT_EQ(association->ownerObjectId(), dictionaryId);
  EXPECT_EQ(association->dimensionId(), backId);
  EXPECT_TRUE(back->hasPersistentReactor(entry));
  // Only the dictionary that holds it watches it: no object the read took away.
  const KvArray<KvDbObjectId> watchers = association->persistentReactorIds();
  ASSERT_EQ(watchers.length(), 1);
  EXPECT_EQ(watchers[0], dictionaryId);
  const KvSmartPtr<KvDbOsnapPointRef> ref = association->pointRef(0);
  ASSERT_TRUE(ref);
  ASSERT_EQ(ref->mainPath.ids.size(), 1u);
  EXPECT_EQ(ref->mainPath.ids[0].handle(), lineId.handle());
  EXPECT_TRUE(ref->mainPath.ids[0].openOrThrow()->hasPersistentReactor(entry));
}

}  // namespace kvdimannotativeloadtest
