// The rows of the underlay definitions and references in the class x format x version round trip
// (KvDbRoundTripTable.h): every DWG version from R14 and every DXF version in ASCII and binary
// keeps each field; Release 12 DXF has neither objects nor underlays.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbRoundTripTable.h"
#include "KvDbUnderlayDefinition.h"
#include "KvDbUnderlayReference.h"

namespace kvdbunderlayroundtriptabletest {

namespace {

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

std::string pointsText(const KvArray<KvGePoint2d>& points) {
  std::string out;
  for (const KvGePoint2d& p : points)
    out += "(" + number(p.x) + "," + number(p.y) + ")";
  return out;
}

std::string matrixText(const KvGeMatrix3d& m) {
  std::string out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out += number(m.entry[r][c]) + " ";
  return out;
}

// Null for a null id (a drawing that lacks the object).
template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return {};
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

// The first model-space entity of the class.
template <class T>
KvDbObjectId firstOf(KvDbDatabase* drawing) {
  KvDbObjectId first;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (first.isNull() && !id.objectErased() &&
        KvSmartPtr<T>::queryFrom(id.openOrThrow().get()))
      first = id;
  });
  return first;
}

KvDbObjectId definitionIn(KvDbDatabase* drawing, KvRxClass* c, const KvString& name) {
  const auto named = openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId());
  if (!named) return KvDbObjectId();
  const auto kind =
      openAs<KvDbDictionary>(named->idFor(KvDbUnderlayDefinition::dictionaryNameFor(c)));
  return kind ? kind->idFor(name) : KvDbObjectId();
}

KvDbObjectId addDefinition(KvDbDatabase* drawing, KvRxClass* c) {
  const auto made = KvDbUnderlayDefinition::cast(c->newInstance().get());
  made->setSourceFileName(KvString(u"docs/site plan.file"));
  made->setItemName(KvString(u"Layout 2"));
  return made->postToDatabase(drawing, KvString(u"Site"));
}

KvDbRoundTripRow definitionRow(const char* record, KvRxClass* c) {
  KvDbRoundTripRow row;
  row.record = record;
  row.make = [c](KvDbDatabase* drawing) { addDefinition(drawing, c); };
  row.find = [c](KvDbDatabase* drawing) { return definitionIn(drawing, c, KvString(u"Site")); };
  row.fields = [](KvDbObjectId id) {
    const auto d = openAs<KvDbUnderlayDefinition>(id);
    return std::string(d->sourceFileName().toAnsi()) + "|" + d->itemName().toAnsi();
  };
  return row;
}

KvDbRoundTripRow referenceRow(const char* record, KvRxClass* reference, KvRxClass* definition) {
  KvDbRoundTripRow row;
  row.record = record;
  row.make = [reference, definition](KvDbDatabase* drawing) {
    const KvDbObjectId defId = addDefinition(drawing, definition);
    const auto ref = KvDbUnderlayReference::cast(reference->newInstance().get());
    KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(ref.get());
    ref->setDefinitionId(defId);
    ref->setPosition(KvGePoint3d(1, 2, 3));
    ref->setNormal(KvGeVector3d(0, 0.6, 0.8));
    ref->setRotation(0.75);
    ref->setScaleFactors(KvGeScale3d(2, 3, 4));
    ref->setFlags(0x0F);
    ref->setContrast(40);
    ref->setFade(60);
    KvArray<KvGePoint2d> boundary;
    for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(3, 0), KvGePoint2d(2, 2)})
      boundary.pushBack(p);
    ref->setClipBoundary(boundary);
  };
  row.find = [](KvDbDatabase* drawing) { return firstOf<KvDbUnderlayReference>(drawing); };
  row.fields = [](KvDbObjectId id) {
    const auto r = openAs<KvDbUnderlayReference>(id);
    return std::string(r->dynamicClass()->className().toAnsi()) + "|" +
           matrixText(r->transform()) + "|" + std::to_string(r->flags()) + "|" +
           std::to_string(r->contrast()) + "|" + std::to_string(r->fade()) + "|" +
           pointsText(r->clipBoundary()) + "|" + r->definitionId().handleText().toAnsi();
  };
  row.oldestDxf = KvDb::kDwgAC1012;
  return row;
}

TEST_F(KvDbRoundTripTableTest, UnderlaysRoundTrip) {
  std::vector<KvDbRoundTripRow> rows = {
      definitionRow("DWFDEFINITION", KvDbDwfDefinition::staticClass()),
      definitionRow("DGNDEFINITION", KvDbDgnDefinition::staticClass()),
      definitionRow("PDFDEFINITION", KvDbPdfDefinition::staticClass()),
      referenceRow("DWFREFERENCE", KvDbDwfReference::staticClass(),
                   KvDbDwfDefinition::staticClass()),
      referenceRow("DGNREFERENCE", KvDbDgnReference::staticClass(),
                   KvDbDgnDefinition::staticClass()),
      referenceRow("PDFREFERENCE", KvDbPdfReference::staticClass(),
                   KvDbPdfDefinition::staticClass()),
  };
  // The Navisworks model and its definition.
  KvDbRoundTripRow navisDefinition;
  navisDefinition.record = "AcDbNavisworksModelDef";
  const auto makeModel = [](KvDbDatabase* drawing) {
    const auto definition = KvDbNavisworksDefinition::createInstance();
    definition->setSourceFileName(KvString(u"site.nwd"));
    definition->setFrameVisible(true);
    definition->setModelExtents(KvGePoint3d(-1, -2, -3), KvGePoint3d(10, 20, 30));
    const KvDbObjectId defId =
        openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId(), KvDb::openForWriting)
            ->store(KvString(u"NAVISWORKS_MODELS"), definition.get());
    const auto model = KvDbNavisworksReference::createInstance();
    KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(model.get());
    model->setDefinitionId(defId);
    model->setModelMatrix(KvGeMatrix3d::translationMatrix({5, 6, 7}) *
                          KvGeMatrix3d::rotationMatrix(0.3, {0, 0, 1}));
    model->setUnitScale(0.001);
  };
  navisDefinition.make = makeModel;
  navisDefinition.find = [](KvDbDatabase* drawing) {
    const auto named = openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId());
    return named ? named->idFor(KvString(u"NAVISWORKS_MODELS")) : KvDbObjectId();
  };
  navisDefinition.fields = [](KvDbObjectId id) {
    const auto d = openAs<KvDbNavisworksDefinition>(id);
    KvGePoint3d low, high;
    d->modelExtents(low, high);
    return std::string(d->sourceFileName().toAnsi()) + "|" + std::to_string(d->frameVisible()) +
           "|" + number(low.x) + "," + number(low.y) + "," + number(low.z) + "|" +
           number(high.x) + "," + number(high.y) + "," + number(high.z);
  };
  rows.push_back(navisDefinition);
  KvDbRoundTripRow navisModel;
  navisModel.record = "Coordination Model";
  navisModel.make = makeModel;
  navisModel.find = [](KvDbDatabase* drawing) { return firstOf<KvDbNavisworksReference>(drawing); };
  navisModel.fields = [](KvDbObjectId id) {
    const auto m = openAs<KvDbNavisworksReference>(id);
    return matrixText(m->modelMatrix()) + "|" + number(m->unitScale()) + "|" +
           m->definitionId().handleText().toAnsi();
  };
  rows.push_back(navisModel);
  runRoundTripTable(rows);
}

}  // namespace

}  // namespace kvdbunderlayroundtriptabletest
