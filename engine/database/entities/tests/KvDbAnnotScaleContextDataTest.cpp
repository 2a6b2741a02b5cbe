// The per-scale representations of annotative objects as objects of their own classes: their
// DWG and DXF records through the real file filers, the subclass markers, the values that
// differ between the two formats, the bounds on counts read from files, the context they
// resolve to and what they take from the entity they represent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "KvBagFiler.h"
#include "KvDbAnnotScaleObjectContextData.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotationScaleReference.h"
#include "KvDbAnnotativeDecomposition.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbArcDimension.h"
#include "KvDbBlkRefObjectContextData.h"
#include "KvDbBlockReference.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbAttribute.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbFcf.h"
#include "KvDbFcfObjectContextData.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbLeaderObjectContextData.h"
#include "KvDbLine.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbMText.h"
#include "KvDbObjectContextClassPEs.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvDbScale.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDwgStream.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGrDataLogDraw.h"
#include "KvIndependentReader.h"
#include "KvResBuf.h"
#include "KvSysVarValueCheck.h"
#include "KvTestSupport.h"

namespace kvdbannotscalecontextdatatest {

namespace {

using Data = KvDbAnnotScaleObjectContextData;

// One context data class: how a test fills an object with values away from the defaults, and
// how two objects are compared field by field. fromDwg: DIMATFIT and DIMTMOVE are one bit there.
struct ClassCase {
  const char* name;
  KvRxClass* (*cls)();
  std::function<void(Data&)> fill;
  std::function<void(const Data&, const Data&, bool fromDwg)> same;
};

void expectPoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
  EXPECT_DOUBLE_EQ(a.z, b.z);
}
void expectVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  expectPoint(KvGePoint3d(a.x, a.y, a.z), KvGePoint3d(b.x, b.y, b.z));
}
void expectPoint2d(const KvGePoint2d& a, const KvGePoint2d& b) {
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
}

template <class Impl>
Impl& implOf(Data& d) {
  return *static_cast<Impl*>(d.annotScaleImpl());
}
template <class Impl>
const Impl& implOf(const Data& d) {
  return *static_cast<const Impl*>(d.annotScaleImpl());
}

void fillDimension(Data& d) {
  auto& i = implOf<KvDbDimensionObjectContextDataImpl>(d);
  i.extraFlag = true;
  i.defaultTextPosition = true;
  i.dimsoxd = true;
  i.dimtofl = true;
  i.dimtix = true;
  i.secondArrowFlipInverted = true;
  i.secondArrowFlipped = true;
  i.firstArrowFlipped = true;
  i.textPosition = KvGePoint2d(4.5, -2.25);
  i.textRotation = 0.75;
  i.dimatfit = 3;
  i.dimtmove = 2;
  i.overrideFlags = 0x1D;
  i.points[0] = KvGePoint3d(1, 2, 3);
  i.points[1] = KvGePoint3d(-4, 5, -6);
  i.points[2] = KvGePoint3d(7.5, 8.25, 0.125);
}

void sameDimension(const Data& a, const Data& b, bool fromDwg, int32_t points) {
  const auto& x = implOf<KvDbDimensionObjectContextDataImpl>(a);
  const auto& y = implOf<KvDbDimensionObjectContextDataImpl>(b);
  EXPECT_EQ(x.extraFlag, y.extraFlag);
  EXPECT_EQ(x.defaultTextPosition, y.defaultTextPosition);
  EXPECT_EQ(x.dimsoxd, y.dimsoxd);
  EXPECT_EQ(x.dimtofl, y.dimtofl);
  EXPECT_EQ(x.dimtix, y.dimtix);
  EXPECT_EQ(x.secondArrowFlipInverted, y.secondArrowFlipInverted);
  EXPECT_EQ(x.secondArrowFlipped, y.secondArrowFlipped);
  EXPECT_EQ(x.firstArrowFlipped, y.firstArrowFlipped);
  expectPoint2d(x.textPosition, y.textPosition);
  EXPECT_DOUBLE_EQ(x.textRotation, y.textRotation);
  EXPECT_EQ(y.dimatfit, fromDwg ? (x.dimatfit != 0 ? 1 : 0) : x.dimatfit);
  EXPECT_EQ(y.dimtmove, fromDwg ? (x.dimtmove != 0 ? 1 : 0) : x.dimtmove);
  EXPECT_EQ(x.overrideFlags, y.overrideFlags);
  for (int32_t p = 0; p < points; ++p)
    expectPoint(x.points[p], y.points[p]);
  for (int32_t p = points; p < 3; ++p)
    expectPoint(y.points[p], KvGePoint3d());
}

template <int32_t Points>
void sameDimensionOf(const Data& a, const Data& b, bool fromDwg) {
  sameDimension(a, b, fromDwg, Points);
}

KvDbHatchLoop edgeLoop() {
  KvDbHatchLoop loop;
  loop.typeFlags = KvDbHatchLoop::kExternal;
  loop.edges.push_back(KvDbHatchEdge::line(KvGePoint2d(0, 0), KvGePoint2d(10, 0)));
  loop.edges.push_back(KvDbHatchEdge::line(KvGePoint2d(10, 0), KvGePoint2d(0, 0)));
  return loop;
}

KvDbHatchLoop polylineLoop(int32_t flags) {
  KvDbHatchLoop loop;
  loop.typeFlags = flags;
  loop.vertices = KvArray<KvGePoint2d>({KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 3)});
  return loop;
}

void fillHatch(Data& d) {
  auto& i = implOf<KvDbHatchScaleContextDataImpl>(d);
  KvHatchPatternLine line;
  line.angle = 0.5;
  line.basePoint = KvGePoint2d(1, 2);
  line.offset = KvGeVector2d(0, 3.175);
  line.dashes = KvArray<double>({5.0, -2.5});
  i.patternLines = KvArray<KvHatchPatternLine>({line});
  i.inverseScale = 50;
  i.patternDirection = KvGeVector3d(0, 1, 0);
  i.loops = {edgeLoop(), polylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kAnnotative)};
  if (auto* view = dynamic_cast<KvDbHatchViewContextDataImpl*>(&i)) {
    view->viewDirection = KvGeVector3d(0, 0, 1);
    view->viewAngle = 0.25;
    view->viewFlag = true;
  }
}

void sameHatch(const Data& a, const Data& b, bool) {
  const auto& x = implOf<KvDbHatchScaleContextDataImpl>(a);
  const auto& y = implOf<KvDbHatchScaleContextDataImpl>(b);
  ASSERT_EQ(x.patternLines.length(), y.patternLines.length());
  for (int32_t l = 0; l < x.patternLines.length(); ++l) {
    EXPECT_NEAR(x.patternLines[l].angle, y.patternLines[l].angle, 1e-12);
    EXPECT_DOUBLE_EQ(x.patternLines[l].basePoint.x, y.patternLines[l].basePoint.x);
    EXPECT_DOUBLE_EQ(x.patternLines[l].offset.y, y.patternLines[l].offset.y);
    EXPECT_EQ(
        std::vector<double>(x.patternLines[l].dashes.begin(), x.patternLines[l].dashes.end()),
        std::vector<double>(y.patternLines[l].dashes.begin(), y.patternLines[l].dashes.end()));
  }
  EXPECT_DOUBLE_EQ(x.inverseScale, y.inverseScale);
  expectVector(x.patternDirection, y.patternDirection);
  ASSERT_EQ(x.loops.size(), y.loops.size());
  for (size_t l = 0; l < x.loops.size(); ++l) {
    EXPECT_EQ(x.loops[l].typeFlags, y.loops[l].typeFlags);
    EXPECT_EQ(x.loops[l].edges.size(), y.loops[l].edges.size());
    EXPECT_EQ(x.loops[l].vertices.length(), y.loops[l].vertices.length());
    for (size_t e = 0; e < std::min(x.loops[l].edges.size(), y.loops[l].edges.size()); ++e)
      expectPoint2d(x.loops[l].edges[e].end, y.loops[l].edges[e].end);
  }
  const auto* xv = dynamic_cast<const KvDbHatchViewContextDataImpl*>(&x);
  const auto* yv = dynamic_cast<const KvDbHatchViewContextDataImpl*>(&y);
  ASSERT_EQ(xv == nullptr, yv == nullptr);
  if (xv) {
    expectVector(xv->viewDirection, yv->viewDirection);
    EXPECT_NEAR(xv->viewAngle, yv->viewAngle, 1e-12);
    EXPECT_EQ(xv->viewFlag, yv->viewFlag);
  }
}

// Two roots of two lines each with breaks and per-line properties, text content with columns.
void fillMLeader(Data& d) {
  KvDbMLeaderAnnotContextImpl& c = implOf<KvDbMLeaderObjectContextDataImpl>(d).context;
  c.appendRoot(kvdbmleadertestsupport::root(0, 0.0, KvDbObjectId()));
  c.appendRoot(kvdbmleadertestsupport::root(1, 10.0, KvDbObjectId()));
  c.contentScale = 50.0;
  c.contentBasePoint = {5.0, 6.0, 0.0};
  c.textHeight = 0.35;
  c.arrowheadSize = 0.5;
  c.landingGap = 0.125;
  c.textLeftAttachment = 3;
  c.textRightAttachment = 4;
  c.textAlignmentType = 2;
  c.blockConnectionType = 0;
  c.planeOrigin = {1.0, 2.0, 3.0};
  c.planeXAxis = {0.0, 1.0, 0.0};
  c.planeYAxis = {-1.0, 0.0, 0.0};
  c.planeNormalReversed = true;
  c.textTopAttachment = 10;
  c.textBottomAttachment = 8;
  auto* t = static_cast<MLContent_Text*>(c.setContentType(2));
  t->text = KvString(u"{\\fArial|b1;Note} 1\\P2");
  t->location = {5.5, 6.5, 0.0};
  t->direction = {0.0, 1.0, 0.0};
  t->boundaryWidth = 12.0;
  t->lineSpacingFactor = 1.5;
  t->lineSpacingStyle = 2;
  t->color = kvdbmleadertestsupport::rgb(200, 100, 50);
  t->alignment = 7;
  t->flowDirection = 3;
  t->columnType = 2;
  t->columnWidth = 6.0;
  t->columnGutter = 0.5;
  t->columnSizes = KvArray<double>({2.0, 3.0});
  c.rebuildPlane();
}

void sameMLeader(const Data& a, const Data& b, bool) {
  kvdbmleadertestsupport::expectSameContext(implOf<KvDbMLeaderObjectContextDataImpl>(a).context,
                                            implOf<KvDbMLeaderObjectContextDataImpl>(b).context,
                                            kvdbmleadertestsupport::Fields());
}

const std::vector<ClassCase>& classCases() {
  static const std::vector<ClassCase> cases = {
      {"block reference", &KvDbBlkRefObjectContextData::staticClass,
       [](Data& d) {
         auto& i = implOf<KvDbBlkRefObjectContextDataImpl>(d);
         i.position = KvGePoint3d(10, 20, 30);
         i.rotation = 1.25;
         i.scaleFactors = {2.0, 3.0, 4.0};
       },
       [](const Data& a, const Data& b, bool) {
         const auto& x = implOf<KvDbBlkRefObjectContextDataImpl>(a);
         const auto& y = implOf<KvDbBlkRefObjectContextDataImpl>(b);
         expectPoint(x.position, y.position);
         EXPECT_NEAR(x.rotation, y.rotation, 1e-12);
         EXPECT_EQ(x.scaleFactors, y.scaleFactors);
       }},
      {"text", &KvDbTextObjectContextData::staticClass,
       [](Data& d) {
         auto& i = implOf<KvDbTextObjectContextDataImpl>(d);
         i.horizontalMode = 4;
         i.rotation = 0.5;
         i.alignmentPoint = KvGePoint2d(7, 8);
         i.position = KvGePoint2d(-1, 2.5);
       },
       [](const Data& a, const Data& b, bool) {
         const auto& x = implOf<KvDbTextObjectContextDataImpl>(a);
         const auto& y = implOf<KvDbTextObjectContextDataImpl>(b);
         EXPECT_EQ(x.horizontalMode, y.horizontalMode);
         EXPECT_NEAR(x.rotation, y.rotation, 1e-12);
         expectPoint2d(x.alignmentPoint, y.alignmentPoint);
         expectPoint2d(x.position, y.position);
       }},
      {"multiline text", &KvDbMTextObjectContextData::staticClass,
       [](Data& d) {
         auto& i = implOf<KvDbMTextObjectContextDataImpl>(d);
         i.layout.attachment = 5;
         i.layout.xDirection = KvGeVector3d(0, 1, 0);
         i.layout.location = KvGePoint3d(3, 4, 5);
         i.layout.referenceWidth = 40;
         i.layout.definedHeight = 12;
         i.layout.actualWidth = 38.5;
         i.layout.actualHeight = 11.25;
         i.columns.columnType = 2;
         i.columns.columnCount = 3;
         i.columns.columnWidth = 12.5;
         i.columns.gutter = 1.5;
         i.columns.autoHeight = 0;
         i.columns.flowReversed = 1;
         i.columns.columnHeights = KvArray<double>({6.0, 7.0, 8.0});
       },
       [](const Data& a, const Data& b, bool) {
         const auto& x = implOf<KvDbMTextObjectContextDataImpl>(a);
         const auto& y = implOf<KvDbMTextObjectContextDataImpl>(b);
         EXPECT_EQ(x.layout.attachment, y.layout.attachment);
         expectVector(x.layout.xDirection, y.layout.xDirection);
         expectPoint(x.layout.location, y.layout.location);
         EXPECT_DOUBLE_EQ(x.layout.referenceWidth, y.layout.referenceWidth);
         EXPECT_DOUBLE_EQ(x.layout.definedHeight, y.layout.definedHeight);
         EXPECT_DOUBLE_EQ(x.layout.actualWidth, y.layout.actualWidth);
         EXPECT_DOUBLE_EQ(x.layout.actualHeight, y.layout.actualHeight);
         EXPECT_EQ(x.columns.columnType, y.columns.columnType);
         EXPECT_EQ(x.columns.columnCount, y.columns.columnCount);
         EXPECT_DOUBLE_EQ(x.columns.columnWidth, y.columns.columnWidth);
         EXPECT_DOUBLE_EQ(x.columns.gutter, y.columns.gutter);
         EXPECT_EQ(x.columns.autoHeight, y.columns.autoHeight);
         EXPECT_EQ(x.columns.flowReversed, y.columns.flowReversed);
         EXPECT_EQ(
             std::vector<double>(x.columns.columnHeights.begin(), x.columns.columnHeights.end()),
             std::vector<double>(y.columns.columnHeights.begin(), y.columns.columnHeights.end()));
       }},
      {"leader", &KvDbLeaderObjectContextData::staticClass,
       [](Data& d) {
         KvDbLeaderGeometry& g = implOf<KvDbLeaderObjectContextDataImpl>(d).geometry;
         g.vertices = {KvGePoint3d(0, 0, 0), KvGePoint3d(5, 5, 0), KvGePoint3d(9, 5, 1)};
         g.xDirection = KvGeVector3d(1, 0, 0);
         g.hookLineOnXDirection = true;
         g.blockOffset = KvGeVector3d(0.5, 0.25, 0);
         g.annotationOffset = KvGeVector3d(-1, 2, 0);
       },
       [](const Data& a, const Data& b, bool) {
         const KvDbLeaderGeometry& x = implOf<KvDbLeaderObjectContextDataImpl>(a).geometry;
         const KvDbLeaderGeometry& y = implOf<KvDbLeaderObjectContextDataImpl>(b).geometry;
         ASSERT_EQ(x.vertices.size(), y.vertices.size());
         for (size_t v = 0; v < x.vertices.size(); ++v)
           expectPoint(x.vertices[v], y.vertices[v]);
         expectVector(x.xDirection, y.xDirection);
         EXPECT_EQ(x.hookLineOnXDirection, y.hookLineOnXDirection);
         expectVector(x.blockOffset, y.blockOffset);
         expectVector(x.annotationOffset, y.annotationOffset);
       }},
      {"tolerance", &KvDbFcfObjectContextData::staticClass,
       [](Data& d) {
         implOf<KvDbFcfObjectContextDataImpl>(d).location = KvGePoint3d(1, 2, 3);
         implOf<KvDbFcfObjectContextDataImpl>(d).direction = KvGeVector3d(0, -1, 0);
       },
       [](const Data& a, const Data& b, bool) {
         expectPoint(implOf<KvDbFcfObjectContextDataImpl>(a).location,
                     implOf<KvDbFcfObjectContextDataImpl>(b).location);
         expectVector(implOf<KvDbFcfObjectContextDataImpl>(a).direction,
                      implOf<KvDbFcfObjectContextDataImpl>(b).direction);
       }},
      {"aligned dimension", &KvDbAlignedDimensionObjectContextData::staticClass, fillDimension,
       sameDimensionOf<1>},
      {"angular dimension", &KvDbAngularDimensionObjectContextData::staticClass, fillDimension,
       sameDimensionOf<1>},
      {"diametric dimension", &KvDbDiametricDimensionObjectContextData::staticClass, fillDimension,
       sameDimensionOf<2>},
      {"ordinate dimension", &KvDbOrdinateDimensionObjectContextData::staticClass, fillDimension,
       sameDimensionOf<2>},
      {"radial dimension", &KvDbRadialDimensionObjectContextData::staticClass, fillDimension,
       sameDimensionOf<1>},
      {"large radial dimension", &KvDbRadialDimensionLargeObjectContextData::staticClass,
       fillDimension, sameDimensionOf<3>},
      {"hatch scale", &KvDbHatchScaleContextData::staticClass, fillHatch, sameHatch},
      {"hatch view", &KvDbHatchViewContextData::staticClass, fillHatch, sameHatch},
      {"multileader", &KvDbMLeaderObjectContextData::staticClass, fillMLeader, sameMLeader},
  };
  return cases;
}

class KvDbAnnotScaleContextDataTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  }

  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(name).get();
  }
  // A new object of the class, tied to the scale, made resident in the named objects.
  KvSmartPtr<Data> make(KvRxClass* c, const KvChar* scaleName = u"1:50") {
    const KvSmartPtr<Data> d = Data::cast(c->newInstance().get());
    if (scaleName) d->setContext(scale(scaleName));
    d->setDefaultRepresentation(true);
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    // Files are written only from objects that are not open for write.
    d->downgradeToRead();
    return d;
  }
  // Runs change with the object open for write, then leaves it open for read again.
  template <class Change>
  static void changing(KvDbObject* object, Change&& change) {
    object->upgradeToWrite();
    change();
    object->downgradeToRead();
  }
  KvSmartPtr<Data> readDwgAs(KvRxClass* c, const KvArray<uint8_t>& bytes,
                             KvDb::DwgVersion version) {
    const KvSmartPtr<Data> d = Data::cast(c->newInstance().get());
    const KvDbObjectId id = database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->downgradeToRead();
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    changing(d.get(), [&] { d->readFromDwgFiler(in); });
    return d;
  }
  KvSmartPtr<Data> loadDxfAs(const std::string& text, KvDb::DwgVersion version,
                             bool binary = false) {
    const KvSmartPtr<Data> d = Data::query(loadDxf(database.get(), text, version, binary).get());
    if (d && d->isOpenForWrite()) d->downgradeToRead();
    return d;
  }
  // Reads the groups (ended by "0" "EOF") into the object; the result of its reader.
  KvResult readGroups(KvDbObject* object, const std::string& groups) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(groups.data(), uint32_t(groups.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    KvResult result = eOk;
    changing(object, [&] { result = object->readDxfFields(*filer); });
    return result;
  }
  // The whole drawing as an ASCII DXF file of the version.
  std::string wholeDxf(KvDb::DwgVersion version) {
    database->databaseImpl()->fileVersion_ = version;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    writer->setStream(stream.get());
    writer->setFiler(filer.get());
    writer->writeFile(database.get());
    return bytesOf(*stream);
  }
  KvSmartPtr<KvDbDatabase> loadWholeDxf(const std::string& text) {
    const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
    in->writeBytes(text.data(), uint32_t(text.size()));
    in->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> reader = KvDbAsciiDxfFilerImpl::createInstance();
    loader->setStream(in.get());
    loader->setFiler(reader.get());
    loader->attachDatabase(loaded.get(), nullptr);
    loader->loadDrawing();
    return loaded;
  }
  // The common groups of a record before a class's own, with the scale 1:50's handle.
  std::string commonGroups(bool withScale = true) {
    std::string text = "5\n1F0\n330\n0\n100\nAcDbObjectContextData\n70\n4\n290\n1\n";
    text += "100\nAcDbAnnotScaleObjectContextData\n";
    if (withScale)
      text += "340\n" +
              std::string(scale(u"1:50")->uniqueIdentifier().handle().toHexText().toAnsi()) + "\n";
    return text;
  }
};

const KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};

TEST_F(KvDbAnnotScaleContextDataTest, EveryClassRoundTripsThroughDwgAndDxf) {
  for (const ClassCase& c : classCases()) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<Data> source = make(c.cls());
    c.fill(*source);
    for (KvDb::DwgVersion version : kVersions) {
      SCOPED_TRACE(int(version));
      const KvSmartPtr<Data> fromDwg = readDwgAs(c.cls(), writeDwg(source->id(), version), version);
      EXPECT_EQ(fromDwg->dynamicClass(), c.cls());
      EXPECT_TRUE(fromDwg->isDefaultRepresentation());
      EXPECT_EQ(fromDwg->scaleId(), source->scaleId());
      c.same(*source, *fromDwg, true);
      for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        const std::string text = writeDxf(source->id(), version, binary);
        const KvSmartPtr<Data> fromDxf = loadDxfAs(text, version, binary);
        ASSERT_NE(fromDxf.get(), nullptr);
        EXPECT_EQ(fromDxf->dynamicClass(), c.cls());
        EXPECT_TRUE(fromDxf->isDefaultRepresentation());
        EXPECT_EQ(fromDxf->scaleId(), source->scaleId());
        c.same(*source, *fromDxf, false);
        if (!binary) {
          // The loader gives the copy a handle of its own; the rest is the same.
          EXPECT_EQ(dxfGroups(writeDxf(fromDxf->id(), version), 100, "AcDbObjectContextData"),
                    dxfGroups(text, 100, "AcDbObjectContextData"));
        }
      }
    }
  }
}

