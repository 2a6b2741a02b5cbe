#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>
#include <string>

#include "KvDbCircle.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbGeoPositionMarker.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbObjectImpl.h"
#include "KvDbRecordingDraw.h"
#include "KvGeExtents3d.h"
#include "KvError.h"
#include "KvGiContext.h"
#include "KvTestSupport.h"

namespace kvdbgeopositionmarkertest {

namespace {

constexpr int32_t kStandardDisplay = 2;

class GeoPositionMarker : public KvDbEntitiesTest {
 protected:
  static KvDbGeoPositionMarkerPtr open(KvDbObjectId id,
                                       KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbGeoPositionMarker::query(id.openOrThrow(mode).get());
  }

  // A marker at (10,20,0) with radius 2, gap 0.5, frame on and a note aligned by alignment.
  KvDbGeoPositionMarkerPtr newMarker(int32_t alignment, bool withNote = true) {
    const auto marker = KvDbGeoPositionMarker::createInstance();
    marker->setPosition(KvGePoint3d(10, 20, 0));
    marker->setRadius(2.0);
    marker->setLandingGap(0.5);
    marker->setNotes(KvString(u"Survey point A"));
    marker->setEnableFrameText(true);
    marker->setTextAlignmentType(alignment);
    if (withNote) {
      const auto note = KvDbMText::createInstance();
      note->putContents(KvString(u"Survey point A"));
      note->putLocation(KvGePoint3d(15, 25, 0));
      note->putTextHeight(1.5);
      note->putWidth(12.0);
      marker->setMText(note.get());
    }
    return marker;
  }

  static void expectSameMarker(KvDbObjectId a, KvDbObjectId b) {
    const auto x = open(a);
    const auto y = open(b);
    EXPECT_EQ(x->position(), y->position());
    EXPECT_EQ(x->radius(), y->radius());
    EXPECT_EQ(x->landingGap(), y->landingGap());
    EXPECT_EQ(x->notes(), y->notes());
    EXPECT_EQ(x->enableFrameText(), y->enableFrameText());
    ASSERT_EQ(x->mtext() == nullptr, y->mtext() == nullptr);
    // The alignment travels only as the note's attachment.
    if (!x->mtext()) return;
    EXPECT_EQ(x->textAlignmentType(), y->textAlignmentType());
    EXPECT_EQ(y->mtext()->fetchAttachment(), x->textAlignmentType() + 1);
    EXPECT_EQ(x->mtext()->fetchContents(), y->mtext()->fetchContents());
    EXPECT_EQ(x->mtext()->fetchLocation(), y->mtext()->fetchLocation());
    EXPECT_EQ(x->mtext()->fetchTextHeight(), y->mtext()->fetchTextHeight());
    EXPECT_EQ(x->mtext()->fetchWidth(), y->mtext()->fetchWidth());
  }

  // Reads an ASCII DXF record (after its "0 POSITIONMARKER") into the resident marker id.
  KvResult readDxfInto(KvDbObjectId id, const std::string& text, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(id);
    KvSmartPtr<KvDbDxfFiler> filer(KvDbAsciiDxfFilerImpl::createInstance().get());
    filer->setController(loader.get());
    filer->nextGroupCode();
    KvString name;
    filer->readString(name);
    return id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }

  static std::string textOf(const Groups& groups) {
    std::string text;
    for (const auto& [code, value] : groups)
      text += std::to_string(code) + "\n" + value + "\n";
    return text + "0\nEOF\n";
  }
};

TEST_F(GeoPositionMarker, RoundTripsThroughDwgWithTheNoteInsideTheRecord) {
  for (const bool withNote : {true, false}) {
    const KvDbObjectId source = add(newMarker(KvDbGeoPositionMarker::kRightAlignment, withNote).get());
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(std::to_string(int(version)) + (withNote ? " note" : " no note"));
      const KvArray<uint8_t> bytes = writeDwg(source, version);
      const KvDbObjectId read = readDwg(KvDbGeoPositionMarker::staticClass(), bytes, version);
      expectSameMarker(source, read);
      if (withNote) {
        EXPECT_EQ(open(read)->mtext()->fetchAttachment(), 3);
      }
      EXPECT_EQ(writeDwg(read, version), bytes);
    }
  }
}

TEST_F(GeoPositionMarker, RoundTripsThroughDxfAsciiAndBinary) {
  const KvDbObjectId source = add(newMarker(4).get());
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const std::string text = writeDxf(source, version, binary);
      KvSmartPtr<KvDbObject> loaded;
      try {
        loaded = loadDxf(database.get(), text, version, binary);
      } catch (const KvError& e) {
        FAIL() << e.fullText().toAnsi();
      }
      ASSERT_TRUE(KvDbGeoPositionMarker::query(loaded.get()));
      const KvDbObjectId read = loaded->id();
      loaded = nullptr;
      expectSameMarker(source, read);
      // Written again the record is the same but for its own handle.
      if (binary) continue;
      const auto withoutHandle = [](Groups groups) {
        std::erase_if(groups, [](const auto& g) { return g.first == 5; });
        return groups;
      };
      EXPECT_EQ(withoutHandle(dxfGroups(writeDxf(read, version))),
                withoutHandle(dxfGroups(text)));
    }
  }
}

TEST_F(GeoPositionMarker, DxfGroupsComeInTheirOrderWithTheEmbeddedNote) {
  const KvDbObjectId id = add(newMarker(4).get());
  std::string written;
  try {
    written = writeDxf(id, KvDb::kDwgAC1032);
  } catch (const KvError& e) {
    FAIL() << e.fullText().toAnsi();
  }
  const Groups groups = dxfGroups(written, 100, "AcDbGeoPositionMarker");
  ASSERT_GE(groups.size(), 11u);
  const Groups head(groups.begin(), groups.begin() + 11);
  const Groups expected = {{100, "AcDbGeoPositionMarker"},
                           {90, "0"},
                           {10, "10.0"},
                           {20, "20.0"},
                           {30, "0.0"},
                           {40, "2.0"},
                           {1, "Survey point A"},
                           {40, "0.5"},
                           {290, "1"},
                           {280, "0"},
                           {290, "1"}};
  EXPECT_EQ(head, expected);
  EXPECT_EQ(groups[11], std::make_pair(101, std::string("Embedded Object")));
  // Alignment 4 is filed as the note's attachment 5; the marker's own note keeps its own.
  EXPECT_EQ(groupValue(Groups(groups.begin() + 12, groups.end()), 71), "5");
  EXPECT_EQ(open(id)->mtext()->fetchAttachment(), 1);
  const KvDbObjectId bareId = add(newMarker(0, false).get());
  const Groups bare = dxfGroups(writeDxf(bareId, KvDb::kDwgAC1032), 100, "AcDbGeoPositionMarker");
  EXPECT_EQ(bare.back(), std::make_pair(290, std::string("0")));
}

TEST_F(GeoPositionMarker, DxfGroupsOutOfOrderMakeAProxy) {
  const KvDbObjectId source = add(newMarker(0, false).get());
  const Groups whole = dxfGroups(writeDxf(source, KvDb::kDwgAC1032));
  const struct {
    const char* what;
    int first, second;  // swapped codes, first occurrence of each after the marker
    KvResult expected;
  } kCases[] = {
      {"as written", 0, 0, eOk},
      {"radius and notes swapped", 40, 1, eMakeMeProxy},
      {"type and position swapped", 90, 10, eMakeMeProxy},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Groups groups = whole;
    size_t marker = 0;
    while (groups[marker] != std::make_pair(100, std::string("AcDbGeoPositionMarker"))) ++marker;
    if (c.first != 0) {
      size_t a = marker, b = marker;
      while (groups[a].first != c.first) ++a;
      while (groups[b].first != c.second) ++b;
      std::swap(groups[a], groups[b]);
    }
    const KvDbObjectId into = add(KvDbGeoPositionMarker::createInstance().get());
    EXPECT_EQ(readDxfInto(into, textOf(groups), KvDb::kDwgAC1032), c.expected);
  }
}