// The multileader's per-scale record holds its annotation context stand-alone: without the
// braces that open and close the context inside a multileader's own record.
TEST_F(KvDbAnnotScaleContextDataTest, MultileaderDataIsFiledWithoutTheContextBraces) {
  const KvSmartPtr<Data> d = make(KvDbMLeaderObjectContextData::staticClass());
  changing(d.get(), [&] { fillMLeader(*d); });
  for (KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    const auto groups = dxfGroups(writeDxf(d->id(), version), 100, "AcDbAnnotScaleObjectContextData");
    auto holds = [&](int code, const std::string& value) {
      return std::find(groups.begin(), groups.end(), std::make_pair(code, value)) != groups.end();
    };
    EXPECT_TRUE(holds(302, "LEADER{"));
    EXPECT_FALSE(holds(300, "CONTEXT_DATA{"));
    EXPECT_FALSE(holds(301, "}"));
  }
}

// An in-memory DWG stream of a chosen filer kind.
class KindedStream : public KvDwgStream {
 public:
  KindedStream(KvDbDatabase* database, KvDb::FilerKind kind) : database_(database), kind_(kind) {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  KvDbDatabase* database() const override { return database_; }

 private:
  KvDbDatabase* database_;
  KvDb::FilerKind kind_;
};

// The transient flag travels with in-memory copies (undo, clone) in the third place of the
// record, and never in a file.
TEST_F(KvDbAnnotScaleContextDataTest, TransientFlagTravelsOnlyThroughInMemoryFilers) {
  auto record = [&](KvDb::FilerKind kind, bool transient) {
    const auto data = KvDbTextObjectContextData::cast(
        KvDbTextObjectContextData::staticClass()->newInstance().get());
    implOf<KvDbTextObjectContextDataImpl>(*data).transientFlag = transient;
    KvStaticRxObject<KindedStream> out(database.get(), kind);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    data->writeDwgData(out);
    out.finishWrite();
    return bytes;
  };
  const struct {
    KvDb::FilerKind kind;
    bool carried;
  } kCases[] = {{KvDb::kFileFiler, false}, {KvDb::kUndoFiler, true}, {KvDb::kCopyFiler, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.kind));
    const KvArray<uint8_t> cleared = record(c.kind, false);
    EXPECT_EQ(cleared == record(c.kind, true), !c.carried);
    const auto back = KvDbTextObjectContextData::cast(
        KvDbTextObjectContextData::staticClass()->newInstance().get());
    KvStaticRxObject<KindedStream> in(database.get(), c.kind);
    in.attachArrayForRead(cleared);
    ASSERT_EQ(back->readDwgData(in), eOk);
    // A new object's flag is set: only a record that holds the flag clears it.
    EXPECT_EQ(implOf<KvDbTextObjectContextDataImpl>(*back).transientFlag, !c.carried);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, SubclassMarkersAreExact) {
  const struct {
    KvRxClass* (*cls)();
    std::vector<std::string> markers;
    std::vector<int> pointCodes;  // the point groups after the last marker
  } kCases[] = {
      {&KvDbBlkRefObjectContextData::staticClass,
       {"AcDbObjectContextData", "AcDbAnnotScaleObjectContextData"},
       {10}},
      {&KvDbAlignedDimensionObjectContextData::staticClass,
       {"AcDbObjectContextData", "AcDbAnnotScaleObjectContextData",
        "AcDbDimensionObjectContextData", "AcDbAlignedDimensionObjectContextData"},
       {11}},
      {&KvDbOrdinateDimensionObjectContextData::staticClass,
       {"AcDbObjectContextData", "AcDbAnnotScaleObjectContextData",
        "AcDbDimensionObjectContextData", "AcDbOrdinateDimensionObjectContextData"},
       {11, 12}},
      {&KvDbRadialDimensionLargeObjectContextData::staticClass,
       {"AcDbObjectContextData", "AcDbAnnotScaleObjectContextData",
        "AcDbDimensionObjectContextData", "AcDbRadialDimensionObjectContextData",
        "AcDbRadialDimensionLargeObjectContextData"},
       {12, 13}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cls()->className().toAnsi());
    const Groups groups = dxfGroups(writeDxf(make(c.cls())->id(), KvDb::kDwgAC1032));
    std::vector<std::string> markers;
    std::vector<int> afterLast;
    for (const auto& g : groups) {
      if (g.first == 100) {
        markers.push_back(g.second);
        afterLast.clear();
      } else if (g.first >= 10 && g.first <= 18) {
        afterLast.push_back(g.first);
      }
    }
    EXPECT_EQ(markers, c.markers);
    EXPECT_EQ(afterLast, c.pointCodes);
  }
  // The large radial's first point goes with the radial marker.
  const Groups large =
      dxfGroups(writeDxf(make(KvDbRadialDimensionLargeObjectContextData::staticClass())->id(),
                         KvDb::kDwgAC1032),
                100, "AcDbRadialDimensionObjectContextData");
  ASSERT_GE(large.size(), 3u);
  EXPECT_EQ(large[1].first, 11);
  EXPECT_EQ(large[4],
            std::make_pair(100, std::string("AcDbRadialDimensionLargeObjectContextData")));
}

TEST_F(KvDbAnnotScaleContextDataTest, DxfVersionGroupFollowsTheTargetVersion) {
  const struct {
    int16_t stored;
    KvDb::DwgVersion target;
    std::string written;
  } kCases[] = {
      {3, KvDb::kDwgAC1024, "4"}, {3, KvDb::kDwgAC1032, "4"}, {3, KvDb::kDwgAC1021, "3"},
      {7, KvDb::kDwgAC1018, "3"}, {2, KvDb::kDwgAC1021, "2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    const KvSmartPtr<Data> d = make(KvDbTextObjectContextData::staticClass());
    d->annotScaleImpl()->version = c.stored;
    const Groups groups = dxfGroups(writeDxf(d->id(), c.target), 100, "AcDbObjectContextData");
    EXPECT_EQ(groupValue(groups, 70), c.written);
    EXPECT_EQ(std::to_string(d->annotScaleImpl()->version), c.written);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, ScaleGroupMustFollowItsMarker) {
  const KvSmartPtr<Data> bad = make(KvDbFcfObjectContextData::staticClass(), nullptr);
  EXPECT_EQ(readGroups(bad.get(), commonGroups(false) + "70\n1\n0\nEOF\n"), eBadDxfSequence);
  // Without the marker the record reads, with a null scale.
  const KvSmartPtr<Data> bare = make(KvDbFcfObjectContextData::staticClass(), nullptr);
  EXPECT_EQ(readGroups(bare.get(), "5\n1F1\n100\nAcDbObjectContextData\n70\n3\n0\nEOF\n"), eOk);
  EXPECT_TRUE(bare->scaleId().isNull());
  // Groups of the class in any order.
  const KvSmartPtr<Data> reordered = make(KvDbBlkRefObjectContextData::staticClass(), nullptr);
  ASSERT_EQ(readGroups(reordered.get(),
                       commonGroups() + "43\n3\n10\n1\n20\n2\n30\n0\n41\n5\n50\n90\n0\nEOF\n"),
            eOk);
  const auto& r = implOf<KvDbBlkRefObjectContextDataImpl>(*reordered);
  expectPoint(r.position, KvGePoint3d(1, 2, 0));
  EXPECT_EQ(r.scaleFactors, (std::array<double, 3>{5, 1, 3}));
  EXPECT_NEAR(r.rotation, std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(reordered->scaleId(), scale(u"1:50")->uniqueIdentifier());
}

TEST_F(KvDbAnnotScaleContextDataTest, ContextAndScaleComeFromTheScaleObject) {
  const KvSmartPtr<Data> d = make(KvDbTextObjectContextData::staticClass());
  d->releaseContext();
  ASSERT_NE(d->context(), nullptr);
  EXPECT_EQ(d->context()->uniqueIdentifier(), scale(u"1:50")->uniqueIdentifier());
  EXPECT_TRUE(d->matchesContext(scale(u"1:50")));
  EXPECT_FALSE(d->matchesContext(scale(u"1:100")));
  double factor = 0.0;
  EXPECT_EQ(d->getScale(factor), eOk);
  EXPECT_DOUBLE_EQ(factor, 1.0 / 50.0);
  // A scale id of another object: no context, and the scale query refuses the object.
  const KvSmartPtr<Data> other = make(KvDbTextObjectContextData::staticClass(), nullptr);
  other->annotScaleImpl()->scaleId = database->namedObjectsDictionaryId();
  EXPECT_EQ(other->context(), nullptr);
  EXPECT_EQ(eNotThatKindOfClass, errorRaisedBy([&] { other->getScale(factor); }));
  // No scale at all.
  const KvSmartPtr<Data> none = make(KvDbTextObjectContextData::staticClass(), nullptr);
  EXPECT_EQ(none->context(), nullptr);
  EXPECT_EQ(none->getScale(factor), eNullObjectPointer);
}

TEST_F(KvDbAnnotScaleContextDataTest, MTextColumnHeightsFromDxf) {
  const struct {
    std::string groups;
    std::vector<double> heights;
    bool autoHeight;
  } kCases[] = {
      {"71\n2\n72\n3\n73\n0\n41\n5\n46\n2\n", {2, 5, 5}, false},
      {"71\n2\n72\n1\n73\n0\n41\n5\n46\n2\n46\n3\n46\n4\n", {2}, false},
      {"71\n1\n72\n2\n73\n2\n41\n5\n", {5, 5}, false},
      {"71\n2\n72\n2\n73\n1\n", {}, true},
      {"71\n0\n72\n4\n46\n2\n", {2}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.groups);
    const KvSmartPtr<Data> d = make(KvDbMTextObjectContextData::staticClass(), nullptr);
    ASSERT_EQ(readGroups(d.get(), commonGroups() + c.groups + "0\nEOF\n"), eOk);
    const MTextColumnData& columns = implOf<KvDbMTextObjectContextDataImpl>(*d).columns;
    EXPECT_EQ(std::vector<double>(columns.columnHeights.begin(), columns.columnHeights.end()),
              c.heights);
    EXPECT_EQ(columns.autoHeight != 0, c.autoHeight);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, ColumnCountsOutsideTheirRangeAreRefused) {
  // DXF: 72 outside 0..100.
  for (const char* count : {"-1", "101", "-32768"}) {
    SCOPED_TRACE(count);
    const KvSmartPtr<Data> d = make(KvDbMTextObjectContextData::staticClass(), nullptr);
    EXPECT_EQ(readGroups(d.get(), commonGroups() + "71\n2\n72\n" + count + "\n0\nEOF\n"),
              eBadDxfSequence);
    EXPECT_EQ(implOf<KvDbMTextObjectContextDataImpl>(*d).columns.columnHeights.length(), 0);
  }
  // DWG: the low 16 bits, sign-extended, outside 0..100.
  for (int32_t count : {101, 0xFFFF, 0x7FFF}) {
    SCOPED_TRACE(count);
    const KvSmartPtr<Data> source = make(KvDbMTextObjectContextData::staticClass());
    auto& columns = implOf<KvDbMTextObjectContextDataImpl>(*source).columns;
    columns.columnType = 1;
    columns.columnCount = count;
    const KvArray<uint8_t> bytes = writeDwg(source->id(), KvDb::kDwgAC1032);
    EXPECT_EQ(eDwgObjectImproperlyRead, errorRaisedBy([&] {
                readDwgAs(KvDbMTextObjectContextData::staticClass(), bytes, KvDb::kDwgAC1032);
              }));
  }
  // The setter's range.
  const KvSmartPtr<Data> d = make(KvDbMTextObjectContextData::staticClass());
  auto* mtext = static_cast<KvDbMTextObjectContextData*>(d.get());
  d->upgradeToWrite();
  EXPECT_EQ(eInvalidInput, errorRaisedBy([&] { mtext->putColumnCount(101); }));
  mtext->putColumnCount(1);
  mtext->putColumnHeight(0, 9.0);
  mtext->putColumnCount(3);
  EXPECT_EQ(mtext->fetchColumnHeight(0), 9.0);
  EXPECT_EQ(mtext->fetchColumnHeight(2), 0.0);
  EXPECT_EQ(eInvalidIndex, errorRaisedBy([&] { mtext->fetchColumnHeight(3); }));
}

TEST_F(KvDbAnnotScaleContextDataTest, NewColumnCountClearsTheHeightsPastTheOldCount) {
  // Heights may outnumber the count (an auto-height record keeps every 46 it reads): the
  // columns a new count adds start at 0 whatever the array held there.
  const struct {
    std::vector<double> heights;
    int32_t count;
    int32_t newCount;
    std::vector<double> expected;
  } kCases[] = {
      {{7, 8, 9}, 1, 3, {7, 0, 0}}, {{4}, 1, 3, {4, 0, 0}},    {{4, 5, 6}, 3, 2, {4, 5}},
      {{}, 0, 2, {0, 0}},           {{7, 8, 9}, 3, 3, {7, 8, 9}}, {{7, 8, 9}, 0, 1, {0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.heights.size() << " heights, count " << c.count
                                      << " -> " << c.newCount);
    const KvSmartPtr<Data> d = make(KvDbMTextObjectContextData::staticClass());
    auto* mtext = static_cast<KvDbMTextObjectContextData*>(d.get());
    MTextColumnData& columns = implOf<KvDbMTextObjectContextDataImpl>(*d).columns;
    columns.columnType = 2;
    columns.columnCount = c.count;
    KvArray<double> heights;
    for (double h : c.heights)
      heights.pushBack(h);
    columns.columnHeights = heights;
    d->upgradeToWrite();
    mtext->putColumnCount(c.newCount);
    EXPECT_EQ(mtext->fetchColumnCount(), c.newCount);
    EXPECT_EQ(std::vector<double>(columns.columnHeights.begin(), columns.columnHeights.end()),
              c.expected);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, StaticColumnHeightsTravelInDxfOnly) {
  const KvSmartPtr<Data> source = make(KvDbMTextObjectContextData::staticClass());
  auto& columns = implOf<KvDbMTextObjectContextDataImpl>(*source).columns;
  columns.columnType = 1;
  columns.columnCount = 2;
  columns.columnHeights = KvArray<double>({4.0, 6.0});
  const Groups groups = dxfGroups(writeDxf(source->id(), KvDb::kDwgAC1032));
  int heights = 0;
  for (const auto& g : groups)
    heights += g.first == 46 ? 1 : 0;
  EXPECT_EQ(heights, 2);
  const KvSmartPtr<Data> fromDwg =
      readDwgAs(KvDbMTextObjectContextData::staticClass(), writeDwg(source->id(), KvDb::kDwgAC1032),
                KvDb::kDwgAC1032);
  EXPECT_EQ(implOf<KvDbMTextObjectContextDataImpl>(*fromDwg).columns.columnHeights.length(), 0);
  EXPECT_EQ(implOf<KvDbMTextObjectContextDataImpl>(*fromDwg).columns.columnCount, 2);
}

TEST_F(KvDbAnnotScaleContextDataTest, LeaderVerticesAreTheTenGroups) {
  const KvSmartPtr<Data> d = make(KvDbLeaderObjectContextData::staticClass(), nullptr);
  ASSERT_EQ(readGroups(d.get(), commonGroups() + "70\n5\n10\n1\n20\n0\n30\n0\n10\n2\n20\n0\n30\n0\n"
                                                 "10\n3\n20\n1\n30\n0\n290\n1\n0\nEOF\n"),
            eOk);
  auto* leader = static_cast<KvDbLeaderObjectContextData*>(d.get());
  EXPECT_EQ(leader->numVertices(), 3);
  EXPECT_TRUE(leader->fetchHooklineFlag());
  EXPECT_EQ(eInvalidInput, errorRaisedBy([&] { leader->fetchVertex(3); }));
  const KvSmartPtr<Data> empty = make(KvDbLeaderObjectContextData::staticClass());
  KvGePoint3d last(7, 7, 7);
  EXPECT_EQ(static_cast<KvDbLeaderObjectContextData*>(empty.get())->fetchLastVertex(last),
            eInvalidInput);
  expectPoint(last, KvGePoint3d(7, 7, 7));
  const Groups groups = dxfGroups(writeDxf(empty->id(), KvDb::kDwgAC1032));
  EXPECT_EQ(groupValue(groups, 70), "4");  // the version; the count follows
  EXPECT_FALSE(hasGroup(groups, 10));
}

TEST_F(KvDbAnnotScaleContextDataTest, SecondArrowFlipIsReadThroughItsInversion) {
  const struct {
    std::string groups;
    bool flipped;
  } kCases[] = {
      {"295\n1\n296\n0\n", true},
      {"295\n1\n296\n1\n", false},
      {"296\n0\n295\n1\n", false},
      {"295\n0\n296\n1\n", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.groups);
    const KvSmartPtr<Data> d = make(KvDbAlignedDimensionObjectContextData::staticClass(), nullptr);
    ASSERT_EQ(readGroups(d.get(), commonGroups() + "100\nAcDbDimensionObjectContextData\n" +
                                      c.groups + "0\nEOF\n"),
              eOk);
    EXPECT_EQ(implOf<KvDbDimensionObjectContextDataImpl>(*d).secondArrowFlipped, c.flipped);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, DimensionBlockTravelsByNameInDxf) {
  const KvSmartPtr<Data> d = make(KvDbRadialDimensionObjectContextData::staticClass());
  const KvDbObjectId block = database->modelSpaceBlockId();
  changing(d.get(),
           [&] { static_cast<KvDbDimensionObjectContextData*>(d.get())->putBlockId(block); });
  const std::string text = writeDxf(d->id(), KvDb::kDwgAC1032);
  EXPECT_EQ(groupValue(dxfGroups(text, 100, "AcDbDimensionObjectContextData"), 2), "*Model_Space");
  const KvSmartPtr<Data> back = loadDxfAs(text, KvDb::kDwgAC1032);
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(static_cast<KvDbDimensionObjectContextData*>(back.get())->fetchBlockId(), block);
  // Without a block no name is written.
  const KvSmartPtr<Data> none = make(KvDbRadialDimensionObjectContextData::staticClass());
  EXPECT_FALSE(hasGroup(
      dxfGroups(writeDxf(none->id(), KvDb::kDwgAC1032), 100, "AcDbDimensionObjectContextData"), 2));
}

TEST_F(KvDbAnnotScaleContextDataTest, OnlyTheFirstFittingSetterTouchesTheOverrideBits) {
  const KvSmartPtr<Data> d = make(KvDbAlignedDimensionObjectContextData::staticClass());
  auto* dim = static_cast<KvDbDimensionObjectContextData*>(d.get());
  d->upgradeToWrite();
  namespace bit = KvDbDimensionContextOverride;
  dim->setOverridden(bit::kDimtofl | bit::kDimsoxd, true);
  dim->putDimsoxd(false);
  EXPECT_TRUE(dim->isOverridden(bit::kDimsoxd));
  dim->putDimtofl(false);
  EXPECT_FALSE(dim->isOverridden(bit::kDimtofl));
  dim->putDimtofl(true);
  EXPECT_TRUE(dim->isOverridden(bit::kDimtofl));
}

// The five fit variables of an annotative dimension: a representation other than the default
// keeps what is set for its scale and answers it; the default representation, and a dimension
// without one, keep and answer the dimension's own overrides. A value out of range changes
// neither.
TEST_F(KvDbAnnotScaleContextDataTest, FitVariablesFollowTheRepresentationOfTheCurrentScale) {
  const KvSmartPtr<KvDbRotatedDimension> dimension = KvDbRotatedDimension::createInstance();
  database->addObject(dimension.get(), database->namedObjectsDictionaryId());
  dimension->putDimBlockId(database->modelSpaceBlockId(), false);
  const int16_t styleAtfit = dimension->fetchDimatfit();
  const bool styleTix = dimension->fetchDimtix();
  const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(dimension.get());
  ASSERT_EQ(pe->attachContext(dimension.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(pe->attachContext(dimension.get(), scale(u"1:50")), eOk);
  auto dataOf = [&](const KvChar* name) {
    return KvDbDimensionObjectContextData::cast(
        pe->contextDataFor(dimension.get(), scale(name)).get());
  };
  namespace bit = KvDbDimensionContextOverride;

  // 1:50 current: its representation takes the values, the dimension keeps the style's.
  database->assignCANNOSCALE(scale(u"1:50"));
  dimension->putDimatfit(int16_t(styleAtfit == 1 ? 2 : 1));
  dimension->putDimtix(!styleTix);
  const int16_t atfitAt50 = int16_t(styleAtfit == 1 ? 2 : 1);
  EXPECT_EQ(dimension->fetchDimatfit(), atfitAt50);
  EXPECT_EQ(dimension->fetchDimtix(), !styleTix);
  const auto at50 = dataOf(u"1:50");
  EXPECT_EQ(at50->dimensionDataImpl()->dimatfit, atfitAt50);
  EXPECT_TRUE(at50->dimensionDataImpl()->overrideFlags & bit::kDimatfit);
  EXPECT_TRUE(at50->dimensionDataImpl()->overrideFlags & bit::kDimtix);
  EXPECT_FALSE(KvDbDimOverrides::hasDimatfit(*dimension));
  // A variable not set for the scale comes from the dimension.
  EXPECT_EQ(dimension->fetchDimtmove(), KvDbDimOverrides::dimtmove(dimension->fetchDimensionStyle(),
                                                                   *dimension));

  // Out of range: nothing changes, whichever scale is current.
  for (const KvChar* current : {u"1:50", u"1:1"}) {
    database->assignCANNOSCALE(scale(current));
    const int16_t before = dimension->fetchDimatfit();
    EXPECT_THROW(dimension->putDimatfit(4), KvError);
    EXPECT_THROW(dimension->putDimtmove(3), KvError);
    EXPECT_EQ(dimension->fetchDimatfit(), before);
  }
  EXPECT_EQ(at50->dimensionDataImpl()->dimatfit, atfitAt50);

  // 1:1 current: the default representation; the dimension answers and keeps its own.
  database->assignCANNOSCALE(scale(u"1:1"));
  EXPECT_EQ(dimension->fetchDimatfit(), styleAtfit);
  dimension->putDimatfit(3);
  EXPECT_EQ(dimension->fetchDimatfit(), 3);
  EXPECT_TRUE(KvDbDimOverrides::hasDimatfit(*dimension));
  EXPECT_EQ(dataOf(u"1:1")->dimensionDataImpl()->dimatfit, 3);
  // Back at 1:50 its own value is still answered.
  database->assignCANNOSCALE(scale(u"1:50"));
  EXPECT_EQ(dimension->fetchDimatfit(), atfitAt50);
}

// A representation that becomes the dimension's (the dimension made plain at its scale) hands
// over the fit variables it holds values of its own for; the others stay the dimension's.
TEST_F(KvDbAnnotScaleContextDataTest, ARepresentationTakenOverGivesTheDimensionItsFitValues) {
  namespace bit = KvDbDimensionContextOverride;
  struct Case {
    const char* name;
    uint8_t bits;  // the variables the 1:50 representation holds
  };
  const Case cases[] = {
      {"none", 0},
      {"DIMTIX", bit::kDimtix},
      {"DIMATFIT and DIMTMOVE", bit::kDimatfit | bit::kDimtmove},
      {"all five", bit::kDimtofl | bit::kDimsoxd | bit::kDimatfit | bit::kDimtix | bit::kDimtmove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->putDimBlockId(database->modelSpaceBlockId(), false);
    const int16_t atfit = d->fetchDimatfit(), tmove = d->fetchDimtmove();
    const bool tix = d->fetchDimtix() != 0, tofl = d->fetchDimtofl() != 0,
               soxd = d->fetchDimsoxd() != 0;
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(d.get());
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:50")), eOk);
    const auto at50 = KvDbDimensionObjectContextData::cast(
        pe->contextDataFor(d.get(), scale(u"1:50")).get());
    KvDbDimensionObjectContextDataImpl* held = at50->dimensionDataImpl();
    // Values other than the dimension's, for every variable, whether or not its bit says so.
    held->dimatfit = int16_t(atfit == 1 ? 2 : 1);
    held->dimtmove = int16_t(tmove == 1 ? 2 : 1);
    held->dimtix = !tix;
    held->dimtofl = !tofl;
    held->dimsoxd = !soxd;
    held->overrideFlags = c.bits;
    database->assignCANNOSCALE(scale(u"1:50"));
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get());
    ASSERT_EQ(annotative->setAnnotative(d.get(), false), eOk);
    EXPECT_EQ(d->fetchDimatfit(), (c.bits & bit::kDimatfit) ? int16_t(atfit == 1 ? 2 : 1) : atfit);
    EXPECT_EQ(d->fetchDimtmove(), (c.bits & bit::kDimtmove) ? int16_t(tmove == 1 ? 2 : 1) : tmove);
    EXPECT_EQ(d->fetchDimtix() != 0, (c.bits & bit::kDimtix) ? !tix : tix);
    EXPECT_EQ(d->fetchDimtofl() != 0, (c.bits & bit::kDimtofl) ? !tofl : tofl);
    EXPECT_EQ(d->fetchDimsoxd() != 0, (c.bits & bit::kDimsoxd) ? !soxd : soxd);
    // What it took it holds as overrides of its own.
    EXPECT_EQ(KvDbDimOverrides::hasDimtix(*d), (c.bits & bit::kDimtix) != 0);
  }
  database->assignCANNOSCALE(scale(u"1:1"));
}

// The placement a representation keeps per scale: text position, its default state, text
// rotation and arrow flips. A representation other than the default answers and keeps its own;
// the default representation and the dimension's field take a value together.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionPlacementFollowsTheRepresentationOfTheCurrentScale) {
  using Dim = KvDbDimension;
  using DataImpl = KvDbDimensionObjectContextDataImpl;
  struct Case {
    const char* name;
    std::function<double(const Dim*)> fetch;
    std::function<void(Dim*, double)> put;
    // The dimension's own field and the representation's, read around the accessors.
    std::function<double(const Dim*)> field;
    std::function<double(const DataImpl&)> held;
    std::function<void(DataImpl&, double)> hold;
  };
  const Case cases[] = {
      {"text position",
       [](const Dim* d) { return d->fetchTextPosition().x; },
       [](Dim* d, double v) { d->putTextPosition(KvGePoint3d(v, 2 * v, 0.5)); },
       [](const Dim* d) { return KvDbDimensionImpl::of(d)->textPosition_.x; },
       [](const DataImpl& i) { return i.textPosition.x; },
       [](DataImpl& i, double v) { i.textPosition.x = v; }},
      {"user text position",
       [](const Dim* d) { return d->isUsingDefaultTextPosition() ? 0.0 : 1.0; },
       [](Dim* d, double v) { v != 0.0 ? d->useSetTextPosition() : d->useDefaultTextPosition(); },
       [](const Dim* d) { return KvDbDimensionImpl::of(d)->userTextPosition_ ? 1.0 : 0.0; },
       [](const DataImpl& i) { return i.defaultTextPosition ? 0.0 : 1.0; },
       [](DataImpl& i, double v) { i.defaultTextPosition = v == 0.0; }},
      {"text rotation",
       [](const Dim* d) { return d->fetchTextRotation(); },
       [](Dim* d, double v) { d->putTextRotation(v); },
       [](const Dim* d) { return KvDbDimensionImpl::of(d)->textRotation_; },
       [](const DataImpl& i) { return i.textRotation; },
       [](DataImpl& i, double v) { i.textRotation = v; }},
      {"first arrow",
       [](const Dim* d) { return d->isArrowFirstFlipped() ? 1.0 : 0.0; },
       [](Dim* d, double v) { d->putArrowFirstFlipped(v != 0.0); },
       [](const Dim* d) { return KvDbDimensionImpl::of(d)->flipArrow1_ ? 1.0 : 0.0; },
       [](const DataImpl& i) { return i.firstArrowFlipped ? 1.0 : 0.0; },
       [](DataImpl& i, double v) { i.firstArrowFlipped = v != 0.0; }},
      {"second arrow",
       [](const Dim* d) { return d->isArrowSecondFlipped() ? 1.0 : 0.0; },
       [](Dim* d, double v) { d->putArrowSecondFlipped(v != 0.0); },
       [](const Dim* d) { return KvDbDimensionImpl::of(d)->flipArrow2_ ? 1.0 : 0.0; },
       [](const DataImpl& i) { return i.secondArrowFlipped ? 1.0 : 0.0; },
       [](DataImpl& i, double v) { i.secondArrowFlipped = v != 0.0; }},
  };
  // Values that tell the steps apart: booleans take 1 at the default's scale, then 0 at 1:50.
  struct Values {
    double atOne, atFifty;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name(c.name);
    const bool flag = name != "text position" && name != "text rotation";
    const Values v = flag ? Values{1.0, 0.0} : Values{0.75, 2.5};
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->putDimBlockId(database->modelSpaceBlockId(), false);
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(d.get());
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:50")), eOk);
    auto dataOf = [&](const KvChar* name) -> DataImpl& {
      return *KvDbDimensionObjectContextData::cast(pe->contextDataFor(d.get(), scale(name)).get())
                  ->dimensionDataImpl();
    };
    // The default's scale: the field and the default representation take the value.
    c.put(d.get(), v.atOne);
    EXPECT_EQ(c.fetch(d.get()), v.atOne);
    EXPECT_EQ(c.field(d.get()), v.atOne);
    EXPECT_EQ(c.held(dataOf(u"1:1")), v.atOne);
    // Another scale: only its representation changes, and it answers its own value.
    database->assignCANNOSCALE(scale(u"1:50"));
    c.put(d.get(), v.atFifty);
    EXPECT_EQ(c.fetch(d.get()), v.atFifty);
    EXPECT_EQ(c.held(dataOf(u"1:50")), v.atFifty);
    EXPECT_EQ(c.field(d.get()), v.atOne);
    EXPECT_EQ(c.held(dataOf(u"1:1")), v.atOne);
    // Back at the default's scale the dimension's value shows, even with the default's own
    // copy out of step.
    c.hold(dataOf(u"1:1"), v.atFifty);
    database->assignCANNOSCALE(scale(u"1:1"));
    EXPECT_EQ(c.fetch(d.get()), v.atOne);
    // Without any representation the field is all there is.
    const KvSmartPtr<KvDbRotatedDimension> plain = KvDbRotatedDimension::createInstance();
    database->addObject(plain.get(), database->namedObjectsDictionaryId());
    c.put(plain.get(), v.atOne);
    EXPECT_EQ(c.fetch(plain.get()), v.atOne);
    EXPECT_EQ(c.field(plain.get()), v.atOne);
  }
  database->assignCANNOSCALE(scale(u"1:1"));
}

// Every representation moves with the dimension: the point of the text and the kind's points it
// keeps for its scale land where the transform takes them in the drawing.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionRepresentationsMoveWithTheDimension) {
  const double pi = std::numbers::pi;
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
  } cases[] = {
      {"translation", KvGeMatrix3d::translationMatrix(KvGeVector3d(5, -2, 1))},
      {"turn about z", KvGeMatrix3d::rotationMatrix(pi / 2, KvGeVector3d(0, 0, 1),
                                                    KvGePoint3d(1, 1, 0))},
      {"turn about x, the plane upside down",
       KvGeMatrix3d::rotationMatrix(pi, KvGeVector3d(1, 0, 0), KvGePoint3d(0, 0, 0))},
      {"turn about a slanted axis",
       KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d(1, 2, 3), KvGePoint3d(2, 0, -1))},
      {"uniform scale", KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 2, 2))},
  };
  auto near = [](const KvGePoint3d& got, const KvGePoint3d& want) {
    EXPECT_LT(got.distanceTo(want), 1e-9) << got.x << "," << got.y << "," << got.z;
  };
  const KvGePoint3d text(3, 4, 0.5), line(7, 1, 0.5), ownText(-1, 2, 0.5), ownLine(6, 6, 0.5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->putDimBlockId(database->modelSpaceBlockId(), false);
    d->putTextPosition(ownText);
    d->putDimLinePoint(ownLine);
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(d.get());
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:50")), eOk);
    database->assignCANNOSCALE(scale(u"1:50"));
    d->putTextPosition(text);
    d->putDimLinePoint(line);
    ASSERT_EQ(d->transformBy(c.matrix), eOk);
    KvGePoint3d wantText = text, wantLine = line, wantOwnText = ownText, wantOwnLine = ownLine;
    wantText.applyMatrix(c.matrix);
    wantLine.applyMatrix(c.matrix);
    wantOwnText.applyMatrix(c.matrix);
    wantOwnLine.applyMatrix(c.matrix);
    near(d->fetchTextPosition(), wantText);
    near(d->fetchDimLinePoint(), wantLine);
    database->assignCANNOSCALE(scale(u"1:1"));
    near(d->fetchTextPosition(), wantOwnText);
    near(d->fetchDimLinePoint(), wantOwnLine);
  }
  database->assignCANNOSCALE(scale(u"1:1"));
}

// The text position of a representation is two-dimensional: the elevation stays the
// dimension's, whichever scale sets it. The block is the representation's, the default's too.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionElevationAndBlockAcrossRepresentations) {
  database->assignCANNOSCALE(scale(u"1:1"));
  const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
  database->addObject(d.get(), database->namedObjectsDictionaryId());
  d->putDimBlockId(database->modelSpaceBlockId(), false);
  const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(d.get());
  ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:50")), eOk);
  auto dataOf = [&](const KvChar* name) {
    return KvDbDimensionObjectContextData::cast(
        pe->contextDataFor(d.get(), scale(name)).get());
  };
  database->assignCANNOSCALE(scale(u"1:50"));
  d->putTextPosition(KvGePoint3d(4, 5, 7));
  EXPECT_EQ(KvDbDimensionImpl::of(d.get())->textPosition_.z, 7.0);
  EXPECT_TRUE(d->fetchTextPosition().isEqualTo(KvGePoint3d(4, 5, 7)));
  database->assignCANNOSCALE(scale(u"1:1"));
  EXPECT_EQ(d->fetchTextPosition().z, 7.0);
  EXPECT_NE(d->fetchTextPosition().x, 4.0);

  // Each scale answers and takes the block of its representation.
  const KvDbObjectId paper = database->paperSpaceBlockId();
  const KvDbObjectId model = database->modelSpaceBlockId();
  database->assignCANNOSCALE(scale(u"1:50"));
  d->putDimBlockId(paper, true);
  EXPECT_EQ(d->fetchDimBlockId(), paper);
  EXPECT_EQ(dataOf(u"1:50")->fetchBlockId(), paper);
  database->assignCANNOSCALE(scale(u"1:1"));
  dataOf(u"1:1")->putBlockId(model);
  EXPECT_EQ(d->fetchDimBlockId(), model);
  // A representation without a block of its own shows the dimension's.
  dataOf(u"1:1")->putBlockId(KvDbObjectId());
  EXPECT_EQ(d->fetchDimBlockId(), paper);
  database->assignCANNOSCALE(scale(u"1:1"));
}

// The points that dimensions keep per scale: a representation other than the default answers
// and keeps its own; the default representation follows the dimension's field, which the kinds
// marked "any" nonetheless read from it.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionPointsFollowTheRepresentationOfTheCurrentScale) {
  struct Case {
    const char* name;
    std::function<KvSmartPtr<KvDbDimension>()> make;
    std::function<KvGePoint3d(KvDbDimension*)> fetch;
    std::function<void(KvDbDimension*, const KvGePoint3d&)> put;
    int32_t index;
    bool any;
  };
#define KV_POINT_CASE(Name, Cls, Suffix, index, any)                                       \
  Case {                                                                                   \
    Name, [] { return KvSmartPtr<KvDbDimension>(Cls::createInstance().get()); },           \
        [](KvDbDimension* d) { return static_cast<Cls*>(d)->fetch##Suffix(); },            \
        [](KvDbDimension* d, const KvGePoint3d& p) { static_cast<Cls*>(d)->put##Suffix(p); }, \
        index, any                                                                         \
  }
  const Case cases[] = {
      KV_POINT_CASE("aligned", KvDbAlignedDimension, DimLinePoint, 0, false),
      KV_POINT_CASE("rotated", KvDbRotatedDimension, DimLinePoint, 0, false),
      KV_POINT_CASE("3-point", KvDb3PointAngularDimension, ArcPoint, 0, false),
      KV_POINT_CASE("2-line", KvDb2LineAngularDimension, ArcPoint, 0, false),
      KV_POINT_CASE("radial", KvDbRadialDimension, ChordPoint, 0, true),
      KV_POINT_CASE("diametric chord", KvDbDiametricDimension, ChordPoint, 0, false),
      KV_POINT_CASE("diametric far chord", KvDbDiametricDimension, FarChordPoint, 1, false),
      KV_POINT_CASE("ordinate origin", KvDbOrdinateDimension, Origin, 0, true),
      KV_POINT_CASE("ordinate leader end", KvDbOrdinateDimension, LeaderEndPoint, 1, true),
      KV_POINT_CASE("large radial chord", KvDbRadialDimensionLarge, ChordPoint, 0, true),
      KV_POINT_CASE("large radial jog", KvDbRadialDimensionLarge, JogPoint, 2, true),
  };
#undef KV_POINT_CASE
  const KvGePoint3d own(1, 2, 0), atOne(3, 4, 0), atFifty(5, 6, 0), stray(7, 8, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbDimension> d = c.make();
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->putDimBlockId(database->modelSpaceBlockId(), false);
    c.put(d.get(), own);
    EXPECT_TRUE(c.fetch(d.get()).isEqualTo(own));
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(d.get());
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:50")), eOk);
    auto pointOf = [&](const KvChar* name) {
      return KvDbDimensionObjectContextData::cast(pe->contextDataFor(d.get(), scale(name)).get())
          ->dimensionDataImpl()
          ->points[c.index];
    };
    // The default's scale: field and representation take the point.
    c.put(d.get(), atOne);
    EXPECT_TRUE(c.fetch(d.get()).isEqualTo(atOne));
    EXPECT_TRUE(pointOf(u"1:1").isEqualTo(atOne));
    // Another scale: only its representation takes it; the default's scale sees the field.
    database->assignCANNOSCALE(scale(u"1:50"));
    c.put(d.get(), atFifty);
    EXPECT_TRUE(c.fetch(d.get()).isEqualTo(atFifty));
    EXPECT_TRUE(pointOf(u"1:1").isEqualTo(atOne));
    database->assignCANNOSCALE(scale(u"1:1"));
    EXPECT_TRUE(c.fetch(d.get()).isEqualTo(atOne));
    // A default representation out of step with the field tells the two rules apart.
    KvDbDimensionObjectContextData::cast(pe->contextDataFor(d.get(), scale(u"1:1")).get())
        ->dimensionDataImpl()
        ->points[c.index] = stray;
    EXPECT_TRUE(c.fetch(d.get()).isEqualTo(c.any ? stray : atOne));
    database->assignCANNOSCALE(scale(u"1:50"));
    EXPECT_TRUE(c.fetch(d.get()).isEqualTo(atFifty));
  }
  database->assignCANNOSCALE(scale(u"1:1"));
}

// The jog symbol of linear dimensions and the extension arcs of angular and radial ones, from
// their own extended data.
TEST_F(KvDbAnnotScaleContextDataTest, JogSymbolAndExtensionArcsComeFromTheirExtendedData) {
  for (const KvSmartPtr<KvDbDimension>& d :
       {KvSmartPtr<KvDbDimension>(KvDbAlignedDimension::createInstance().get()),
        KvSmartPtr<KvDbDimension>(KvDbRotatedDimension::createInstance().get())}) {
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    auto jog = [&]() -> std::tuple<bool, KvGePoint3d, double> {
      if (auto* a = dynamic_cast<KvDbAlignedDimension*>(d.get()))
        return {a->isJogSymbolOn(), a->fetchJogSymbolPosition(), a->jogSymbolHeight()};
      auto* r = static_cast<KvDbRotatedDimension*>(d.get());
      return {r->isJogSymbolOn(), r->fetchJogSymbolPosition(), r->jogSymbolHeight()};
    };
    EXPECT_FALSE(std::get<0>(jog()));
    if (auto* a = dynamic_cast<KvDbAlignedDimension*>(d.get()))
      a->putJogSymbolPosition(KvGePoint3d(4, 5, 0));
    else
      static_cast<KvDbRotatedDimension*>(d.get())->putJogSymbolPosition(KvGePoint3d(4, 5, 0));
    EXPECT_TRUE(std::get<0>(jog()));
    EXPECT_TRUE(std::get<1>(jog()).isEqualTo(KvGePoint3d(4, 5, 0)));
    EXPECT_DOUBLE_EQ(std::get<2>(jog()), 1.5);
  }

  auto radialData = [&](KvDbObject* d, double start, double end) {
    database->ensureRegApp(KvString(u"ACAD_DSTYLE_DIMRADIAL_EXTENSION"));
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD_DSTYLE_DIMRADIAL_EXTENSION");
    chain->linkNext(KvResBuf::createWithInt16(1070, 387).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 388).get())
        ->linkNext(KvResBuf::createWithReal(1040, start).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 390).get())
        ->linkNext(KvResBuf::createWithReal(1040, end).get());
    d->setXData(chain.get());
  };
  const KvSmartPtr<KvDbDiametricDimension> diametric = KvDbDiametricDimension::createInstance();
  const KvSmartPtr<KvDbRadialDimension> radial = KvDbRadialDimension::createInstance();
  const KvSmartPtr<KvDbRadialDimensionLarge> large = KvDbRadialDimensionLarge::createInstance();
  for (KvDbObject* d : {static_cast<KvDbObject*>(diametric.get()),
                        static_cast<KvDbObject*>(radial.get()),
                        static_cast<KvDbObject*>(large.get())})
    database->addObject(d, database->namedObjectsDictionaryId());
  EXPECT_FALSE(diametric->isExtArcOn());
  EXPECT_EQ(diametric->extArcStartAngle(), 0.0);
  radialData(diametric.get(), 0.25, 1.75);
  radialData(radial.get(), 0.5, 2.5);
  radialData(large.get(), 0.75, 3.0);
  EXPECT_TRUE(diametric->isExtArcOn());
  EXPECT_DOUBLE_EQ(diametric->extArcStartAngle(), 0.25);
  EXPECT_DOUBLE_EQ(diametric->extArcEndAngle(), 1.75);
  EXPECT_TRUE(radial->isExtArcOn());
  EXPECT_DOUBLE_EQ(radial->extArcStartAngle(), 0.5);
  EXPECT_TRUE(large->isExtArcOn());
  EXPECT_DOUBLE_EQ(large->extArcStartAngle(), 0.75);
  EXPECT_DOUBLE_EQ(large->extArcEndAngle(), 3.0);

  const KvSmartPtr<KvDb2LineAngularDimension> angular = KvDb2LineAngularDimension::createInstance();
  database->addObject(angular.get(), database->namedObjectsDictionaryId());
  EXPECT_FALSE(angular->isExtArcOn());
  database->ensureRegApp(KvString(u"ACAD_DSTYLE_DIMANGULAR_EXTENSION"));
  const KvResBufPtr on = KvResBuf::createWithString(1001, u"ACAD_DSTYLE_DIMANGULAR_EXTENSION");
  on->linkNext(KvResBuf::createWithInt16(1070, 387).get())
      ->linkNext(KvResBuf::createWithInt16(1070, 1).get());
  angular->setXData(on.get());
  EXPECT_TRUE(angular->isExtArcOn());
}

// A dimension made annotative at 1:50 keeps its look: its sizes become paper sizes and DIMSCALE
// 0; made plain again it takes DIMSCALE 50. Moving it between a plain and an annotative style
// does the same; styles keep only the flag.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionsMadeAnnotativeTakePaperSizes) {
  database->assignCANNOSCALE(scale(u"1:50"));
  auto makeDimension = [&] {
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->putDimBlockId(database->modelSpaceBlockId(), false);
    d->putDimscale(1.0);
    d->putDimtsz(0.0);
    return d;
  };
  struct Sizes {
    double txt, asz, exe, exo, cen, gap, tsz;
  };
  auto sizesOf = [](KvDbDimension* d) {
    return Sizes{d->fetchDimtxt(), d->fetchDimasz(), d->fetchDimexe(), d->fetchDimexo(),
                 d->fetchDimcen(), d->fetchDimgap(), d->fetchDimtsz()};
  };
  auto expectScaled = [](const Sizes& from, const Sizes& to, double f) {
    EXPECT_DOUBLE_EQ(to.txt, from.txt * f);
    EXPECT_DOUBLE_EQ(to.asz, from.asz * f);
    EXPECT_DOUBLE_EQ(to.exe, from.exe * f);
    EXPECT_DOUBLE_EQ(to.exo, from.exo * f);
    EXPECT_DOUBLE_EQ(to.cen, from.cen * f);
    EXPECT_DOUBLE_EQ(to.gap, from.gap * f);
    // No ticks: DIMTSZ stays 0.
    EXPECT_DOUBLE_EQ(to.tsz, 0.0);
  };
  auto scalesOf = [](KvDbDimension* d) {
    const KvDbContextDataSubManager* sub =
        KvDbEntityImpl::of(d)->contextDataManager()->subManager(u"ACDB_ANNOTATIONSCALES");
    return sub ? sub->entries().size() : 0u;
  };

  const KvSmartPtr<KvDbRotatedDimension> d = makeDimension();
  const Sizes before = sizesOf(d.get());
  ASSERT_GT(before.txt, 0.0);
  const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get());
  ASSERT_TRUE(annotative);
  ASSERT_EQ(annotative->setAnnotative(d.get(), true), eOk);
  EXPECT_TRUE(annotative->isAnnotative(d.get()));
  EXPECT_EQ(d->fetchDimscale(), 0.0);
  expectScaled(before, sizesOf(d.get()), 0.02);
  EXPECT_EQ(scalesOf(d.get()), 1u);
  ASSERT_EQ(annotative->setAnnotative(d.get(), false), eOk);
  EXPECT_FALSE(annotative->isAnnotative(d.get()));
  EXPECT_DOUBLE_EQ(d->fetchDimscale(), 50.0);
  EXPECT_EQ(scalesOf(d.get()), 0u);