TEST_F(GeoPositionMarker, NewMarkerTakesItsSizesFromTheDrawing) {
  const struct {
    double size, radius, gap;
  } kCases[] = {{0.0, 6.0, 0.0}, {3.0, 3.0, 1.5}, {-2.0, 6.0, -1.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    database->databaseImpl()->header_.vars.GEOMARKPOSITIONSIZE = c.size;
    const auto marker = KvDbGeoPositionMarker::createInstance();
    EXPECT_EQ(marker->radius(), 6.0);
    EXPECT_EQ(marker->landingGap(), 0.1);
    ASSERT_EQ(marker->applyDatabaseDefaults(database.get()), eOk);
    EXPECT_EQ(marker->radius(), c.radius);
    EXPECT_EQ(marker->landingGap(), c.gap);
  }
}

// The note takes the marker's properties when a changed marker closes, not while a read runs.
TEST_F(GeoPositionMarker, TheNoteTakesTheMarkersPropertiesOnClosing) {
  const KvDbObjectId id = add(newMarker(0).get());
  const auto recolour = [&](int16_t index) {
    const auto marker = open(id, KvDb::openForWriting);
    ASSERT_EQ(marker->putColorIndex(index), eOk);
    marker->recordGraphicsModified(true);
  };
  recolour(3);
  EXPECT_EQ(open(id)->mtext()->fetchColorIndex(), 3);
  database->databaseImpl()->isLoadingFlag_ = true;
  recolour(5);
  database->databaseImpl()->isLoadingFlag_ = false;
  EXPECT_EQ(open(id)->mtext()->fetchColorIndex(), 3);
}

// The cross lies in the plane of the note: a normal other than Z turns it about the position.
TEST_F(GeoPositionMarker, ThePlaneFollowsTheNotesNormal) {
  const struct {
    KvGeVector3d normal;
    KvGePoint3d up;  // where (x, y + r, z) lands
  } cases[] = {
      {KvGeVector3d(0, 0, 1), KvGePoint3d(10, 22, 0)},
      {KvGeVector3d(0, 0, -1), KvGePoint3d(10, 18, 0)},
      {KvGeVector3d(1, 0, 0), KvGePoint3d(10, 22, 0)},
      {KvGeVector3d(0, 1, 0), KvGePoint3d(10, 20, -2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.normal.x << " " << c.normal.y << " " << c.normal.z);
    const auto marker = newMarker(0);
    marker->mtext()->putNormal(c.normal);
    EXPECT_TRUE(marker->normal().equalsComponentwiseByDefault(c.normal));
    EXPECT_TRUE((marker->planeMatrix() * KvGePoint3d(10, 22, 0)).isEqualTo(c.up));
    EXPECT_TRUE((marker->planeMatrix() * KvGePoint3d(10, 20, 0)).isEqualTo(KvGePoint3d(10, 20, 0)));
  }
  EXPECT_TRUE(newMarker(0, false)->normal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(errorRaisedBy([] { KvDbGeoPositionMarker::createInstance()->applyDatabaseDefaults(nullptr); }),
            eNoDatabase);
}

TEST_F(GeoPositionMarker, TransformScalesRadiusAndGapByTheLargestAxis) {
  const struct {
    const char* what;
    KvGeMatrix3d matrix;
    double factor;
  } kCases[] = {
      {"uniform 2", KvGeMatrix3d::uniformScaleMatrix(2.0), 2.0},
      {"x 1, y 3, z 1", KvGeMatrix3d::scaleMatrix(KvGeScale3d(1.0, 3.0, 1.0)), 3.0},
      {"move", KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, 0)), 1.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto marker = newMarker(0);
    ASSERT_EQ(marker->transformByMatrix(c.matrix), eOk);
    EXPECT_DOUBLE_EQ(marker->radius(), 2.0 * c.factor);
    EXPECT_DOUBLE_EQ(marker->landingGap(), 0.5 * c.factor);
    EXPECT_TRUE(marker->position().isEqualTo(c.matrix * KvGePoint3d(10, 20, 0)));
    EXPECT_TRUE(marker->mtext()->fetchLocation().isEqualTo(c.matrix * KvGePoint3d(15, 25, 0)));
  }
}

TEST_F(GeoPositionMarker, DrawsCircleCrossLeaderAndFrame) {
  const KvDbObjectId id = add(newMarker(0).get());
  {
    KvRecordingWorldDraw draw(kStandardDisplay);
    EXPECT_TRUE(open(id)->drawWorld(&draw));
    const auto& prims = draw.primitives();
    ASSERT_EQ(prims.size(), 5u);
    EXPECT_EQ(prims[0].kind, "circle");
    EXPECT_EQ(prims[0].radius, 2.0);
    EXPECT_TRUE(prims[1].points[0].isEqualTo(KvGePoint3d(10, 22, 0)));
    EXPECT_TRUE(prims[1].points[1].isEqualTo(KvGePoint3d(10, 18, 0)));
    EXPECT_TRUE(prims[2].points[0].isEqualTo(KvGePoint3d(12, 20, 0)));
    EXPECT_TRUE(prims[2].points[1].isEqualTo(KvGePoint3d(8, 20, 0)));
    // The leader starts on the circle and the frame is closed.
    EXPECT_NEAR(prims[3].points[0].distanceTo(KvGePoint3d(10, 20, 0)), 2.0, 1e-9);
    ASSERT_EQ(prims[4].points.size(), 5u);
    EXPECT_TRUE(prims[4].points[0].isEqualTo(prims[4].points[4]));
  }
  {
    // Other kinds leave room for the pin of the viewport pass.
    KvRecordingWorldDraw draw(4);
    EXPECT_FALSE(open(id)->drawWorld(&draw));
  }
  {
    // Without the frame the note stands alone: circle, cross and leader.
    open(id, KvDb::openForWriting)->setEnableFrameText(false);
    KvRecordingWorldDraw draw(kStandardDisplay);
    EXPECT_TRUE(open(id)->drawWorld(&draw));
    EXPECT_EQ(draw.primitives().size(), 4u);
    KvRecordingTraits traits;
    EXPECT_EQ(open(id)->applyTraits(&traits) & 0x100u, 0x100u) << "the marker's attribute flag";
  }
  // A marker of radius 0 draws nothing, its note neither.
  open(id, KvDb::openForWriting)->setRadius(0.0);
  KvRecordingWorldDraw draw(kStandardDisplay);
  EXPECT_TRUE(open(id)->drawWorld(&draw));
  EXPECT_TRUE(draw.primitives().empty());
}

TEST_F(GeoPositionMarker, ExtentsAndExplodeCoverCircleAndNote) {
  const KvDbObjectId bare = add(newMarker(0, false).get());
  KvGeExtents3d box;
  ASSERT_EQ(open(bare)->geometricExtents(box), eOk);
  EXPECT_TRUE(box.minPoint.isEqualTo(KvGePoint3d(8, 18, 0)));
  EXPECT_TRUE(box.maxPoint.isEqualTo(KvGePoint3d(12, 22, 0)));
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(open(bare)->explodeDefault(pieces), eOk);
  ASSERT_EQ(pieces.length(), 3);
  EXPECT_TRUE(KvSmartPtr<KvDbCircle>::queryFrom(pieces[0].get()));
  EXPECT_TRUE(KvSmartPtr<KvDbLine>::queryFrom(pieces[1].get()));
  EXPECT_TRUE(KvSmartPtr<KvDbLine>::queryFrom(pieces[2].get()));

  const KvDbObjectId noted = add(newMarker(0).get());
  KvArray<KvDbObjectPtr> more;
  ASSERT_EQ(open(noted)->explodeDefault(more), eOk);
  // Circle, two arms, the leader, the note and the four sides of the frame.
  ASSERT_EQ(more.length(), 9);
  EXPECT_TRUE(KvSmartPtr<KvDbMText>::queryFrom(more[4].get()));
  EXPECT_EQ(KvSmartPtr<KvDbMText>::queryFrom(more[4].get())->fetchContents(),
            KvString(u"Survey point A"));
}

// A drawing context over one database.
class MarkerContext : public KvGiDummyContext<KvGiContext> {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvDbDatabase* database() const override { return drawing; }
  KvDbDatabase* drawing = nullptr;
};

// A recording view that keeps every matrix pushed onto its geometry.
class PushRecordingGeometry : public KvRecordingGeometry {
 public:
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override {
    pushed.push_back(matrix);
    KvRecordingGeometry::pushTransformMatrix(matrix);
  }
  std::vector<KvGeMatrix3d> pushed;
};

class PinView : public KvRecordingViewportDraw {
 public:
  PinView() : KvRecordingViewportDraw(4) { traits_.sink = &pins; }
  KvGiViewportGeometry& viewportGeometry() const override { return pins; }
  KvGiGeometry& anyGeometry() const override { return pins; }
  mutable PushRecordingGeometry pins;
};

// The pin of the viewport pass: a grey needle of 11 x 2 and a yellow head of 13 x 13 vertices,
// one 25th of the smaller view side tall per unit, under the pin's draw flag; only for views of
// the marker's own drawing.
TEST_F(GeoPositionMarker, ThePinStandsOnThePositionSizedToTheView) {
  const KvDbObjectId id = add(newMarker(0, false).get());
  MarkerContext own;
  own.drawing = database.get();
  PinView view;
  view.context = &own;
  view.recordedTraits().drawFlags = 0x5;
  open(id)->drawViewport(&view);
  const auto& prims = view.pins.primitives;
  ASSERT_EQ(prims.size(), 2u);
  // The recording view's corners are (-1, -1) and (1, 1): s = 2, a unit is 2 / 25, and the
  // marker at (10, 20, 0) lies in the XY plane.
  ASSERT_EQ(view.pins.pushed.size(), 1u);
  const double unit = 2.0 / 25.0;
  const KvGeMatrix3d& placed = view.pins.pushed[0];
  EXPECT_TRUE((placed * KvGePoint3d(0, 0, 0)).isEqualTo(KvGePoint3d(10, 20, 0)));
  EXPECT_TRUE((placed * KvGePoint3d(1, 1, 1)).isEqualTo(KvGePoint3d(10 + unit, 20 + unit, unit)));
  EXPECT_TRUE(view.pins.stack.empty()) << "the pin's transformation is popped";
  EXPECT_EQ(prims[0].kind, "mesh");
  EXPECT_EQ(prims[0].rows, 11);
  EXPECT_EQ(prims[0].columns, 2);
  EXPECT_EQ(prims[0].color.red(), 200);
  EXPECT_EQ(prims[0].color.green(), 200);
  EXPECT_EQ(prims[0].color.blue(), 200);
  EXPECT_EQ(prims[0].fillType, 1);
  ASSERT_EQ(prims[0].points.size(), 22u);
  for (size_t i = 0; i < 22; ++i) {
    // Every needle vertex lies 0.05 from the axis, at height 0 or 0.75, ten steps once round.
    const KvGePoint3d& v = prims[0].points[i];
    EXPECT_NEAR(std::hypot(v.x, v.y), 0.05, 1e-12);
    EXPECT_NEAR(v.z, i % 2 ? 0.75 : 0.0, 1e-12);
  }
  EXPECT_TRUE(prims[0].points[0].isEqualTo(prims[0].points[20]));
  EXPECT_NEAR(std::atan2(prims[0].points[2].y, prims[0].points[2].x), std::numbers::pi / 5, 1e-12);
  EXPECT_EQ(prims[1].kind, "mesh");
  EXPECT_EQ(prims[1].rows, 13);
  EXPECT_EQ(prims[1].columns, 13);
  EXPECT_EQ(prims[1].color.red(), 255);
  EXPECT_EQ(prims[1].color.green(), 255);
  EXPECT_EQ(prims[1].color.blue(), 0);
  ASSERT_EQ(prims[1].points.size(), 169u);
  // The head is a sphere of 0.25 about the needle's top, from its top (first row) to its
  // bottom (last row).
  for (const KvGePoint3d& v : prims[1].points)
    EXPECT_NEAR(v.distanceTo(KvGePoint3d(0, 0, 0.75)), 0.25, 1e-12);
  EXPECT_TRUE(prims[1].points[0].isEqualTo(KvGePoint3d(0, 0, 1.0)));
  EXPECT_TRUE(prims[1].points[168].isEqualTo(KvGePoint3d(0, 0, 0.5)));
  for (const KvRecordedPrimitive& p : prims)
    EXPECT_EQ(p.drawFlags, 0x200005u);
  EXPECT_EQ(view.recordedTraits().getDrawFlags(), 0x5u);

  // Views of another drawing, or without a context, get no pin.
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  MarkerContext foreign;
  foreign.drawing = other.get();
  KvRecordingViewportDraw elsewhere(4);
  elsewhere.context = &foreign;
  open(id)->drawViewport(&elsewhere);
  EXPECT_TRUE(elsewhere.primitives().empty());
  KvRecordingViewportDraw bare(4);
  open(id)->drawViewport(&bare);
  EXPECT_TRUE(bare.primitives().empty());
}

// Release 12 has no marker: saving to it puts the marker's pieces in its place, under its
// identity; newer versions keep the marker.
class GeoPositionMarkerSave : public KvDbDimStyleTest {};

TEST_F(GeoPositionMarkerSave, ReleaseTwelveTakesThePiecesInItsPlace) {
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1009}) {
    SCOPED_TRACE(int(version));
    const auto marker = KvDbGeoPositionMarker::createInstance();
    marker->setPosition(KvGePoint3d(10, 20, 0));
    marker->setRadius(2.0);
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(
            database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(marker.get());
    marker->downgradeToRead();
    {
      const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), 0, version);
    }
    const KvDbObjectPtr now = id.openOrThrow(KvDb::openForReading, true);
    EXPECT_EQ(KvDbGeoPositionMarker::query(now.get()) != nullptr, version != KvDb::kDwgAC1009)
        << now->dynamicClass()->className().toAnsi();
  }
}

}  // namespace

}  // namespace kvdbgeopositionmarkertest