  // Styles: the flag alone; a dimension follows the style it is moved to.
  const KvSmartPtr<KvDbDimStyleTableRecord> style = KvDbDimStyleTableRecord::createInstance();
  style->putName(KvString(u"Paper"));
  const KvDbObjectId paper = KvDbSymbolTable::cast(
      database->dimStyleTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(style.get());
  const auto styleAnnotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(style.get());
  ASSERT_TRUE(styleAnnotative);
  ASSERT_EQ(styleAnnotative->setAnnotative(style.get(), true), eOk);
  EXPECT_TRUE(styleAnnotative->isAnnotative(style.get()));
  style->downgradeToRead();
  const KvSmartPtr<KvDbRotatedDimension> moved = makeDimension();
  const KvDbObjectId plainStyle = moved->fetchDimensionStyle();
  const Sizes plainSizes = sizesOf(moved.get());
  moved->putDimensionStyle(paper);
  EXPECT_TRUE(annotative->isAnnotative(moved.get()));
  EXPECT_EQ(moved->fetchDimscale(), 0.0);
  EXPECT_EQ(scalesOf(moved.get()), 1u);
  expectScaled(plainSizes, sizesOf(moved.get()), 0.02);
  moved->putDimensionStyle(plainStyle);
  EXPECT_FALSE(annotative->isAnnotative(moved.get()));
  EXPECT_DOUBLE_EQ(moved->fetchDimscale(), 50.0);
  database->assignCANNOSCALE(scale(u"1:1"));
}

// A scale read from a file may hold 0 drawing or paper units: its factor then does not count,
// and a dimension made annotative at it keeps its sizes and its DIMSCALE instead of having every
// size multiplied by 0. A scale with a usable factor still scales them by DIMSCALE x factor.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionsAtAScaleWithoutAFactorKeepTheirSizes) {
  struct Case {
    const char* name;
    double paperUnits, drawingUnits;
    bool scales;
  };
  const Case cases[] = {
      {"no drawing units", 1.0, 0.0, false},
      {"drawing units within the tolerance", 1.0, 1e-11, false},
      {"no paper units", 0.0, 50.0, false},
      {"a factor within the tolerance", 1e-12, 1.0, false},
      {"one paper unit to 25", 1.0, 25.0, true},
  };
  KvDbObjectContext* context = scale(u"1:50");
  // Opened, changed and closed at once: the annotation scale reads the same object.
  const auto setUnits = [&](double paper, double drawing) {
    const KvDbScalePtr object =
        KvDbScale::cast(context->uniqueIdentifier().openOrThrow(KvDb::openForWriting).get());
    object->putPaperUnits(paper);
    object->putDrawingUnits(drawing);
  };
  double paperBefore = 0.0, drawingBefore = 0.0;
  {
    const KvDbScalePtr object =
        KvDbScale::cast(context->uniqueIdentifier().openOrThrow(KvDb::openForReading).get());
    paperBefore = object->fetchPaperUnits();
    drawingBefore = object->fetchDrawingUnits();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUnits(c.paperUnits, c.drawingUnits);
    database->assignCANNOSCALE(context);

    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->putDimBlockId(database->modelSpaceBlockId(), false);
    d->putDimscale(2.0);
    d->putDimtsz(0.0);
    const double txt = d->fetchDimtxt(), asz = d->fetchDimasz(), gap = d->fetchDimgap();
    ASSERT_GT(txt, 0.0);
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get());
    ASSERT_TRUE(annotative);
    ASSERT_EQ(annotative->setAnnotative(d.get(), true), eOk);
    const double f = c.scales ? 2.0 * c.paperUnits / c.drawingUnits : 1.0;
    EXPECT_DOUBLE_EQ(d->fetchDimtxt(), txt * f);
    EXPECT_DOUBLE_EQ(d->fetchDimasz(), asz * f);
    EXPECT_DOUBLE_EQ(d->fetchDimgap(), gap * f);
    EXPECT_DOUBLE_EQ(d->fetchDimscale(), c.scales ? 0.0 : 2.0);

    d->setErased(true);
  }
  setUnits(paperBefore, drawingBefore);
  database->assignCANNOSCALE(scale(u"1:1"));
}

// A reference's scales reach its attributes: at a scale other than the default an attribute's
// representation lies where its definition lies under the reference's placement at that scale
// (the block's base point taken off once); attributes on locked layers are passed over; removing
// and making a scale the default follow the reference; the current scale is put back.
TEST_F(KvDbAnnotScaleContextDataTest, ReferenceScalesReachItsAttributes) {
  database->assignCANNOSCALE(scale(u"1:1"));
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Door"));
  block->putOrigin(KvGePoint3d(2, 0, 0));
  const KvDbObjectId blockId = KvDbSymbolTable::cast(
      database->blockTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(block.get());
  for (const KvChar* tag : {u"NO", u"ROOM"}) {
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        KvDbAttributeDefinition::createInstance();
    definition->putTag(KvString(tag));
    definition->putPosition(KvGePoint3d(5, 1, 0));
    block->addEntity(definition.get());
  }
  block->downgradeToRead();
  const KvSmartPtr<KvDbLayerTableRecord> locked = KvDbLayerTableRecord::createInstance();
  locked->putName(KvString(u"Locked"));
  locked->putLocked(true);
  const KvDbObjectId lockedId = KvDbSymbolTable::cast(
      database->layerTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(locked.get());
  locked->downgradeToRead();

  const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
  insert->putBlockRecordId(blockId);
  insert->putPosition(KvGePoint3d(10, 10, 0));
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(insert.get());
  std::vector<KvDbAttributePtr> attributes;
  for (const KvChar* tag : {u"NO", u"ROOM"}) {
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putTag(KvString(tag));
    a->putPosition(KvGePoint3d(13, 11, 0));
    insert->appendAttribute(a.get());
    attributes.push_back(a);
  }
  ASSERT_EQ(attributes[1]->putLayerId(lockedId), eOk);
  const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(insert.get());
  ASSERT_EQ(pe->attachContext(insert.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(pe->attachContext(insert.get(), scale(u"1:50")), eOk);
  EXPECT_EQ(database->currentAnnotationScale()->uniqueIdentifier(),
            scale(u"1:1")->uniqueIdentifier());

  auto textData = [&](KvDbAttribute* a, const KvChar* name) {
    return KvDbTextObjectContextData::query(
        kvdbObjectContextPE(a)->contextDataFor(a, scale(name)).get());
  };
  const auto atOne = textData(attributes[0].get(), u"1:1");
  const auto atFifty = textData(attributes[0].get(), u"1:50");
  ASSERT_TRUE(atOne && atFifty);
  EXPECT_TRUE(atOne->isDefaultRepresentation());
  EXPECT_TRUE(atOne->fetchPosition().isEqualTo(KvGePoint2d(13, 11)));
  // 1:50 scales the reference by 50 about its insertion point: (10, 10) + 50 * ((5, 1) - (2, 0)).
  EXPECT_TRUE(atFifty->fetchPosition().isEqualTo(KvGePoint2d(160, 60)))
      << atFifty->fetchPosition().x << ", " << atFifty->fetchPosition().y;
  EXPECT_FALSE(textData(attributes[1].get(), u"1:1"));
  EXPECT_FALSE(textData(attributes[1].get(), u"1:50"));

  ASSERT_EQ(pe->makeDefaultContext(insert.get(), scale(u"1:50")), eOk);
  EXPECT_TRUE(textData(attributes[0].get(), u"1:50")->isDefaultRepresentation());
  EXPECT_FALSE(textData(attributes[0].get(), u"1:1")->isDefaultRepresentation());
  ASSERT_EQ(pe->detachContext(insert.get(), scale(u"1:1")), eOk);
  EXPECT_FALSE(pe->contextDataFor(insert.get(), scale(u"1:1")));
  EXPECT_FALSE(textData(attributes[0].get(), u"1:1"));
  EXPECT_TRUE(textData(attributes[0].get(), u"1:50"));
  EXPECT_EQ(pe->detachContext(insert.get(), scale(u"1:1")), eKeyNotFound);
}

// Removing a scale: removing the default passes the default to the first one left, whose
// sizes the text then takes; removing another leaves the text as it is; a scale the text does
// not have, and a collection it has no list for, are refused. Making a scale the default moves
// only the flag.
TEST_F(KvDbAnnotScaleContextDataTest, RemovingTheDefaultScaleGivesTheTextTheNextOne) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putWidth(10);
  mtext->putDefinedHeight(4);
  database->addObject(mtext.get(), database->namedObjectsDictionaryId());
  const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(mtext.get());
  ASSERT_EQ(pe->attachContext(mtext.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(pe->attachContext(mtext.get(), scale(u"1:50")), eOk);
  ASSERT_EQ(pe->attachContext(mtext.get(), scale(u"1:100")), eOk);

  ASSERT_EQ(pe->detachContext(mtext.get(), scale(u"1:100")), eOk);
  EXPECT_DOUBLE_EQ(mtext->fetchWidth(), 10);
  EXPECT_FALSE(pe->hasContextData(mtext.get(), scale(u"1:100")));
  EXPECT_EQ(pe->detachContext(mtext.get(), scale(u"1:100")), eKeyNotFound);

  ASSERT_EQ(pe->makeDefaultContext(mtext.get(), scale(u"1:50")), eOk);
  EXPECT_TRUE(pe->defaultContextData(mtext.get(), u"ACDB_ANNOTATIONSCALES")
                  ->matchesContext(scale(u"1:50")));
  EXPECT_DOUBLE_EQ(mtext->fetchWidth(), 10) << "the flag alone moves";
  ASSERT_EQ(pe->makeDefaultContext(mtext.get(), scale(u"1:1")), eOk);

  ASSERT_EQ(pe->detachContext(mtext.get(), scale(u"1:1")), eOk);
  const KvDbObjectContextDataPtr left = pe->defaultContextData(mtext.get(), u"ACDB_ANNOTATIONSCALES");
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->matchesContext(scale(u"1:50")));
  EXPECT_TRUE(left->isDefaultRepresentation());
  EXPECT_DOUBLE_EQ(mtext->fetchWidth(), 500);
  EXPECT_DOUBLE_EQ(mtext->fetchDefinedHeight(), 200);

  // A line keeps no representations; a text without a list for the view collection.
  EXPECT_EQ(kvdbObjectContextPE(KvDbLine::createInstance().get()).get(), nullptr);
  const KvSmartPtr<KvDbMText> bare = KvDbMText::createInstance();
  EXPECT_EQ(pe->detachContext(bare.get(), scale(u"1:50")), eNotImplementedYet);
}

// A layer made for a scale duplicates the entity's layer: besides its table fields the settings
// other applications keep in its extended data (transparency, description) come along, so the
// per-scale copies look in an older version as the entity did; the new layer's own record and
// mark are still its own.
TEST_F(KvDbAnnotScaleContextDataTest, ScaleLayersDuplicateTheEntitysLayer) {
  database->ensureRegApp(u"AcCmTransparency");
  database->ensureRegApp(u"AcAecLayerStandard");
  const KvSmartPtr<KvDbLayerTableRecord> notes = KvDbLayerTableRecord::createInstance();
  notes->putName(KvString(u"Notes"));
  const KvDbObjectId notesId = KvDbSymbolTable::cast(
      database->layerTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(notes.get());
  KvCmColor red;
  red.setIndexColor(1);
  notes->putColor(red);
  notes->putLineweight(50);
  const KvResBufPtr transparency = KvResBuf::createWithString(1001, u"AcCmTransparency");
  transparency->linkNext(KvResBuf::newWithInt32(1071, int32_t(0x02000080)).get());
  notes->setXData(transparency.get());
  notes->putDescription(KvString(u"Callouts on paper"));
  const uint32_t packed = notes->fetchTransparency();
  ASSERT_NE(packed, 0u);
  notes->downgradeToRead();

  const KvSmartPtr<KvDbMText> text = KvDbMText::createInstance();
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(text.get());
  ASSERT_EQ(text->putLayerId(notesId), eOk);
  kvdbPlaceOnScaleLayer(text.get(), scale(u"1:50")->uniqueIdentifier());
  ASSERT_EQ(text->fetchLayerName(), KvString(u"Notes @ 50"));

  const KvSmartPtr<KvDbLayerTableRecord> made =
      KvDbLayerTableRecord::cast(text->layerObjectId().openOrThrow(KvDb::openForReading).get());
  ASSERT_TRUE(made);
  const KvSmartPtr<KvDbLayerTableRecord> former =
      KvDbLayerTableRecord::cast(notesId.openOrThrow(KvDb::openForReading).get());
  EXPECT_EQ(made->fetchColor().indexValue(), 1);
  EXPECT_EQ(made->fetchLineweight(), 50);
  EXPECT_EQ(made->fetchTransparency(), packed);
  for (const KvChar* application : {u"AcCmTransparency", u"AcAecLayerStandard"}) {
    SCOPED_TRACE(KvString(application).toAnsi());
    const KvResBufPtr want = former->xDataFor(KvString(application));
    const KvResBufPtr got = made->xDataFor(KvString(application));
    ASSERT_TRUE(want);
    ASSERT_TRUE(got);
    KvResBufPtr a = want, b = got;
    for (; a && b; a = a->nextInChain(), b = b->nextInChain()) {
      ASSERT_EQ(a->groupCode(), b->groupCode());
      if (a->groupCode() == 1071)
        EXPECT_EQ(a->intValue(), b->intValue());
      else
        EXPECT_EQ(a->stringValue(), b->stringValue());
    }
    EXPECT_FALSE(a || b);
  }
  // Its own: named for the scale, marked, recorded; the entity's layer is unchanged.
  EXPECT_TRUE(made->xDataFor(KvString(kvdbDecompositionMark)));
  EXPECT_FALSE(former->xDataFor(KvString(kvdbDecompositionMark)));
  KvDbObjectId recordedFormer;
  EXPECT_EQ(kvdbAnnotationScaleReference(made->id(), &recordedFormer),
            scale(u"1:50")->uniqueIdentifier());
  EXPECT_EQ(recordedFormer, notesId);
  EXPECT_NE(made->extensionDictionaryId(), former->extensionDictionaryId());
}

// A copy written by another program may keep its own default representation: the object put
// back together shows that representation, not the copy's own state. Table: the representation
// of the first copy differs from its state or matches it; a later copy's never counts.
TEST_F(KvDbAnnotScaleContextDataTest, RecomposedObjectsShowTheFirstCopysDefaultRepresentation) {
  struct Case {
    const char* name;
    double state, represented, expected;
  };
  const Case cases[] = {
      {"representation wider than the copy", 10.0, 30.0, 30.0},
      {"representation as the copy", 10.0, 10.0, 10.0},
      {"representation narrower than the copy", 40.0, 4.0, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*U"));
    const KvDbObjectId blockId = KvDbSymbolTable::cast(
        database->blockTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(block.get());
    const KvSmartPtr<KvDbMText> first = KvDbMText::createInstance();
    first->putWidth(c.state);
    block->addEntity(first.get());
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(first.get());
    ASSERT_EQ(pe->attachContext(first.get(), scale(u"1:1")), eOk);
    const auto own = KvDbMTextObjectContextData::cast(
        pe->contextDataFor(first.get(), scale(u"1:1")).get());
    ASSERT_TRUE(own && own->isDefaultRepresentation());
    if (!own->isOpenForWrite()) own->upgradeToWrite();
    own->putWidth(c.represented);
    KvDbObjectImpl::of(first.get())->contextDataManager()->saveToExtensionDictionary(first.get());
    const KvSmartPtr<KvDbMText> second = KvDbMText::createInstance();
    second->putWidth(77.0);
    block->addEntity(second.get());
    kvdbPlaceOnScaleLayer(second.get(), scale(u"1:50")->uniqueIdentifier());
    first->downgradeToRead();
    second->downgradeToRead();
    block->downgradeToRead();

    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    const KvDbObjectId referenceId =
        KvDbBlockTableRecord::query(
            database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(reference.get());
    kvdbWriteDecompositionMark(reference.get(), kvdbMTextDecompositionMark);
    reference->downgradeToRead();
    {
      const KvDbObjectPtr object = referenceId.openOrThrow(KvDb::openForWriting);
      kvdbComposeAnnotativeObject(object.get());
    }
    const KvSmartPtr<KvDbMText> text = KvDbMText::query(referenceId.openOrThrow().get());
    ASSERT_TRUE(text);
    EXPECT_DOUBLE_EQ(text->fetchWidth(), c.expected);
    const KvDbObjectContextPEPtr composed = kvdbObjectContextPE(text.get());
    const auto atOne = KvDbMTextObjectContextData::cast(
        composed->contextDataFor(text.get(), scale(u"1:1")).get());
    const auto atFifty = KvDbMTextObjectContextData::cast(
        composed->contextDataFor(text.get(), scale(u"1:50")).get());
    ASSERT_TRUE(atOne && atFifty);
    EXPECT_DOUBLE_EQ(atOne->fetchWidth(), c.represented);
    EXPECT_DOUBLE_EQ(atFifty->fetchWidth(), 77.0);
  }
}

// A decomposed text read back: every copy's scale is found before anything changes, so a block
// with a copy of no scale stays whole; once each copy has its scale, the text takes the
// reference's place with one representation per copy, on the layer the copies came from.
TEST_F(KvDbAnnotScaleContextDataTest, CopiesArePutTogetherOnlyWhenEveryScaleIsKnown) {
  const KvSmartPtr<KvDbLayerTableRecord> dims = KvDbLayerTableRecord::createInstance();
  dims->putName(KvString(u"Dims"));
  const KvDbObjectId dimsId = KvDbSymbolTable::cast(
      database->layerTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(dims.get());
  dims->downgradeToRead();
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*U"));
  const KvDbObjectId blockId = KvDbSymbolTable::cast(
      database->blockTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(block.get());
  std::vector<KvDbObjectId> copies;
  for (double width : {10.0, 500.0}) {
    const KvSmartPtr<KvDbMText> copy = KvDbMText::createInstance();
    copy->putWidth(width);
    copies.push_back(block->addEntity(copy.get()));
    ASSERT_EQ(copy->putLayerId(dimsId), eOk);
  }
  block->downgradeToRead();
  {
    const KvSmartPtr<KvDbMText> first = KvDbMText::cast(copies[0].openOrThrow(KvDb::openForWriting).get());
    kvdbPlaceOnScaleLayer(first.get(), scale(u"1:1")->uniqueIdentifier());
    EXPECT_EQ(first->fetchLayerName(), KvString(u"Dims @ 1"));
  }
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  reference->putBlockRecordId(blockId);
  const KvDbObjectId referenceId =
      KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(reference.get());
  kvdbWriteDecompositionMark(reference.get(), kvdbMTextDecompositionMark);
  reference->downgradeToRead();

  auto compose = [&] {
    const KvDbObjectPtr object = referenceId.openOrThrow(KvDb::openForWriting);
    kvdbComposeAnnotativeObject(object.get());
  };
  // The second copy lies on a plain layer: no scale, nothing changes.
  compose();
  EXPECT_TRUE(KvDbBlockReference::query(referenceId.openOrThrow().get()));
  EXPECT_FALSE(copies[0].objectErased());
  EXPECT_FALSE(copies[1].objectErased());
  EXPECT_FALSE(blockId.objectErased());

  {
    const KvSmartPtr<KvDbMText> second = KvDbMText::cast(copies[1].openOrThrow(KvDb::openForWriting).get());
    kvdbPlaceOnScaleLayer(second.get(), scale(u"1:50")->uniqueIdentifier());
    EXPECT_EQ(second->fetchLayerName(), KvString(u"Dims @ 50"));
  }
  compose();
  const KvSmartPtr<KvDbMText> text = KvDbMText::query(referenceId.openOrThrow().get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->layerObjectId(), dimsId);
  EXPECT_DOUBLE_EQ(text->fetchWidth(), 10);
  const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(text.get());
  EXPECT_TRUE(annotative && annotative->isAnnotative(text.get()));
  const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(text.get());
  const auto atOne = KvDbMTextObjectContextData::cast(pe->contextDataFor(text.get(), scale(u"1:1")).get());
  const auto atFifty =
      KvDbMTextObjectContextData::cast(pe->contextDataFor(text.get(), scale(u"1:50")).get());
  ASSERT_TRUE(atOne && atFifty);
  EXPECT_TRUE(atOne->isDefaultRepresentation());
  EXPECT_FALSE(atFifty->isDefaultRepresentation());
  EXPECT_DOUBLE_EQ(atOne->fetchWidth(), 10);
  EXPECT_DOUBLE_EQ(atFifty->fetchWidth(), 500);
  EXPECT_TRUE(copies[0].objectErased());
  EXPECT_TRUE(copies[1].objectErased());
  EXPECT_TRUE(blockId.objectErased());
}

// Representations made anew from the object's state: the default takes it as it is, the others
// sized from the default's scale, each keeping its identity and flag; a block reference's own
// scale factors are not touched again.
TEST_F(KvDbAnnotScaleContextDataTest, RefreshingMakesEveryRepresentationFromTheObject) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putWidth(10);
  database->addObject(mtext.get(), database->namedObjectsDictionaryId());
  const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(mtext.get());
  ASSERT_EQ(pe->attachContext(mtext.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(pe->attachContext(mtext.get(), scale(u"1:50")), eOk);
  const KvDbObjectContextDataPtr fiftyBefore = pe->contextDataFor(mtext.get(), scale(u"1:50"));
  mtext->putWidth(20);
  auto* refresher = dynamic_cast<KvDbAnnotativeObjectPEImpl*>(
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(mtext.get()).get());
  ASSERT_NE(refresher, nullptr);
  ASSERT_EQ(refresher->refreshContextData(mtext.get()), eOk);
  const auto atOne = KvDbMTextObjectContextData::cast(pe->contextDataFor(mtext.get(), scale(u"1:1")).get());
  const auto atFifty =
      KvDbMTextObjectContextData::cast(pe->contextDataFor(mtext.get(), scale(u"1:50")).get());
  EXPECT_EQ(atFifty.get(), fiftyBefore.get());
  EXPECT_DOUBLE_EQ(atOne->fetchWidth(), 20);
  EXPECT_DOUBLE_EQ(atFifty->fetchWidth(), 1000);
  EXPECT_TRUE(atOne->isDefaultRepresentation());
  EXPECT_FALSE(atFifty->isDefaultRepresentation());

  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  database->addObject(reference.get(), database->namedObjectsDictionaryId());
  reference->putScaleFactors(2, 2, 2);
  const KvDbObjectContextPEPtr referencePE = kvdbObjectContextPE(reference.get());
  ASSERT_EQ(referencePE->attachContext(reference.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(referencePE->attachContext(reference.get(), scale(u"1:50")), eOk);
  ASSERT_EQ(refresher->refreshContextData(reference.get()), eOk);
  ASSERT_EQ(refresher->refreshContextData(reference.get()), eOk);
  EXPECT_EQ(reference->fetchScaleFactors(), (std::array<double, 3>{2, 2, 2}));
  EXPECT_EQ(KvDbBlkRefObjectContextData::cast(
                referencePE->contextDataFor(reference.get(), scale(u"1:50")).get())
                ->fetchScaleFactors(),
            (std::array<double, 3>{100, 100, 100}));
}

// A representation given to a dimension brings the points its kind keeps per scale; the
// ordinate keeps its own.
TEST_F(KvDbAnnotScaleContextDataTest, ARepresentationGivesTheDimensionItsPoints) {
  struct Case {
    const char* name;
    KvSmartPtr<KvDbDimension> dimension;
    KvRxClass* dataClass;
    std::function<std::vector<KvGePoint3d>(KvDbDimension*)> points;
    bool taken;
  };
  const KvSmartPtr<KvDbDimension> aligned(KvDbAlignedDimension::createInstance().get());
  const KvSmartPtr<KvDbDimension> angular(KvDb2LineAngularDimension::createInstance().get());
  const KvSmartPtr<KvDbDimension> diametric(KvDbDiametricDimension::createInstance().get());
  const KvSmartPtr<KvDbDimension> large(KvDbRadialDimensionLarge::createInstance().get());
  const KvSmartPtr<KvDbDimension> arc(KvDbArcDimension::createInstance().get());
  const KvSmartPtr<KvDbDimension> ordinate(KvDbOrdinateDimension::createInstance().get());
  const Case cases[] = {
      {"aligned", aligned, KvDbAlignedDimensionObjectContextData::staticClass(),
       [](KvDbDimension* d) {
         return std::vector<KvGePoint3d>{static_cast<KvDbAlignedDimension*>(d)->fetchDimLinePoint()};
       },
       true},
      {"2-line", angular, KvDbAngularDimensionObjectContextData::staticClass(),
       [](KvDbDimension* d) {
         return std::vector<KvGePoint3d>{static_cast<KvDb2LineAngularDimension*>(d)->fetchArcPoint()};
       },
       true},
      {"diametric", diametric, KvDbDiametricDimensionObjectContextData::staticClass(),
       [](KvDbDimension* d) {
         auto* k = static_cast<KvDbDiametricDimension*>(d);
         return std::vector<KvGePoint3d>{k->fetchChordPoint(), k->fetchFarChordPoint()};
       },
       true},
      {"large radial", large, KvDbRadialDimensionLargeObjectContextData::staticClass(),
       [](KvDbDimension* d) {
         auto* k = static_cast<KvDbRadialDimensionLarge*>(d);
         return std::vector<KvGePoint3d>{k->fetchChordPoint(), k->fetchOverrideCenter(),
                                         k->fetchJogPoint()};
       },
       true},
      {"arc", arc, KvDbAngularDimensionObjectContextData::staticClass(),
       [](KvDbDimension* d) {
         return std::vector<KvGePoint3d>{static_cast<KvDbArcDimension*>(d)->fetchArcPoint()};
       },
       true},
      {"ordinate", ordinate, KvDbOrdinateDimensionObjectContextData::staticClass(),
       [](KvDbDimension* d) {
         auto* k = static_cast<KvDbOrdinateDimension*>(d);
         return std::vector<KvGePoint3d>{k->fetchOrigin(), k->fetchLeaderEndPoint()};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbDimensionObjectContextData> data =
        KvDbDimensionObjectContextData::cast(c.dataClass->newInstance().get());
    ASSERT_TRUE(data);
    std::vector<KvGePoint3d> given;
    for (int32_t i = 0; i < data->pointCount(); ++i) {
      given.push_back(KvGePoint3d(10 + i, 20 + i, 0));
      data->dimensionDataImpl()->points[i] = given.back();
    }
    const std::vector<KvGePoint3d> before = c.points(c.dimension.get());
    KvDbEntityImpl::of(c.dimension.get())->applyContextData(c.dimension.get(), data.get());
    const std::vector<KvGePoint3d> after = c.points(c.dimension.get());
    ASSERT_EQ(after.size(), c.taken ? given.size() : before.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_TRUE(after[i].isEqualTo(c.taken ? given[i] : before[i])) << i;
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, MultilineAttributeEmbedsItsMTextData) {
  const KvSmartPtr<Data> holder = make(KvDbMTextAttributeObjectContextData::staticClass());
  auto* attribute = static_cast<KvDbMTextAttributeObjectContextData*>(holder.get());
  const KvDbMTextObjectContextDataPtr embedded = KvDbMTextObjectContextData::createInstance();
  embedded->setContext(scale(u"1:50"));
  embedded->mtextDataImpl()->layout.location = KvGePoint3d(6, 7, 0);
  embedded->mtextDataImpl()->layout.referenceWidth = 25;
  changing(holder.get(), [&] { attribute->putMTextData(embedded.get()); });
  for (KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<Data> fromDwg = readDwgAs(KvDbMTextAttributeObjectContextData::staticClass(),
                                               writeDwg(holder->id(), version), version);
    const KvDbMTextObjectContextDataPtr dwgInner =
        static_cast<KvDbMTextAttributeObjectContextData*>(fromDwg.get())->fetchMTextData();
    ASSERT_NE(dwgInner.get(), nullptr);
    EXPECT_EQ(dwgInner->mtextDataImpl()->layout.referenceWidth, 25);
    const std::string text = writeDxf(holder->id(), version);
    EXPECT_EQ(groupValue(dxfGroups(text, 100, "AcDbAnnotScaleObjectContextData"), 290), "1");
    const KvSmartPtr<Data> fromDxf = loadDxfAs(text, version);
    ASSERT_NE(fromDxf.get(), nullptr);
    const KvDbMTextObjectContextDataPtr dxfInner =
        static_cast<KvDbMTextAttributeObjectContextData*>(fromDxf.get())->fetchMTextData();
    ASSERT_NE(dxfInner.get(), nullptr);
    expectPoint(dxfInner->mtextDataImpl()->layout.location, KvGePoint3d(6, 7, 0));
    EXPECT_EQ(dxfInner->mtextDataImpl()->scaleId, holder->scaleId());
  }
  // An embedded record whose context does not resolve stays out of DWG, not out of DXF.
  const KvDbMTextObjectContextDataPtr loose = KvDbMTextObjectContextData::createInstance();
  changing(holder.get(), [&] { attribute->putMTextData(loose.get()); });
  const KvSmartPtr<Data> fromDwg =
      readDwgAs(KvDbMTextAttributeObjectContextData::staticClass(),
                writeDwg(holder->id(), KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  EXPECT_EQ(static_cast<KvDbMTextAttributeObjectContextData*>(fromDwg.get())->fetchMTextData(),
            nullptr);
  EXPECT_NE(writeDxf(holder->id(), KvDb::kDwgAC1032).find("Embedded Object"), std::string::npos);
}

TEST_F(KvDbAnnotScaleContextDataTest, RepresentationsTakeTheEntitysPlacement) {
  // Block reference off the z axis: the insertion point in its own coordinate system.
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  reference->putNormal(KvGeVector3d(1, 0, 0));
  reference->putPosition(KvGePoint3d(1, 2, 3));
  reference->putRotation(0.5);
  reference->putScaleFactors(2, 3, 4);
  const KvSmartPtr<Data> blkRef = make(KvDbBlkRefObjectContextData::staticClass());
  blkRef->assignFrom(reference.get());
  const auto& b = implOf<KvDbBlkRefObjectContextDataImpl>(*blkRef);
  expectPoint(b.position,
              KvGeMatrix3d::wcsToOcsMatrix(KvGeVector3d(1, 0, 0)) * KvGePoint3d(1, 2, 3));
  EXPECT_FALSE(std::abs(b.position.x - 1) < 1e-9 && std::abs(b.position.z - 3) < 1e-9);
  EXPECT_DOUBLE_EQ(b.rotation, 0.5);
  EXPECT_EQ(b.scaleFactors, (std::array<double, 3>{2, 3, 4}));
  // A line gives nothing.
  const KvSmartPtr<Data> untouched = make(KvDbBlkRefObjectContextData::staticClass());
  untouched->assignFrom(KvDbLine::createInstance().get());
  expectPoint(implOf<KvDbBlkRefObjectContextDataImpl>(*untouched).position, KvGePoint3d());

  // Text: the x and y of its points.
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putPosition(KvGePoint3d(3, 4, 9));
  text->putAlignmentPoint(KvGePoint3d(5, 6, 9));
  text->putRotation(0.25);
  text->putHorizontalMode(2);
  const KvSmartPtr<Data> textData = make(KvDbTextObjectContextData::staticClass());
  textData->assignFrom(text.get());
  const auto& t = implOf<KvDbTextObjectContextDataImpl>(*textData);
  expectPoint2d(t.position, KvGePoint2d(3, 4));
  expectPoint2d(t.alignmentPoint, KvGePoint2d(5, 6));
  EXPECT_DOUBLE_EQ(t.rotation, 0.25);
  EXPECT_EQ(t.horizontalMode, 2);

  // Dimensions: a rotated dimension fills an aligned representation, a radial one does not.
  const KvSmartPtr<KvDbRotatedDimension> rotated = KvDbRotatedDimension::createInstance();
  rotated->putDimLinePoint(KvGePoint3d(8, 9, 0));
  rotated->putTextPosition(KvGePoint3d(1, 1, 0));
  const KvSmartPtr<Data> aligned = make(KvDbAlignedDimensionObjectContextData::staticClass());
  aligned->assignFrom(rotated.get());
  expectPoint(implOf<KvDbDimensionObjectContextDataImpl>(*aligned).points[0], KvGePoint3d(8, 9, 0));
  expectPoint2d(implOf<KvDbDimensionObjectContextDataImpl>(*aligned).textPosition,
                KvGePoint2d(1, 1));
  const KvSmartPtr<KvDbRadialDimension> radial = KvDbRadialDimension::createInstance();
  radial->putChordPoint(KvGePoint3d(4, 4, 0));
  const KvSmartPtr<Data> notAligned = make(KvDbAlignedDimensionObjectContextData::staticClass());
  notAligned->assignFrom(radial.get());
  expectPoint(implOf<KvDbDimensionObjectContextDataImpl>(*notAligned).points[0], KvGePoint3d());
}

TEST_F(KvDbAnnotScaleContextDataTest, TransformsMoveTheirPoints) {
  const KvSmartPtr<Data> frame = make(KvDbFcfObjectContextData::staticClass());
  auto* fcf = static_cast<KvDbFcfObjectContextData*>(frame.get());
  frame->upgradeToWrite();
  fcf->putDirection(KvGeVector3d(1, 0, 0));
  fcf->putLocation(KvGePoint3d(2, 3, 0));
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  fcf->transformBy(mirror);
  expectVector(fcf->fetchDirection(), KvGeVector3d(-1, 0, 0));
  expectPoint(fcf->fetchLocation(), KvGePoint3d(-2, 3, 0));
  fcf->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0));
  EXPECT_DOUBLE_EQ(fcf->fetchDirection().length(), 2.0);

  const KvSmartPtr<Data> d = make(KvDbDiametricDimensionObjectContextData::staticClass());
  auto* dim = static_cast<KvDbDimensionObjectContextData*>(d.get());
  d->upgradeToWrite();
  dim->putPoint(0, KvGePoint3d(1, 1, 1));
  dim->putPoint(1, KvGePoint3d(2, 2, 2));
  dim->putTextPosition(KvGePoint2d(3, 4));
  dim->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)));
  expectPoint2d(dim->fetchTextPosition(), KvGePoint2d(8, 4));
  expectPoint(dim->fetchPoint(0), KvGePoint3d(6, 1, 1));
  expectPoint(dim->fetchPoint(1), KvGePoint3d(7, 2, 2));
  EXPECT_EQ(eInvalidIndex, errorRaisedBy([&] { dim->fetchPoint(2); }));
}

TEST_F(KvDbAnnotScaleContextDataTest, ClassesCarryTheirRegistrationValues) {
  for (const ClassCase& c : classCases()) {
    SCOPED_TRACE(c.name);
    KvRxClass* cls = c.cls();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->classVersion(), KvDb::kDwgAC1021);
    EXPECT_EQ(cls->proxyBits(), 1153);
    EXPECT_EQ(cls->customBits(), 384u);
    EXPECT_EQ(cls->applicationName(), KvString(u"ObjectDBX Classes"));
    EXPECT_TRUE(cls->derivesFrom(KvDbAnnotScaleObjectContextData::staticClass()));
  }
  EXPECT_EQ(KvDbMTextAttributeObjectContextData::staticClass()->dxfClassName(),
            KvString(u"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS"));
  EXPECT_EQ(eExtendedError, errorRaisedBy([] { KvDbLeaderObjectContextData::registerClass(); }));
}

TEST_F(KvDbAnnotScaleContextDataTest, AttachedScalesSizeTheirRepresentations) {
  // Multiline text: 1:100 made from a 1:50 default doubles the sizes, not the location.
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  KvDbMTextImpl* text = KvDbMTextImpl::of(mtext.get());
  text->createContextDataManager();
  text->data_.referenceWidth = 10;
  text->data_.definedHeight = 4;
  text->data_.actualWidth = 9;
  text->data_.actualHeight = 3;
  text->data_.location = KvGePoint3d(1, 2, 0);
  const KvDbObjectContextPEPtr mtextPE = kvdbObjectContextPE(mtext.get());
  ASSERT_NE(mtextPE.get(), nullptr);
  ASSERT_EQ(mtextPE->attachContext(mtext.get(), scale(u"1:50")), eOk);
  ASSERT_EQ(mtextPE->attachContext(mtext.get(), scale(u"1:100")), eOk);
  const auto first =
      KvDbMTextObjectContextData::cast(mtextPE->contextDataFor(mtext.get(), scale(u"1:50")).get());
  const auto second =
      KvDbMTextObjectContextData::cast(mtextPE->contextDataFor(mtext.get(), scale(u"1:100")).get());
  EXPECT_TRUE(first->isDefaultRepresentation());
  EXPECT_FALSE(second->isDefaultRepresentation());
  EXPECT_DOUBLE_EQ(first->fetchWidth(), 10);
  EXPECT_DOUBLE_EQ(second->fetchWidth(), 20);
  EXPECT_DOUBLE_EQ(second->fetchDefinedHeight(), 8);
  EXPECT_DOUBLE_EQ(second->fetchActualWidth(), 18);
  EXPECT_DOUBLE_EQ(second->fetchActualHeight(), 6);
  expectPoint(second->fetchLocation(), KvGePoint3d(1, 2, 0));
  // Attaching again changes nothing.
  EXPECT_EQ(mtextPE->attachContext(mtext.get(), scale(u"1:100")), eOk);
  EXPECT_EQ(KvDbEntityImpl::of(mtext.get())
                ->contextDataManager()
                ->subManager(u"ACDB_ANNOTATIONSCALES")
                ->entries()
                .size(),
            2u);

  // Block reference: the first scale, 1:50, multiplies its scales and the reference's by 50.
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  KvDbEntityImpl::of(reference.get())->createContextDataManager();
  reference->putScaleFactors(1, 2, 1);
  const KvDbObjectContextPEPtr referencePE = kvdbObjectContextPE(reference.get());
  ASSERT_EQ(referencePE->attachContext(reference.get(), scale(u"1:50")), eOk);
  EXPECT_EQ(reference->fetchScaleFactors(), (std::array<double, 3>{50, 100, 50}));
  const auto blkRef = KvDbBlkRefObjectContextData::cast(
      referencePE->contextDataFor(reference.get(), scale(u"1:50")).get());
  EXPECT_EQ(blkRef->fetchScaleFactors(), (std::array<double, 3>{50, 100, 50}));
  ASSERT_EQ(referencePE->attachContext(reference.get(), scale(u"1:100")), eOk);
  const auto halved = KvDbBlkRefObjectContextData::cast(
      referencePE->contextDataFor(reference.get(), scale(u"1:100")).get());
  EXPECT_EQ(halved->fetchScaleFactors(), (std::array<double, 3>{100, 200, 100}));

  // Dimension: the second scale starts without a block.
  const KvSmartPtr<KvDbRotatedDimension> dimension = KvDbRotatedDimension::createInstance();
  const KvDbObjectContextPEPtr dimensionPE = kvdbObjectContextPE(dimension.get());
  ASSERT_NE(dimensionPE.get(), nullptr);
  dimension->putDimBlockId(database->modelSpaceBlockId(), false);
  ASSERT_EQ(dimensionPE->attachContext(dimension.get(), scale(u"1:50")), eOk);
  ASSERT_EQ(dimensionPE->attachContext(dimension.get(), scale(u"1:100")), eOk);
  const auto kept = KvDbDimensionObjectContextData::cast(
      dimensionPE->contextDataFor(dimension.get(), scale(u"1:50")).get());
  const auto fresh = KvDbDimensionObjectContextData::cast(
      dimensionPE->contextDataFor(dimension.get(), scale(u"1:100")).get());
  EXPECT_EQ(kept->dynamicClass(), KvDbAlignedDimensionObjectContextData::staticClass());
  EXPECT_EQ(kept->fetchBlockId(), database->modelSpaceBlockId());
  EXPECT_TRUE(fresh->fetchBlockId().isNull());

  // A line has no extension of its own.
  EXPECT_EQ(kvdbObjectContextPE(KvDbLine::createInstance().get()).get(), nullptr);
}

// Representations that carry no default mark (a writer that marked none) still size a new scale
// against the first of them: the object stands at that one's size, and a block reference taken
// for a first scale once more would be scaled for it twice.
TEST_F(KvDbAnnotScaleContextDataTest, ANewScaleIsSizedAgainstTheFirstWhenNoneIsMarkedDefault) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  KvDbMTextImpl* text = KvDbMTextImpl::of(mtext.get());
  text->createContextDataManager();
  text->data_.referenceWidth = 10;
  const KvDbObjectContextPEPtr mtextPE = kvdbObjectContextPE(mtext.get());
  ASSERT_EQ(mtextPE->attachContext(mtext.get(), scale(u"1:50")), eOk);
  mtextPE->contextDataFor(mtext.get(), scale(u"1:50"))->setDefaultRepresentation(false);
  ASSERT_EQ(mtextPE->attachContext(mtext.get(), scale(u"1:100")), eOk);
  EXPECT_DOUBLE_EQ(KvDbMTextObjectContextData::cast(
                       mtextPE->contextDataFor(mtext.get(), scale(u"1:100")).get())
                       ->fetchWidth(),
                   20);

  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  KvDbEntityImpl::of(reference.get())->createContextDataManager();
  const KvDbObjectContextPEPtr referencePE = kvdbObjectContextPE(reference.get());
  ASSERT_EQ(referencePE->attachContext(reference.get(), scale(u"1:50")), eOk);
  referencePE->contextDataFor(reference.get(), scale(u"1:50"))->setDefaultRepresentation(false);
  ASSERT_EQ(referencePE->attachContext(reference.get(), scale(u"1:100")), eOk);
  EXPECT_EQ(KvDbBlkRefObjectContextData::cast(
                referencePE->contextDataFor(reference.get(), scale(u"1:100")).get())
                ->fetchScaleFactors(),
            (std::array<double, 3>{100, 100, 100}));
  EXPECT_EQ(reference->fetchScaleFactors(), (std::array<double, 3>{50, 50, 50}));
}

// A dimension built outside the drawing keeps its block as an object without an id; its first
// representation holds that object, a later one starts without any block, and a block id given
// to a representation replaces the object it held.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionRepresentationsHoldTheBlockObjectOfTheirDimension) {
  const KvSmartPtr<KvDbRotatedDimension> dimension = KvDbRotatedDimension::createInstance();
  const KvSmartPtr<KvDbBlockTableRecord> own = KvDbBlockTableRecord::createInstance();
  own->putName(KvString(u"*D"));
  dimension->putInMemoryBlock(own.get());
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(dimension.get());
  ASSERT_NE(extension.get(), nullptr);
  ASSERT_EQ(extension->attachContext(dimension.get(), scale(u"1:50")), eOk);
  ASSERT_EQ(extension->attachContext(dimension.get(), scale(u"1:100")), eOk);
  const auto first = KvDbDimensionObjectContextData::cast(
      extension->contextDataFor(dimension.get(), scale(u"1:50")).get());
  const auto later = KvDbDimensionObjectContextData::cast(
      extension->contextDataFor(dimension.get(), scale(u"1:100")).get());
  EXPECT_EQ(first->fetchBlock().get(), own.get());
  EXPECT_EQ(later->fetchBlock().get(), nullptr);
  EXPECT_TRUE(later->fetchBlockId().isNull());

  first->putBlockId(KvDbObjectId());
  EXPECT_EQ(first->fetchBlock().get(), own.get());
  first->putBlockId(database->modelSpaceBlockId());
  EXPECT_EQ(first->fetchBlock().get(), nullptr);
  later->putBlock(own.get());
  EXPECT_EQ(later->fetchBlock().get(), own.get());
  // The block object is never filed: a copy of the record goes without it.
  const auto copy = KvDbAlignedDimensionObjectContextData::cast(
      KvDbAlignedDimensionObjectContextData::staticClass()->newInstance().get());
  copy->assignFrom(later.get());
  EXPECT_EQ(copy->fetchBlock().get(), nullptr);
  EXPECT_TRUE(copy->fetchBlockId().isNull());
}

// An annotative dimension drawn or exploded whole shows the block of the current scale's
// representation; the default representation, and one without a block of its own yet, show the
// dimension's own.
TEST_F(KvDbAnnotScaleContextDataTest, AnAnnotativeDimensionDrawsTheBlockOfTheCurrentScale) {
  // The dimension's own block holds two lines, the block made for 1:100 one.
  auto blockOfLines = [&](const KvChar* name, int lines) {
    const auto block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(name));
    const KvDbObjectId id =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(block.get());
    for (int i = 0; i < lines; ++i) {
      const auto line = KvDbLine::createInstance();
      line->putEndPoint(KvGePoint3d(1.0 + i, 1.0, 0.0));
      KvDbBlockTableRecord::query(id.openOrThrow(KvDb::openForWriting).get())
          ->addEntity(line.get());
    }
    return id;
  };
  const KvDbObjectId own = blockOfLines(u"OwnLook", 2);
  const KvDbObjectId scaled = blockOfLines(u"ScaledLook", 1);
  const KvSmartPtr<KvDbRotatedDimension> made = KvDbRotatedDimension::createInstance();
  made->putDimBlockId(own, true);
  const KvDbObjectId id = database->addObject(made.get(), database->modelSpaceBlockId());
  {
    const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbEntityImpl::of(d.get())->createContextDataManager();
    kvdbWriteAnnotativeXData(d.get(), true);
    const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(d.get());
    ASSERT_EQ(contexts->attachContext(d.get(), scale(u"1:50")), eOk);
    ASSERT_EQ(contexts->attachContext(d.get(), scale(u"1:100")), eOk);
    KvDbDimensionObjectContextData::cast(contexts->contextDataFor(d.get(), scale(u"1:100")).get())
        ->putBlockId(scaled);
  }
  auto drawnLines = [&] {
    kvgrdata_log::LogDraw draw(7);
    EXPECT_TRUE(KvDbDimension::cast(id.openOrThrow().get())->drawWorld(&draw));
    return kvgrdata_log::geometryOf(draw.log).size();
  };
  // Exploded, it gives what it shows.
  auto explodedPieces = [&] {
    KvArray<KvDbObjectPtr> pieces;
    EXPECT_EQ(KvDbDimension::cast(id.openOrThrow().get())->explodeEntity(pieces), eOk);
    return pieces.length();
  };
  database->assignCANNOSCALE(scale(u"1:100"));
  EXPECT_EQ(drawnLines(), 1u);
  EXPECT_EQ(explodedPieces(), 1);
  database->assignCANNOSCALE(scale(u"1:50"));
  EXPECT_EQ(drawnLines(), 2u);
  EXPECT_EQ(explodedPieces(), 2);
  // Without a block of its own the representation shows the dimension's.
  database->assignCANNOSCALE(scale(u"1:100"));
  {
    const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbDimensionObjectContextData::cast(
        kvdbObjectContextPE(d.get())->contextDataFor(d.get(), scale(u"1:100")).get())
        ->putBlockId(KvDbObjectId());
  }
  EXPECT_EQ(drawnLines(), 2u);
}

// The items of the object's "AcadAnnotative" data as "code:value" joined by "|".
std::string annotativeChain(const KvDbObject* object) {
  std::string out;
  for (KvResBufPtr i = object->xDataFor(KvString(u"AcadAnnotative")); i; i = i->nextInChain()) {
    if (!out.empty()) out += "|";
    out += std::to_string(i->groupCode()) + ":";
    out += i->groupCode() == 1070 ? std::to_string(i->int16Value())
                                  : std::string(i->stringValue().toAnsi());
  }
  return out;
}

TEST_F(KvDbAnnotScaleContextDataTest, AnnotativeDataIsRepairedInPlace) {
  const std::string full = "1001:AcadAnnotative|1000:AnnotativeData|1002:{|1070:1|1070:1|1002:}";
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> start;  // after the 1001; "" none at all
    bool hasData;
    bool flag;
    std::string expected;
  } kCases[] = {
      {"none", {}, false, true, full},
      {"application alone", {}, true, true, full},
      {"set twice",
       {{1000, "AnnotativeData"}, {1002, "{"}, {1070, "1"}, {1070, "1"}, {1002, "}"}},
       true,
       true,
       full},
      {"turned off",
       {{1000, "AnnotativeData"}, {1002, "{"}, {1070, "1"}, {1070, "1"}, {1002, "}"}},
       true,
       false,
       "1001:AcadAnnotative|1000:AnnotativeData|1002:{|1070:1|1070:0|1002:}"},
      {"item 3 not 1",
       {{1000, "AnnotativeData"}, {1002, "{"}, {1070, "2"}, {1002, "}"}},
       true,
       false,
       "1001:AcadAnnotative|1000:AnnotativeData|1002:{|1070:1|1070:0|1002:}"},
      {"trailing flag kept",
       {{1000, "AnnotativeData"}, {1002, "{"}, {1070, "1"}, {1070, "0"}, {1070, "1"}, {1002, "}"}},
       true,
       true,
       "1001:AcadAnnotative|1000:AnnotativeData|1002:{|1070:1|1070:1|1070:1|1002:}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    database->addObject(line.get(), database->modelSpaceBlockId());
    if (c.hasData) {
      database->ensureRegApp(u"AcadAnnotative");
      const KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcadAnnotative");
      KvResBufPtr at = chain;
      for (const auto& [code, value] : c.start)
        at = at->linkNext(code == 1070
                              ? KvResBuf::createWithInt16(1070, int16_t(std::stoi(value))).get()
                              : KvResBuf::createWithString(code, KvString(value.c_str())).get());
      line->setXData(chain.get());
    }
    kvdbWriteAnnotativeXData(line.get(), c.flag);
    if (std::string(c.name) == "set twice") kvdbWriteAnnotativeXData(line.get(), c.flag);
    EXPECT_EQ(annotativeChain(line.get()), c.expected);
  }
  // The trailing flag is item 5, through the extension as through the chain.
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  database->addObject(text.get(), database->modelSpaceBlockId());
  const KvSmartPtr<KvDbAnnotativeObjectPE> attached =
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(text.get());
  auto* extension = dynamic_cast<KvDbAnnotativeObjectPEImpl*>(attached.get());
  ASSERT_NE(extension, nullptr);
  kvdbWriteAnnotativeXData(text.get(), true);
  EXPECT_FALSE(extension->trailingAnnotativeFlag(text.get()));
  ASSERT_EQ(extension->setTrailingAnnotativeFlag(text.get(), true), eOk);
  EXPECT_TRUE(extension->trailingAnnotativeFlag(text.get()));
  EXPECT_EQ(annotativeChain(text.get()),
            "1001:AcadAnnotative|1000:AnnotativeData|1002:{|1070:1|1070:1|1070:1|1002:}");
  ASSERT_EQ(extension->setTrailingAnnotativeFlag(text.get(), false), eOk);
  EXPECT_FALSE(extension->trailingAnnotativeFlag(text.get()));
  EXPECT_EQ(annotativeChain(text.get()),
            "1001:AcadAnnotative|1000:AnnotativeData|1002:{|1070:1|1070:1|1070:0|1002:}");
  // A text keeps its state in its own data: there is nothing to evaluate it from.
  bool evaluated = true;
  EXPECT_EQ(extension->evaluateAnnotative(text.get(), evaluated), eNotImplementedYet);
  EXPECT_FALSE(evaluated);
}

TEST_F(KvDbAnnotScaleContextDataTest, MakingTextAnnotativeGivesItTheCurrentScale) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  KvDbEntityImpl::of(text.get())->createContextDataManager();
  database->addObject(text.get(), database->modelSpaceBlockId());
  const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(text.get());
  ASSERT_NE(annotative.get(), nullptr);
  ASSERT_EQ(annotative->setAnnotative(text.get(), true), eOk);
  EXPECT_TRUE(annotative->isAnnotative(text.get()));
  const KvDbObjectContextPtr current = database->currentAnnotationScale();
  ASSERT_NE(current.get(), nullptr);
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(text.get());
  EXPECT_TRUE(contexts->hasContextData(text.get(), current.get()));
  // Twice: still one representation.
  ASSERT_EQ(annotative->setAnnotative(text.get(), true), eOk);
  const KvDbContextDataSubManager* sub =
      KvDbEntityImpl::of(text.get())->contextDataManager()->subManager(u"ACDB_ANNOTATIONSCALES");
  EXPECT_EQ(sub->entries().size(), 1u);
  ASSERT_EQ(annotative->setAnnotative(text.get(), false), eOk);
  EXPECT_FALSE(annotative->isAnnotative(text.get()));
  EXPECT_TRUE(sub->entries().empty());
  // Block references follow their block.
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  EXPECT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(text.get())
                ->setAnnotative(reference.get(), true),
            eNotApplicable);
}

// Each object made annotative counts once, however often its flag is written, until it is made
// non-annotative again: while any counts, ANNOTATIVEDWG is held.
TEST_F(KvDbAnnotScaleContextDataTest, AnnotativeObjectsHoldAnnotativeDwgWhileTheyCount) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  database->addObject(text.get(), database->modelSpaceBlockId());
  const KvSmartPtr<KvDbRotatedDimension> dimension = KvDbRotatedDimension::createInstance();
  database->addObject(dimension.get(), database->modelSpaceBlockId());
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Counted"));
  KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(block.get());
  const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
  style->putName(KvString(u"Counted"));
  KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(style.get());
  for (KvDbEntity* e : std::initializer_list<KvDbEntity*>{text.get(), dimension.get()})
    if (!KvDbEntityImpl::of(e)->contextDataManager()) KvDbEntityImpl::of(e)->createContextDataManager();
  const struct {
    const char* what;
    KvDbObject* object;
    bool annotative;
    int32_t count;
  } kSteps[] = {
      {"text on", text.get(), true, 1},
      {"text on again", text.get(), true, 1},
      {"dimension on", dimension.get(), true, 2},
      {"block on", block.get(), true, 3},
      {"style on: a style is no annotative object", style.get(), true, 3},
      {"text off", text.get(), false, 2},
      {"text off again", text.get(), false, 2},
      {"dimension off", dimension.get(), false, 1},
      {"block off", block.get(), false, 0},
  };
  database->assignANNOTATIVEDWG(1);
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(step.object);
    ASSERT_TRUE(annotative);
    ASSERT_EQ(annotative->setAnnotative(step.object, step.annotative), eOk);
    EXPECT_EQ(annotative->isAnnotative(step.object), step.annotative);
    EXPECT_EQ(database->annotativeDwgLockCount(), step.count);
    if (step.count > 0)
      EXPECT_THROW(KvSysVarValueCheck::requireAnnotativeDwgValue(u"ANNOTATIVEDWG", *database, 0),
                   KvError);
    else
      EXPECT_NO_THROW(KvSysVarValueCheck::requireAnnotativeDwgValue(u"ANNOTATIVEDWG", *database, 0));
  }
  // Released, the variable has the value it had before the first object counted.
  EXPECT_EQ(database->fetchANNOTATIVEDWG(), 1);
}

// A block reference follows its block: annotative with representations of a block that is
// annotative (or when its own data says so), never without representations.
TEST_F(KvDbAnnotScaleContextDataTest, AReferenceIsAnnotativeThroughItsBlock) {
  // A dynamic block's anonymous representation answers for its definition.
  KvDbObjectId definitionId;
  {
    const KvSmartPtr<KvDbBlockTableRecord> definition = KvDbBlockTableRecord::createInstance();
    definition->putName(KvString(u"Dynamic"));
    definitionId =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(definition.get());
    kvdbWriteAnnotativeXData(definition.get(), true);
  }
  const struct {
    const char* what;
    bool blockAnnotative;
    bool representations;
    bool ownFlag;
    bool representsDefinition;  // an anonymous block standing for the annotative definition
    bool expected;
  } kCases[] = {
      {"annotative block", true, true, false, false, true},
      {"plain block", false, true, false, false, false},
      {"own flag", false, true, true, false, true},
      {"no representations", true, false, false, false, false},
      {"no representations, own flag", false, false, true, false, false},
      {"representation of an annotative definition", false, true, false, true, true},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(c.representsDefinition ? KvString(u"*U")
                                          : KvString(("B" + std::to_string(n++)).c_str()));
    const KvDbObjectId blockId =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(block.get());
    if (c.blockAnnotative) kvdbWriteAnnotativeXData(block.get(), true);
    if (c.representsDefinition) {
      database->ensureRegApp(u"AcDbBlockRepBTag");
      const KvResBufPtr tag = KvResBuf::createWithString(1001, u"AcDbBlockRepBTag");
      const KvResBufPtr handle = KvResBuf::create(1005);
      handle->storeHandle(definitionId.handleValue());
      tag->linkNext(KvResBuf::createWithInt16(1070, 1).get())->linkNext(handle.get());
      block->setXData(tag.get());
    }
    const auto blockAnnotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(block.get());
    ASSERT_TRUE(blockAnnotative);
    EXPECT_EQ(blockAnnotative->isAnnotative(block.get()), c.blockAnnotative || c.representsDefinition);
    block->downgradeToRead();
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    database->addObject(reference.get(), database->modelSpaceBlockId());
    if (c.representations)
      ASSERT_EQ(kvdbObjectContextPE(reference.get())->attachContext(reference.get(), scale(u"1:1")), eOk);
    if (c.ownFlag) kvdbWriteAnnotativeXData(reference.get(), true);
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(reference.get());
    ASSERT_TRUE(annotative);
    EXPECT_EQ(annotative->isAnnotative(reference.get()), c.expected);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, HatchLoopsFromDxf) {
  // The first 90 only announces; the later ones open the loops.
  const KvSmartPtr<Data> d = make(KvDbHatchScaleContextData::staticClass(), nullptr);
  ASSERT_EQ(readGroups(d.get(), commonGroups() + "100\nAcDbHatchObjectContextData\n78\n0\n40\n50\n"
                                                 "90\n3\n90\n1\n290\n1\n90\n2\n290\n0\n0\nEOF\n"),
            eOk);
  const auto& hatch = implOf<KvDbHatchScaleContextDataImpl>(*d);
  ASSERT_EQ(hatch.loops.size(), 2u);
  EXPECT_EQ(hatch.loops[1].typeFlags, 2);
  EXPECT_TRUE(hatch.loops[1].vertices.isEmpty());
  EXPECT_DOUBLE_EQ(hatch.inverseScale, 50);

  // An edge of no known kind is left out of DXF and the count follows; the record reads back.
  const KvSmartPtr<Data> source = make(KvDbHatchScaleContextData::staticClass());
  KvDbHatchLoop loop = edgeLoop();
  KvDbHatchEdge odd = KvDbHatchEdge::line(KvGePoint2d(1, 1), KvGePoint2d(2, 2));
  odd.kind = KvDbHatchEdge::Kind(9);
  loop.edges.insert(loop.edges.begin() + 1, odd);
  implOf<KvDbHatchScaleContextDataImpl>(*source).loops = {loop,
                                                          polylineLoop(KvDbHatchLoop::kPolyline)};
  const std::string text = writeDxf(source->id(), KvDb::kDwgAC1032);
  EXPECT_EQ(text.find("\n 72\n255"), std::string::npos);
  EXPECT_EQ(groupValue(dxfGroups(text, 100, "AcDbHatchObjectContextData"), 93), "2");
  const KvSmartPtr<Data> back = loadDxfAs(text, KvDb::kDwgAC1032);
  ASSERT_NE(back.get(), nullptr);
  const auto& read = implOf<KvDbHatchScaleContextDataImpl>(*back);
  ASSERT_EQ(read.loops.size(), 2u);
  EXPECT_EQ(read.loops[0].edges.size(), 2u);
  // A polyline loop without the annotative bit travels without its geometry.
  EXPECT_TRUE(read.loops[1].vertices.isEmpty());
  // An unknown edge kind in a file is refused.
  const KvSmartPtr<Data> bad = make(KvDbHatchScaleContextData::staticClass(), nullptr);
  EXPECT_EQ(eInvalidGroupCode, errorRaisedBy([&] {
              readGroups(bad.get(), commonGroups() +
                                        "100\nAcDbHatchObjectContextData\n90\n1\n90\n1\n"
                                        "290\n0\n93\n1\n72\n255\n0\nEOF\n");
            }));
}

// The DWG record of the per-scale hatch data, laid out by hand in the file's order: after its
// type flags each loop says whether it is empty, and a polyline loop carries its chain only when
// it is annotative. Read, it gives those values and nothing more; written again, the same bytes.
TEST_F(KvDbAnnotScaleContextDataTest, HatchDataLoopsInDwgSayWhetherTheyAreEmpty) {
  using Loop = KvDbHatchLoop;
  const KvDb::DwgVersion version = KvDb::kDwgAC1032;
  const KvSmartPtr<Data> layout = make(KvDbHatchViewContextData::staticClass());
  const KvDbObjectId view = database->namedObjectsDictionaryId();
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(version, 0);
  // The record of the object: its common fields, then those of the per-scale hatch data.
  auto layoutOf = [&](const Data& object) {
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  out.setCurrentObject(object.id());
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  object.KvDbObject::writeDwgFields(out);
  out.writeInt16(4);
  out.writeBool(true);
  out.writeHardPointerRef(object.scaleId());
  out.writeInt16(1);
  for (double v : {0.5, 1.0, 2.0, 0.0, 3.175})
    out.writeDouble(v);
  out.writeInt16(2);
  out.writeDouble(5.0);
  out.writeDouble(-2.5);
  out.writeDouble(50.0);
  out.writeVector3d(KvGeVector3d(0, 1, 0));
  out.writeInt32(4);
  // A polyline loop of the hatch's own: no chain here.
  out.writeInt32(Loop::kExternal | Loop::kPolyline);
  out.writeBool(false);
  // An annotative polyline loop with its chain: no bulges, closed, three vertices.
  out.writeInt32(Loop::kPolyline | Loop::kAnnotative);
  out.writeBool(false);
  out.writeBool(false);
  out.writeBool(true);
  out.writeInt32(3);
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 3)})
    out.writePoint2d(p);
  // An empty edge loop: nothing after its flag.
  out.writeInt32(Loop::kExternal);
  out.writeBool(true);
  // An edge loop of two lines.
  out.writeInt32(Loop::kExternal);
  out.writeBool(false);
  out.writeInt32(2);
  for (const auto& [from, to] : {std::pair(KvGePoint2d(0, 0), KvGePoint2d(10, 0)),
                                 std::pair(KvGePoint2d(10, 0), KvGePoint2d(0, 0))}) {
    out.writeUInt8(KvDbHatchEdge::kLine);
    out.writePoint2d(from);
    out.writePoint2d(to);
  }
  out.writeSoftPointerRef(view);
  out.writeVector3d(KvGeVector3d(0, 0, 1));
  out.writeDouble(0.25);
  out.writeBool(true);
  // No extended data.
  out.writeInt16(0);
  out.finishWrite();
  return bytes;
  };

  const KvSmartPtr<Data> read =
      readDwgAs(KvDbHatchViewContextData::staticClass(), layoutOf(*layout), version);
  const auto& hatch = implOf<KvDbHatchViewContextDataImpl>(*read);
  ASSERT_EQ(hatch.patternLines.length(), 1);
  EXPECT_DOUBLE_EQ(hatch.patternLines[0].offset.y, 3.175);
  EXPECT_EQ(hatch.patternLines[0].dashes.length(), 2);
  EXPECT_DOUBLE_EQ(hatch.inverseScale, 50.0);
  expectVector(hatch.patternDirection, KvGeVector3d(0, 1, 0));
  ASSERT_EQ(hatch.loops.size(), 4u);
  EXPECT_EQ(hatch.loops[0].typeFlags, Loop::kExternal | Loop::kPolyline);
  EXPECT_TRUE(hatch.loops[0].vertices.isEmpty());
  ASSERT_EQ(hatch.loops[1].vertices.length(), 3);
  expectPoint2d(hatch.loops[1].vertices[2], KvGePoint2d(4, 3));
  EXPECT_TRUE(hatch.loops[1].closed);
  EXPECT_EQ(hatch.loops[2].typeFlags, Loop::kExternal);
  EXPECT_TRUE(hatch.loops[2].edges.empty());
  ASSERT_EQ(hatch.loops[3].edges.size(), 2u);
  expectPoint2d(hatch.loops[3].edges[0].end, KvGePoint2d(10, 0));
  EXPECT_EQ(hatch.viewId, view);
  expectVector(hatch.viewDirection, KvGeVector3d(0, 0, 1));
  EXPECT_DOUBLE_EQ(hatch.viewAngle, 0.25);
  EXPECT_TRUE(hatch.viewFlag);

  // The record the reader took is the one the writer gives, to the byte.
  const KvArray<uint8_t> written = writeDwg(read->id(), version);
  const KvArray<uint8_t> expected = layoutOf(*read);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()),
            std::vector<uint8_t>(expected.begin(), expected.end()));
}

// An edge of no known kind is written to DWG as kind 255 with no data, in the hatch's form and
// in the per-scale data's; a reader drops it and reads on.
TEST_F(KvDbAnnotScaleContextDataTest, HatchEdgesOfNoKnownKindAreWrittenToDwgAs255) {
  KvDbHatchLoop loop = edgeLoop();
  KvDbHatchEdge odd = KvDbHatchEdge::line(KvGePoint2d(1, 1), KvGePoint2d(2, 2));
  odd.kind = KvDbHatchEdge::Kind(9);
  loop.edges.insert(loop.edges.begin() + 1, odd);
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  for (KvDbHatchLoopForm form : {KvDbHatchLoopForm::kHatch, KvDbHatchLoopForm::kScaleData}) {
    SCOPED_TRACE(int(form));
    KvArray<uint8_t> bytes;
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.attachForWrite(bytes);
    kvdbWriteHatchLoopDwg(out, loop, form);
    out.finishWrite();
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    EXPECT_EQ(in.readInt32(), KvDbHatchLoop::kExternal);
    if (form == KvDbHatchLoopForm::kScaleData) EXPECT_FALSE(in.readBool());
    ASSERT_EQ(in.readInt32(), 3);
    EXPECT_EQ(in.readUInt8(), KvDbHatchEdge::kLine);
    for (int i = 0; i < 2; ++i)
      in.readPoint2d();
    EXPECT_EQ(in.readUInt8(), 255);
    EXPECT_EQ(in.readUInt8(), KvDbHatchEdge::kLine);

    KvStaticRxObject<KvDwgFileStream> back;
    back.setController(controller.get());
    back.attachArrayForRead(bytes);
    KvDbHatchLoop read;
    kvdbReadHatchLoopDwg(back, read, form);
    ASSERT_EQ(read.edges.size(), 2u);
    expectPoint2d(read.edges[1].end, KvGePoint2d(0, 0));
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, HatchDataTakesThePatternAtItsScale) {
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  KvHatchPatternLine line;
  line.dashes = KvArray<double>({2.0});
  KvDbHatchImpl::of(hatch.get())->patternLines_ = KvArray<KvHatchPatternLine>({line});
  KvDbHatchImpl::of(hatch.get())->patternAngle_ = std::numbers::pi / 2;
  const KvSmartPtr<Data> d = make(KvDbHatchScaleContextData::staticClass());
  d->assignFrom(hatch.get());
  auto* data = static_cast<KvDbHatchScaleContextData*>(d.get());
  EXPECT_NEAR(data->fetchPatternDirection().x, 0.0, 1e-12);
  EXPECT_NEAR(data->fetchPatternDirection().y, 1.0, 1e-12);
  EXPECT_NEAR(data->hatchDataImpl()->inverseScale, 50, 1e-9);
  EXPECT_EQ(data->patternLines().length(), 1);
  // Twice the size: dashes and strokes double.
  data->putStrokes(KvArray<KvGePoint2d>({KvGePoint2d(1, 0)}),
                   KvArray<KvGePoint2d>({KvGePoint2d(0, 1)}));
  EXPECT_TRUE(data->strokesValid());
  data->transformBy(KvGeMatrix2d::uniformScaleMatrix(2.0));
  EXPECT_DOUBLE_EQ(data->patternLines()[0].dashes[0], 4.0);
  KvGePoint2d start, end;
  data->fetchStroke(0, start, end);
  expectPoint2d(start, KvGePoint2d(2, 0));
  EXPECT_EQ(eInvalidIndex, errorRaisedBy([&] { data->fetchStroke(1, start, end); }));
  data->invalidateStrokes(true);
  EXPECT_FALSE(data->strokesValid());
}

TEST_F(KvDbAnnotScaleContextDataTest, HatchStrokesAreHandedOutShared) {
  // Stroke caches of several lengths; what comes back is the cache itself, not a copy.
  const std::vector<std::vector<std::pair<KvGePoint2d, KvGePoint2d>>> kCases = {
      {},
      {{KvGePoint2d(1, 0), KvGePoint2d(0, 1)}},
      {{KvGePoint2d(-2, 3), KvGePoint2d(4, 5)}, {KvGePoint2d(6, -7), KvGePoint2d(8, 9)}},
  };
  for (const auto& strokes : kCases) {
    SCOPED_TRACE(strokes.size());
    const KvSmartPtr<Data> d = make(KvDbHatchScaleContextData::staticClass());
    auto* data = static_cast<KvDbHatchScaleContextData*>(d.get());
    KvArray<KvGePoint2d> starts, ends;
    for (const auto& s : strokes) {
      starts.pushBack(s.first);
      ends.pushBack(s.second);
    }
    data->putStrokes(starts, ends);
    // Whatever the caller held before is replaced.
    KvArray<KvGePoint2d> gotStarts({KvGePoint2d(99, 99)}), gotEnds({KvGePoint2d(98, 98)});
    data->fetchStrokes(gotStarts, gotEnds);
    ASSERT_EQ(gotStarts.length(), int32_t(strokes.size()));
    ASSERT_EQ(gotEnds.length(), int32_t(strokes.size()));
    for (size_t i = 0; i < strokes.size(); ++i) {
      expectPoint2d(gotStarts[int32_t(i)], strokes[i].first);
      expectPoint2d(gotEnds[int32_t(i)], strokes[i].second);
    }
    const KvDbHatchScaleContextDataImpl* impl = data->hatchDataImpl();
    EXPECT_EQ(gotStarts.data(), impl->strokeStarts.data());
    EXPECT_EQ(gotEnds.data(), impl->strokeEnds.data());
    if (strokes.empty()) continue;
    // A change to the caller's copy leaves the cache alone.
    gotStarts.writableAt(0) = KvGePoint2d(50, 50);
    KvGePoint2d start, end;
    data->fetchStroke(0, start, end);
    expectPoint2d(start, strokes[0].first);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, WholeDxfFilesKeepEveryRecordAndAuditClean) {
  // One annotative multiline text holding a representation of every class.
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  KvDbEntityImpl::of(mtext.get())->createContextDataManager();
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(mtext.get());
  KvDbObjectContextDataManager* manager = KvDbEntityImpl::of(mtext.get())->contextDataManager();
  auto sub = std::make_unique<KvDbContextDataSubManager>(u"ACDB_ANNOTATIONSCALES");
  KvDbContextDataSubManager* scales = sub.get();
  ASSERT_EQ(manager->addSubManager(sub), eOk);
  std::vector<KvSmartPtr<Data>> sources;
  for (const ClassCase& c : classCases()) {
    const KvSmartPtr<Data> d = Data::cast(c.cls()->newInstance().get());
    d->setContext(scale(sources.empty() ? u"1:50" : u"1:100"));
    c.fill(*d);
    sources.push_back(d);
    ASSERT_EQ(scales->addContextData(d.get()), eOk);
  }
  ASSERT_EQ(manager->saveToExtensionDictionary(mtext.get()), eOk);
  std::vector<KvDbHandle> handles;
  for (const KvDbContextDataEntry& e : scales->entries())
    handles.push_back(e.dataId.handle());
  ASSERT_EQ(handles.size(), classCases().size());
  mtext->downgradeToRead();

  KvDxfAuditBatch batch("context-data");
  for (KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    const std::string text = wholeDxf(version);
    batch.add("context-data-" + std::to_string(int(version)), text);
    const KvSmartPtr<KvDbDatabase> loaded = loadWholeDxf(text);
    for (size_t i = 0; i < handles.size(); ++i) {
      SCOPED_TRACE(classCases()[i].name);
      const KvDbObjectId id = loaded->getObjectIdByHandle(handles[i]);
      ASSERT_FALSE(id.isNull());
      const KvSmartPtr<Data> back = Data::query(id.openOrThrow().get());
      ASSERT_NE(back.get(), nullptr);
      EXPECT_EQ(back->dynamicClass(), classCases()[i].cls());
      EXPECT_EQ(back->scaleId().handle(), sources[i]->scaleId().handle());
      classCases()[i].same(*sources[i], *back, false);
    }
  }
  batch.check();
}

TEST_F(KvDbAnnotScaleContextDataTest, HatchPatternIsScaledAboutItsOrigin) {
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  KvDbEntityImpl::of(hatch.get())->createContextDataManager();
  KvHatchPatternLine line;
  line.basePoint = KvGePoint2d(6, 5);
  line.offset = KvGeVector2d(0, 1);
  line.dashes = KvArray<double>({0.5});
  KvDbHatchImpl::of(hatch.get())->patternLines_ = KvArray<KvHatchPatternLine>({line});
  database->ensureRegApp(u"ACAD");
  const KvResBufPtr acad = KvResBuf::createWithString(1001, u"ACAD");
  acad->linkNext(KvResBuf::createWithPoint3d(1010, KvGePoint3d(5, 5, 0)).get());
  hatch->setXData(acad.get());
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(hatch.get());
  ASSERT_NE(contexts.get(), nullptr);
  ASSERT_EQ(contexts->attachContext(hatch.get(), scale(u"1:50")), eOk);
  const auto data =
      KvDbHatchScaleContextData::cast(contexts->contextDataFor(hatch.get(), scale(u"1:50")).get());
  ASSERT_NE(data.get(), nullptr);
  EXPECT_TRUE(data->isDefaultRepresentation());
  const KvHatchPatternLine& scaled = data->patternLines()[0];
  expectPoint2d(scaled.basePoint, KvGePoint2d(55, 5));
  EXPECT_NEAR(scaled.offset.y, 50, 1e-9);
  EXPECT_NEAR(scaled.dashes[0], 25, 1e-9);
  // The hatch's own pattern stays; attaching the scale again adds nothing.
  EXPECT_EQ(KvDbHatchImpl::of(hatch.get())->patternLines_[0].dashes[0], 0.5);
  EXPECT_EQ(contexts->attachContext(hatch.get(), scale(u"1:50")), eOk);
  EXPECT_EQ(KvDbEntityImpl::of(hatch.get())
                ->contextDataManager()
                ->subManager(u"ACDB_ANNOTATIONSCALES")
                ->entries()
                .size(),
            1u);
}

TEST_F(KvDbAnnotScaleContextDataTest, SaveConversionErasesWhereNoVersionHoldsThem) {
  const struct {
    KvDb::DwgVersion version;
    bool roundTrip;
    bool erased;
  } kCases[] = {
      {KvDb::kDwgAC1009, true, true},  {KvDb::kDwgAC1012, false, true},
      {KvDb::kDwgAC1014, false, true}, {KvDb::kDwgAC1015, false, false},
      {KvDb::kDwgAC1018, true, false}, {KvDb::kDwgAC1032, false, false},
  };
  // With round-trip data on, Release 13 and 14 get a proxy in the object's place from the I/O
  // module, which this library's tests do not load.
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvSmartPtr<Data> d = make(KvDbLeaderObjectContextData::staticClass());
    changing(d.get(), [&] { d->annotScaleImpl()->downgradeForSave(d.get(), 0, c.version); });
    EXPECT_EQ(d->id().objectErased(), c.erased);
  }
}

}  // namespace

// An annotative multileader in model space whose embedded context has text and one root with a
// one-vertex line, and one representation for the scale (the default one), starting as a copy of
// the embedded context.
struct AnnotativeLeader {
  KvDbMLeaderPtr leader;
  KvSmartPtr<KvDbMLeaderObjectContextData> data;
  KvDbMLeaderImpl* impl() const { return leader->mleaderImpl(); }
  KvDbMLeaderAnnotContextImpl& embedded() const { return impl()->contextData; }
  KvDbMLeaderAnnotContextImpl& scaled() const { return data->mleaderDataImpl()->context; }
};

AnnotativeLeader annotativeLeader(KvDbDatabase* database, KvDbObjectContext* context,
                                  KvDbObjectId block = KvDbObjectId()) {
  AnnotativeLeader a;
  a.leader = KvDbMLeader::createInstance();
  a.impl()->annotationScaleEnabled = true;
  KvDbMLeaderAnnotContextImpl& d = a.embedded();
  MLeaderRoot root;
  root.connectionPointSet = true;
  root.connectionPoint = {4.0, 3.0, 0.0};
  MLeaderLine line;
  line.vertices = {{0.0, 0.0, 0.0}};
  root.lines = {line};
  d.appendRoot(root);
  static_cast<MLContent_Text*>(d.setContentType(2))->text = KvString(u"Default");
  KvDbBlockTableRecord::query(
      (block.isNull() ? database->modelSpaceBlockId() : block).openOrThrow(KvDb::openForWriting).get())
      ->addEntity(a.leader.get());
  KvDbEntityImpl::of(a.leader.get())->createContextDataManager();
  auto sub = std::make_unique<KvDbContextDataSubManager>(u"ACDB_ANNOTATIONSCALES");
  KvDbContextDataSubManager* scales = sub.get();
  EXPECT_EQ(KvDbEntityImpl::of(a.leader.get())->contextDataManager()->addSubManager(sub), eOk);
  a.data = KvDbMLeaderObjectContextData::cast(
      KvDbMLeaderObjectContextData::staticClass()->newInstance().get());
  a.data->setContext(context);
  a.data->setDefaultRepresentation(true);
  a.scaled().copyFrom(d);
  EXPECT_EQ(scales->addContextData(a.data.get()), eOk);
  return a;
}

TEST_F(KvDbAnnotScaleContextDataTest, MultileaderQueriesReadTheRepresentationOfTheScale) {
  const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
  a.scaled().setContentType(1);
  EXPECT_EQ(&a.impl()->contextInUse(), &a.scaled());
  EXPECT_EQ(a.leader->fetchContentType(), 1);
  a.impl()->annotationScaleEnabled = false;
  EXPECT_EQ(&a.impl()->contextInUse(), &a.embedded());
  EXPECT_EQ(a.leader->fetchContentType(), 2);
}

// The synchronisation after loading (forced) and after copying (not forced), case by case: the
// scale's representation is changed from the embedded copy as each case says.
TEST_F(KvDbAnnotScaleContextDataTest, MultileaderDefaultContextSynchronisation) {
  enum Expect { kNothingCopied, kScaleTakesDefault, kDefaultTakesScale };
  struct Case {
    const char* name;
    const KvChar* scaleName;
    bool flagBefore;
    bool forced;
    std::function<void(KvDbMLeaderAnnotContextImpl& scaled)> change;
    Expect expect;
    bool flagAfter;
  };
  auto moveConnection = [](KvDbMLeaderAnnotContextImpl& c) {
    c.leaderRoots.writableAt(0).connectionPoint = {9.0, 9.0, 0.0};
  };
  auto moveConnectionAndVertex = [&](KvDbMLeaderAnnotContextImpl& c) {
    moveConnection(c);
    c.leaderRoots.writableAt(0).lines.writableAt(0).vertices = {{1.0, 1.0, 0.0}};
  };
  const Case cases[] = {
      {"a scale that lost its text gets the default's", u"1:50", true, true,
       [](KvDbMLeaderAnnotContextImpl& c) { c.setContentType(0); }, kScaleTakesDefault, false},
      {"forced, other connection point and other vertex", u"1:50", true, true,
       moveConnectionAndVertex, kScaleTakesDefault, false},
      {"forced, same vertex at another scale keeps the scale's layout", u"1:50", true, true,
       moveConnection, kNothingCopied, true},
      {"forced, same vertex at scale 1", u"1:1", true, true, moveConnection, kScaleTakesDefault,
       false},
      {"same connection points", u"1:50", true, true,
       [](KvDbMLeaderAnnotContextImpl& c) {
         c.contentBasePoint = {7.0, 7.0, 0.0};
       },
       kNothingCopied, false},
      {"not forced, other connection point", u"1:50", true, false, moveConnection,
       kScaleTakesDefault, false},
      {"flag clear, the scale's own text wins", u"1:50", false, true,
       [](KvDbMLeaderAnnotContextImpl& c) { c.textContent()->text = KvString(u"Scaled"); },
       kDefaultTakesScale, false},
      {"flag clear, an empty scale text is no text", u"1:50", false, true,
       [](KvDbMLeaderAnnotContextImpl& c) { c.textContent()->text = KvString(); }, kNothingCopied,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnnotativeLeader a = annotativeLeader(database.get(), scale(c.scaleName));
    c.change(a.scaled());
    const KvGePoint3d scaleConnection = a.scaled().leaderRoots.isEmpty()
                                            ? KvGePoint3d()
                                            : a.scaled().leaderRoots[0].connectionPoint;
    const MLContent_Text* scaleText = a.scaled().textContent();
    const KvString scaleString = scaleText ? scaleText->text : KvString();
    a.impl()->contextIsCurrent = c.flagBefore;
    a.impl()->syncDefaultContext(a.leader.get(), c.forced);
    EXPECT_EQ(a.impl()->contextIsCurrent, c.flagAfter);
    ASSERT_NE(a.scaled().textContent(), nullptr);
    switch (c.expect) {
      case kScaleTakesDefault:
        kvdbmleadertestsupport::expectSameContext(a.embedded(), a.scaled(),
                                                  kvdbmleadertestsupport::Fields());
        EXPECT_EQ(a.scaled().textContent()->text, KvString(u"Default"));
        break;
      case kDefaultTakesScale:
        EXPECT_EQ(a.embedded().textContent()->text, scaleString);
        break;
      case kNothingCopied:
        expectPoint(a.scaled().leaderRoots[0].connectionPoint, scaleConnection);
        EXPECT_EQ(a.scaled().textContent()->text, scaleString);
        EXPECT_EQ(a.embedded().textContent()->text, KvString(u"Default"));
        expectPoint(a.embedded().leaderRoots[0].connectionPoint, KvGePoint3d(4.0, 3.0, 0.0));
        break;
    }
  }
}

// With block content the scale's representation takes the embedded one only when it holds a
// block as well, has as many roots at the same content scale, and its block stands elsewhere.
TEST_F(KvDbAnnotScaleContextDataTest, MultileaderBlockContentSynchronisation) {
  const struct {
    const char* name;
    bool scaleHasBlock;
    bool extraRoot;
    double scaleContentScale;
    bool sameLocation;
    bool copied;
  } kCases[] = {
      {"block moved", true, false, 1.0, false, true},
      {"block where it was", true, false, 1.0, true, false},
      {"no block at the scale", false, false, 1.0, false, false},
      {"another root count", true, true, 1.0, false, false},
      {"another content scale", true, false, 2.0, false, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
    auto* embedded = static_cast<MLContent_Block*>(a.embedded().setContentType(1));
    embedded->location = {1.0, 2.0, 0.0};
    a.scaled().copyFrom(a.embedded());
    if (k.scaleHasBlock) {
      a.scaled().blockContent()->location =
          k.sameLocation ? KvGePoint3d(1.0, 2.0, 0.0) : KvGePoint3d(5.0, 6.0, 0.0);
    } else {
      a.scaled().setContentType(2);
    }
    if (k.extraRoot) a.scaled().appendRoot(a.scaled().leaderRoots[0]);
    a.scaled().contentScale = k.scaleContentScale;
    // Only a copy gives the scale the embedded base point back.
    a.scaled().contentBasePoint = {8.0, 8.0, 0.0};
    a.impl()->contextIsCurrent = true;
    a.impl()->syncDefaultContext(a.leader.get(), true);
    EXPECT_FALSE(a.impl()->contextIsCurrent);
    const MLContent_Block* scaled = a.scaled().blockContent();
    EXPECT_EQ(scaled && scaled->location.isEqualTo(KvGePoint3d(1.0, 2.0, 0.0)),
              k.copied || k.sameLocation);
    EXPECT_EQ(a.scaled().leaderRoots.length(), k.extraRoot && !k.copied ? 2 : 1);
    EXPECT_EQ(a.scaled().contentBasePoint.isEqualTo(KvGePoint3d(8.0, 8.0, 0.0)), !k.copied);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, MultileaderInAnAnonymousBlockKeepsItsScaleLayout) {
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"*U"));
  const KvDbObjectId block =
      KvDbBlockTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  ASSERT_TRUE(record->isAnonymous());
  record->downgradeToRead();
  const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"), block);
  MLeaderRoot& r = a.scaled().leaderRoots.writableAt(0);
  r.connectionPoint = {9.0, 9.0, 0.0};
  r.lines.writableAt(0).vertices = {{1.0, 1.0, 0.0}};
  a.impl()->contextIsCurrent = true;
  a.impl()->syncDefaultContext(a.leader.get(), true);
  EXPECT_TRUE(a.impl()->contextIsCurrent);
  expectPoint(a.scaled().leaderRoots[0].connectionPoint, KvGePoint3d(9.0, 9.0, 0.0));
}

// A copy synchronises only when its source says the embedded context holds the valid geometry:
// then the scale's representation, moved away, takes the embedded context again and the flag is
// cleared; a source without the flag leaves the copy's own flag and every representation alone.
TEST_F(KvDbAnnotScaleContextDataTest, MultileaderCopySynchronisesOnlyFromAFlaggedSource) {
  const struct {
    const char* name;
    bool sourceFlag;
    bool targetFlag;
    bool flagAfter;
    bool scaleTakesDefault;
  } kCases[] = {
      {"source clear, target set", false, true, true, false},
      {"source clear, target clear", false, false, false, false},
      {"source set", true, false, false, true},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
    a.scaled().leaderRoots.writableAt(0).connectionPoint = {9.0, 9.0, 0.0};
    a.impl()->contextIsCurrent = k.sourceFlag;
    const KvDbMLeaderPtr target = KvDbMLeader::createInstance();
    target->mleaderImpl()->contextIsCurrent = k.targetFlag;
    target->assignFrom(a.leader.get());
    EXPECT_EQ(target->mleaderImpl()->contextIsCurrent, k.flagAfter);
    EXPECT_EQ(target->mleaderImpl()->contextData.textContent()->text, KvString(u"Default"));
    expectPoint(a.scaled().leaderRoots[0].connectionPoint,
                k.scaleTakesDefault ? KvGePoint3d(4.0, 3.0, 0.0) : KvGePoint3d(9.0, 9.0, 0.0));
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, MultileaderRepresentationTakesTheContextInUse) {
  const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
  a.scaled().leaderRoots.writableAt(0).connectionPoint = {8.0, 1.0, 0.0};
  const KvSmartPtr<Data> fresh = make(KvDbMLeaderObjectContextData::staticClass());
  changing(fresh.get(), [&] { fresh->assignFrom(a.leader.get()); });
  const auto& copied = implOf<KvDbMLeaderObjectContextDataImpl>(*fresh).context;
  kvdbmleadertestsupport::expectSameContext(a.scaled(), copied, kvdbmleadertestsupport::Fields());
  // The copy owns its content.
  EXPECT_NE(copied.textContent(), a.scaled().textContent());
}

// A scale attached to a multileader in the drawing marks its graphics as changed, so that the
// close lays the leader out again.
TEST_F(KvDbAnnotScaleContextDataTest, AttachingAScaleMarksTheMultileadersGraphicsChanged) {
  const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
  KvDbObjectImpl* impl = KvDbObjectImpl::of(a.leader.get());
  impl->clearState(KvDbObjectState::kGraphicsModified);
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(a.leader.get());
  ASSERT_NE(extension.get(), nullptr);
  ASSERT_EQ(extension->attachContext(a.leader.get(), scale(u"1:100")), eOk);
  EXPECT_TRUE(impl->hasState(KvDbObjectState::kGraphicsModified));
}

// The round-trip record of an older save, as the given sections and items.
void storeRoundTrip(KvDbObject* object, std::initializer_list<KvResBufPtr> items) {
  KvResBufPtr chain;
  KvResBufPtr tail;
  for (const KvResBufPtr& item : items)
    tail = tail ? tail->linkNext(item.get()) : (chain = item);
  const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
  object->ensureExtensionDictionary();
  KvDbDictionary::cast(object->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->store(KvString(u"ACAD_XREC_ROUNDTRIP"), x.get());
  x->storeResBufChain(chain.get(), nullptr);
}

// An older save showed the vertically attached text as horizontal: the embedded context lost its
// dogleg to the connection point, and no context of the file holds the attachments. Reading puts
// the embedded context back first, so the leader extension's step finds the scale's record where
// it belongs and leaves it there; the record takes the attachments from the embedded context.
TEST_F(KvDbAnnotScaleContextDataTest, MultileaderScalesKeepTheirPlaceAndTakeTheAttachmentsBack) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(version));
    const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
    a.impl()->leaderExtendedToText = true;
    KvDbMLeaderAnnotContextImpl& d = a.embedded();
    MLeaderRoot& root = d.leaderRoots.writableAt(0);
    root.doglegDirectionSet = true;
    root.doglegDirection = {1.0, 0.0, 0.0};
    a.scaled().copyFrom(d);
    // As the file holds them: the embedded root at its dogleg's end, no dogleg, no attachments.
    root.connectionPoint = {6.5, 3.0, 0.0};
    root.doglegLength = 0.0;
    storeRoundTrip(a.leader.get(),
                   {KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2012_MLEADER"),
                    KvResBuf::createWithBool(295, true),
                    KvResBuf::createWithString(102, u"ROUNDTRIP_MLCONTEXT"),
                    KvResBuf::createWithInt16(272, 1), KvResBuf::createWithInt16(174, 1),
                    KvResBuf::createWithInt16(175, 1), KvResBuf::createWithInt16(273, 10),
                    KvResBuf::newWithInt32(91, 0), KvResBuf::createWithReal(40, 2.5)});
    KvDbObjectImpl::of(a.leader.get())->upgradeAfterLoad(a.leader.get(), 0, version);
    const MLeaderRoot& embedded = a.embedded().leaderRoots[0];
    expectPoint(embedded.connectionPoint, KvGePoint3d(4.0, 3.0, 0.0));
    EXPECT_DOUBLE_EQ(embedded.doglegLength, 2.5);
    EXPECT_EQ(embedded.attachmentDirection, 1);
    const MLeaderRoot& scaled = a.scaled().leaderRoots[0];
    expectPoint(scaled.connectionPoint, KvGePoint3d(4.0, 3.0, 0.0));
    EXPECT_EQ(scaled.attachmentDirection, 1);
    EXPECT_EQ(a.scaled().textTopAttachment, 10);
    EXPECT_EQ(a.scaled().textBottomAttachment, 9);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, MultileaderScalesTakeTheExtendedLeaderAfterLoading) {
  for (bool sectionFirst : {true, false}) {
    SCOPED_TRACE(sectionFirst);
    const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
    a.impl()->leaderExtendedToText = true;
    KvDbMLeaderAnnotContextImpl& d = a.embedded();
    d.contentBasePoint = {5.0, 3.0, 0.0};
    d.textContent()->location = {6.0, 3.0, 0.0};
    a.scaled().copyFrom(d);
    a.scaled().contentScale = 2.0;
    MLeaderRoot& r = a.scaled().leaderRoots.writableAt(0);
    r.connectionPoint = {9.0, 9.0, 0.0};
    r.lines.writableAt(0).vertices = {{1.0, 1.0, 0.0}};
    std::initializer_list<KvResBufPtr> extension = {
        KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2012_MLEADER"),
        KvResBuf::createWithBool(295, true)};
    if (sectionFirst)
      storeRoundTrip(a.leader.get(), extension);
    else
      storeRoundTrip(
          a.leader.get(),
          {KvResBuf::createWithString(102, u"Leaderline0"), KvResBuf::newWithInt32(91, 0),
           KvResBuf::createWithInt16(170, 1), *extension.begin(), *(extension.begin() + 1)});
    KvDbObjectImpl::of(a.leader.get())->upgradeAfterLoad(a.leader.get(), 0, KvDb::kDwgAC1021);
    const MLeaderRoot& back = a.scaled().leaderRoots[0];
    if (!sectionFirst) {
      expectPoint(back.connectionPoint, KvGePoint3d(9.0, 9.0, 0.0));
      continue;
    }
    // Scaled by 2 about the default's connection point.
    expectPoint(back.connectionPoint, KvGePoint3d(4.0, 3.0, 0.0));
    expectPoint(a.scaled().textContent()->location, KvGePoint3d(8.0, 3.0, 0.0));
    expectPoint(a.scaled().contentBasePoint, KvGePoint3d(6.0, 3.0, 0.0));
    ASSERT_EQ(back.lines[0].vertices.length(), 1);
    expectPoint(back.lines[0].vertices[0], KvGePoint3d(0.0, 0.0, 0.0));
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, MultileaderLoadedWithItsRecordShowsTheCurrentScale) {
  const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
  const KvSmartPtr<KvDbObjectContext> current = database->currentAnnotationScale();
  ASSERT_TRUE(current);
  const auto own = KvDbMLeaderObjectContextData::cast(
      KvDbMLeaderObjectContextData::staticClass()->newInstance().get());
  own->setContext(current.get());
  own->mleaderDataImpl()->context.copyFrom(a.embedded());
  KvDbContextDataSubManager* scales = KvDbEntityImpl::of(a.leader.get())
                                          ->contextDataManager()
                                          ->subManager(KvString(u"ACDB_ANNOTATIONSCALES"));
  ASSERT_EQ(scales->addContextData(own.get()), eOk);
  storeRoundTrip(a.leader.get(), {KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2010_MLEADER"),
                                  KvResBuf::createWithInt16(272, 1)});
  KvDbObjectImpl::of(a.leader.get())->upgradeAfterLoad(a.leader.get(), 0, KvDb::kDwgAC1021);
  EXPECT_EQ(a.impl()->textAttachmentDirection, 1);
  EXPECT_TRUE(own->isDefaultRepresentation());
  EXPECT_FALSE(a.data->isDefaultRepresentation());
  // The record is gone, and the dictionary it left empty with it.
  EXPECT_TRUE(a.leader->extensionDictionaryId().isNull() ||
              !KvDbDictionary::cast(a.leader->extensionDictionaryId().openOrThrow().get())
                   ->hasKey(KvString(u"ACAD_XREC_ROUNDTRIP")));
}

TEST_F(KvDbAnnotScaleContextDataTest, OldBlockContentReturnsToItsDoglegSide) {
  const struct {
    double direction;
    KvDb::DwgVersion version;
    double location;
  } cases[] = {
      {1.0, KvDb::kDwgAC1015, 5.0},
      {-1.0, KvDb::kDwgAC1015, 1.0},
      {1.0, KvDb::kDwgAC1018, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    SCOPED_TRACE(int(c.version));
    const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
    KvDbMLeaderImpl* impl = a.impl();
    impl->annotationScaleEnabled = false;
    impl->doglegEnabled = false;
    impl->leaderExtendedToText = true;
    KvDbMLeaderAnnotContextImpl& d = impl->contextData;
    d.contentScale = 2.0;
    d.contentBasePoint = {5.0, 3.0, 0.0};
    d.leaderRoots.writableAt(0).doglegDirection = {c.direction, 0.0, 0.0};
    static_cast<MLContent_Block*>(d.setContentType(1))->location = {3.0, 3.0, 0.0};
    storeRoundTrip(a.leader.get(), {KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2012_MLEADER"),
                                    KvResBuf::createWithBool(295, true)});
    KvDbObjectImpl::of(a.leader.get())->upgradeAfterLoad(a.leader.get(), 0, c.version);
    ASSERT_NE(d.blockContent(), nullptr);
    EXPECT_DOUBLE_EQ(d.blockContent()->location.x, c.location);
  }
}

bool holdsPoint(const KvResBufPtr& chain, int32_t code, const KvGePoint3d& point) {
  for (KvResBufPtr b = chain; b; b = b->nextInChain())
    if (b->groupCode() == code && b->point3dValue().isEqualTo(point)) return true;
  return false;
}

TEST_F(KvDbAnnotScaleContextDataTest, MultileaderBagFilerCarriesTheCurrentScalesContext) {
  const AnnotativeLeader a = annotativeLeader(database.get(), scale(u"1:50"));
  const KvSmartPtr<KvDbObjectContext> current = database->currentAnnotationScale();
  ASSERT_TRUE(current);
  ASSERT_NE(current->uniqueIdentifier(), scale(u"1:50")->uniqueIdentifier());
  const KvSmartPtr<KvDbMLeaderObjectContextData> own = KvDbMLeaderObjectContextData::cast(
      KvDbMLeaderObjectContextData::staticClass()->newInstance().get());
  own->setContext(current.get());
  own->mleaderDataImpl()->context.copyFrom(a.embedded());
  const KvGePoint3d scaledBase(11.0, 12.0, 0.0);
  own->mleaderDataImpl()->context.contentBasePoint = scaledBase;
  ASSERT_EQ(KvDbEntityImpl::of(a.leader.get())
                ->contextDataManager()
                ->subManager(KvString(u"ACDB_ANNOTATIONSCALES"))
                ->addContextData(own.get()),
            eOk);

  const KvResBufPtr chain = kvdbObjectToResBufChain(a.leader.get(), KvString());
  EXPECT_TRUE(holdsPoint(chain, 10, scaledBase));
  // Read back, the groups go to the representation again and the embedded context keeps its own.
  own->mleaderDataImpl()->context.contentBasePoint = KvGePoint3d();
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  ASSERT_EQ(a.leader->readDxf(*bag), eOk);
  expectPoint(own->mleaderDataImpl()->context.contentBasePoint, scaledBase);
  expectPoint(a.embedded().contentBasePoint, KvGePoint3d());

  // A multileader that is not annotative files its embedded context.
  a.impl()->annotationScaleEnabled = false;
  EXPECT_FALSE(holdsPoint(kvdbObjectToResBufChain(a.leader.get(), KvString()), 10, scaledBase));
}

// A scale attached to a hatch gives its representation the reciprocal of the scale's factor,
// which the copy of the hatch can only find with the scale already given.
TEST_F(KvDbAnnotScaleContextDataTest, AttachedHatchRepresentationsHoldTheReciprocalOfTheirScale) {
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  KvDbEntityImpl::of(hatch.get())->createContextDataManager();
  hatch->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(hatch.get());
  ASSERT_NE(contexts.get(), nullptr);
  const struct {
    const KvChar* scale;
    double inverse;
  } kCases[] = {{u"1:50", 50.0}, {u"1:100", 100.0}, {u"2:1", 0.5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(KvString(c.scale).toAnsi()));
    ASSERT_EQ(contexts->attachContext(hatch.get(), scale(c.scale)), eOk);
    const auto data =
        KvDbHatchScaleContextData::cast(contexts->contextDataFor(hatch.get(), scale(c.scale)).get());
    ASSERT_NE(data.get(), nullptr);
    EXPECT_NEAR(data->hatchDataImpl()->inverseScale, c.inverse, 1e-9);
  }
}

TEST_F(KvDbAnnotScaleContextDataTest, HatchRepresentationsFollowPatternChanges) {
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  KvDbEntityImpl::of(hatch.get())->createContextDataManager();
  hatch->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(hatch.get());
  ASSERT_NE(contexts.get(), nullptr);
  const struct {
    const KvChar* scale;
    double inverse;
  } scales[] = {{u"1:50", 50.0}, {u"1:100", 100.0}};
  for (const auto& s : scales)
    ASSERT_EQ(contexts->attachContext(hatch.get(), scale(s.scale)), eOk);
  auto dataOf = [&](const KvChar* name) {
    return KvDbHatchScaleContextData::cast(
        contexts->contextDataFor(hatch.get(), scale(name)).get());
  };
  dataOf(u"1:50")->invalidateStrokes(false);

  hatch->putPatternScale(2.0);
  hatch->putPatternDouble(true);
  const KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch.get());
  ASSERT_EQ(impl->patternLines_.length(), 2);
  for (const auto& s : scales) {
    SCOPED_TRACE(std::string(KvString(s.scale).toAnsi()));
    const KvArray<KvHatchPatternLine>& lines = dataOf(s.scale)->patternLines();
    ASSERT_EQ(lines.length(), impl->patternLines_.length());
    for (int32_t l = 0; l < lines.length(); ++l) {
      EXPECT_NEAR(lines[l].angle, impl->patternLines_[l].angle, 1e-12);
      EXPECT_NEAR(lines[l].offset.x, impl->patternLines_[l].offset.x * s.inverse, 1e-9);
      EXPECT_NEAR(lines[l].offset.y, impl->patternLines_[l].offset.y * s.inverse, 1e-9);
    }
    EXPECT_FALSE(dataOf(s.scale)->strokesValid());
  }

  const KvGeVector3d before = dataOf(u"1:100")->fetchPatternDirection();
  hatch->putPatternAngle(std::numbers::pi / 2);
  const KvGeVector3d turned = dataOf(u"1:100")->fetchPatternDirection();
  EXPECT_NEAR(turned.x, -before.y, 1e-12);
  EXPECT_NEAR(turned.y, before.x, 1e-12);
  EXPECT_NEAR(dataOf(u"1:50")->patternLines()[0].angle, std::numbers::pi / 2, 1e-12);
}

// An annotative multileader with a representation for each of two scales, through whole DXF
// files of every version that keeps representations: the entity, its embedded context and both
// representations come back field by field, and the independent reader audits the files clean.
TEST_F(KvDbAnnotScaleContextDataTest, AnnotativeMultileaderKeepsBothScalesThroughWholeDxfFiles) {
  const KvDbMLeaderPtr leader = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = leader->mleaderImpl();
  impl->annotationScaleEnabled = true;
  std::vector<KvSmartPtr<KvDbMLeaderObjectContextData>> sources;
  for (const KvChar* name : {u"1:50", u"1:100"}) {
    const auto d = KvDbMLeaderObjectContextData::cast(
        KvDbMLeaderObjectContextData::staticClass()->newInstance().get());
    d->setContext(scale(name));
    fillMLeader(*d);
    sources.push_back(d);
  }
  // Each scale its own layout; the text is one for all, as the synchronisation after loading
  // would otherwise hand a representation's text to the embedded context.
  sources[1]->mleaderDataImpl()->context.contentScale = 100.0;
  sources[1]->mleaderDataImpl()->context.leaderRoots.writableAt(0).connectionPoint = {40, 2, 0};
  sources[0]->setDefaultRepresentation(true);
  impl->contextData.copyFrom(sources[0]->mleaderDataImpl()->context);
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(leader.get());
  KvDbEntityImpl::of(leader.get())->createContextDataManager();
  KvDbObjectContextDataManager* manager = KvDbEntityImpl::of(leader.get())->contextDataManager();
  auto sub = std::make_unique<KvDbContextDataSubManager>(u"ACDB_ANNOTATIONSCALES");
  KvDbContextDataSubManager* scales = sub.get();
  ASSERT_EQ(manager->addSubManager(sub), eOk);
  for (const auto& d : sources)
    ASSERT_EQ(scales->addContextData(d.get()), eOk);
  ASSERT_EQ(manager->saveToExtensionDictionary(leader.get()), eOk);
  const KvDbHandle handle = leader->id().handle();
  leader->downgradeToRead();

  KvDxfAuditBatch batch("mleader-scales");
  KvDbMLeaderAnnotContextImpl original;
  original.copyFrom(impl->contextData);
  for (KvDb::DwgVersion version :
       {KvDb::kDwgAC1032, KvDb::kDwgAC1027, KvDb::kDwgAC1024, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(version));
    const std::string text = wholeDxf(version);
    batch.add("mleader-scales-" + std::to_string(int(version)), text);
    const KvSmartPtr<KvDbDatabase> loaded = loadWholeDxf(text);
    // 2007 records hold no attachments or line properties; a save's conversion would carry
    // them in the round-trip record, which this writer leaves to the host.
    kvdbmleadertestsupport::Fields fields;
    fields.attachments = version > KvDb::kDwgAC1021;
    const KvDbObjectId id = loaded->getObjectIdByHandle(handle);
    ASSERT_FALSE(id.isNull());
    // This loader leaves the after-load conversion to the host's walk over the drawing; the
    // multileader's own step is run here as that walk runs it.
    const KvDbMLeaderPtr back = KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get());
    back->upgradeOnce(kFileTypeAsciiDxf, version);
    const KvDbMLeaderImpl* backImpl = back->mleaderImpl();
    EXPECT_TRUE(backImpl->annotationScaleEnabled);
    kvdbmleadertestsupport::expectSameContext(original, backImpl->contextData, fields);
    KvDbContextDataSubManager* backScales =
        KvDbEntityImpl::of(back.get())->contextDataManager()
            ? KvDbEntityImpl::of(back.get())
                  ->contextDataManager()
                  ->subManager(KvString(u"ACDB_ANNOTATIONSCALES"))
            : nullptr;
    ASSERT_NE(backScales, nullptr);
    ASSERT_EQ(backScales->entries().size(), sources.size());
    for (const KvDbContextDataEntry& entry : backScales->entries()) {
      const auto data = KvDbMLeaderObjectContextData::cast(entry.data.get());
      const auto source = std::find_if(sources.begin(), sources.end(), [&](const auto& d) {
        return d->scaleId().handle() == data->scaleId().handle();
      });
      ASSERT_NE(source, sources.end());
      EXPECT_EQ(data->isDefaultRepresentation(), (*source)->isDefaultRepresentation());
      kvdbmleadertestsupport::expectSameContext((*source)->mleaderDataImpl()->context,
                                                data->mleaderDataImpl()->context, fields);
    }
  }
  batch.check();
}

TEST_F(KvDbAnnotScaleContextDataTest, HatchBagFilerCarriesTheCurrentScalesLoopsAndPattern) {
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  hatch->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  hatch->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline,
                            KvArray<KvGePoint2d>({{0, 0}, {4, 0}, {4, 4}}), {});
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(hatch.get());
  KvDbEntityImpl::of(hatch.get())->createContextDataManager();
  const KvSmartPtr<KvDbObjectContext> current = database->currentAnnotationScale();
  ASSERT_TRUE(current);
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(hatch.get());
  ASSERT_EQ(contexts->attachContext(hatch.get(), scale(u"1:50")), eOk);
  ASSERT_EQ(contexts->attachContext(hatch.get(), current.get()), eOk);
  const auto own =
      KvDbHatchScaleContextData::cast(contexts->contextDataFor(hatch.get(), current.get()).get());
  ASSERT_FALSE(own->isDefaultRepresentation());
  // The representation's own loop: a larger square.
  own->hatchDataImpl()->loops = {polylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline)};
  own->hatchDataImpl()->loops[0].vertices =
      KvArray<KvGePoint2d>({{0, 0}, {40, 0}, {40, 40}, {0, 40}});

  const KvResBufPtr chain = kvdbObjectToResBufChain(hatch.get(), KvString());
  int32_t vertexCount = 0;
  for (KvResBufPtr b = chain; b; b = b->nextInChain())
    if (b->groupCode() == 93) vertexCount = b->intValue();
  EXPECT_EQ(vertexCount, 4);

  own->hatchDataImpl()->loops.clear();
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  ASSERT_EQ(hatch->readDxf(*bag), eOk);
  ASSERT_EQ(own->hatchDataImpl()->loops.size(), 1u);
  EXPECT_EQ(own->hatchDataImpl()->loops[0].vertices.length(), 4);
  // The hatch keeps its own triangle.
  EXPECT_EQ(KvDbHatchImpl::of(hatch.get())->loops_[0].vertices.length(), 3);
}

// A caller's list of a dimension shows the representation of the current scale, and read back it
// goes to that representation; the dimension's own placement stays as it was. A kind that keeps
// one definition point for every scale (the arc dimension) lists its own.
TEST_F(KvDbAnnotScaleContextDataTest, DimensionBagFilerCarriesTheCurrentScalesRepresentation) {
  auto firstOf = [](const KvResBufPtr& chain, int32_t code) {
    for (KvResBufPtr b = chain; b; b = b->nextInChain())
      if (b->groupCode() == code) return b;
    return KvResBufPtr();
  };
  struct Case {
    const char* name;
    bool arc;
  };
  for (const Case c : {Case{"rotated", false}, Case{"arc", true}}) {
    SCOPED_TRACE(c.name);
    database->assignCANNOSCALE(scale(u"1:1"));
    KvSmartPtr<KvDbDimension> d;
    if (c.arc)
      d = KvSmartPtr<KvDbDimension>(KvDbArcDimension::createInstance().get());
    else
      d = KvSmartPtr<KvDbDimension>(KvDbRotatedDimension::createInstance().get());
    database->addObject(d.get(), database->namedObjectsDictionaryId());
    d->putDimBlockId(database->modelSpaceBlockId(), false);
    const KvGePoint3d ownText(1, 2, 0), ownPoint(3, 3, 0), scaledText(5, 6, 0),
        scaledPoint(9, 8, 0);
    KvDbDimensionImpl::of(d.get())->definitionPoint_ = ownPoint;
    d->putTextPosition(ownText);
    d->putTextRotation(0.25);
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(d.get());
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(pe->attachContext(d.get(), scale(u"1:50")), eOk);
    database->assignCANNOSCALE(scale(u"1:50"));
    d->putTextPosition(scaledText);
    d->putTextRotation(0.75);
    d->putArrowFirstFlipped(true);
    d->useSetTextPosition();
    if (!c.arc) static_cast<KvDbRotatedDimension*>(d.get())->putDimLinePoint(scaledPoint);

    const KvResBufPtr chain = kvdbObjectToResBufChain(d.get(), KvString());
    EXPECT_TRUE(holdsPoint(chain, 11, scaledText));
    EXPECT_TRUE(holdsPoint(chain, 10, c.arc ? ownPoint : scaledPoint));
    ASSERT_TRUE(firstOf(chain, 53));
    EXPECT_DOUBLE_EQ(firstOf(chain, 53)->doubleValue(), 0.75);
    ASSERT_TRUE(firstOf(chain, 74));
    EXPECT_EQ(firstOf(chain, 74)->int16Value(), 1);
    ASSERT_TRUE(firstOf(chain, 70));
    EXPECT_NE(firstOf(chain, 70)->int16Value() & 128, 0);

    // The representation changed in between comes back from the list.
    d->putTextPosition(KvGePoint3d(0, 0, 0));
    d->putTextRotation(0.0);
    d->putArrowFirstFlipped(false);
    d->useDefaultTextPosition();
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
    ASSERT_EQ(d->readDxf(*bag), eOk);
    EXPECT_TRUE(d->fetchTextPosition().isEqualTo(scaledText));
    EXPECT_DOUBLE_EQ(d->fetchTextRotation(), 0.75);
    EXPECT_TRUE(d->isArrowFirstFlipped());
    EXPECT_FALSE(d->isUsingDefaultTextPosition());
    // The dimension's own, at the default's scale.
    database->assignCANNOSCALE(scale(u"1:1"));
    EXPECT_TRUE(d->fetchTextPosition().isEqualTo(ownText));
    EXPECT_DOUBLE_EQ(d->fetchTextRotation(), 0.25);
    EXPECT_FALSE(d->isArrowFirstFlipped());
    EXPECT_TRUE(d->isUsingDefaultTextPosition());
    EXPECT_TRUE(KvDbDimensionImpl::of(d.get())->definitionPoint_.isEqualTo(ownPoint));
  }
  database->assignCANNOSCALE(scale(u"1:1"));
}

}  // namespace kvdbannotscalecontextdatatest
