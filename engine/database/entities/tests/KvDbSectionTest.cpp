// The section entity, its settings object and the drawing's section manager: their values, the
// built-in settings, the back line, and their DWG and DXF records read back field by field and
// written again to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbHeaderVariables.h"
#include "KvDbLine.h"
#include "KvDbObjectImpl.h"
#include "KvDbSection.h"
#include "KvDbSectionManager.h"
#include "KvDbSectionSettings.h"
#include "KvDbVisualStyle.h"
#include "KvDwgFileStream.h"
#include "KvGeMatrix3d.h"
#include "KvGiVisualStyleImpl.h"
#include "KvResBuf.h"

namespace kvdbsectiontest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

KvCmColor trueColor(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  return c;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The value of the first group of the code at or after the group index, or "" when none.
std::string valueOf(const Groups& groups, int code, size_t from = 0) {
  for (size_t i = from; i < groups.size(); ++i)
    if (groups[i].first == code) return groups[i].second;
  return std::string();
}

struct SectionValues {
  int32_t state;
  KvString name;
  KvGeVector3d direction;
  double top, bottom;
  int32_t transparency;
  KvCmColor fill;
  bool live, backOnNormalSide;
  int32_t lineCount;
  std::vector<KvGePoint3d> points;
  KvDbObjectId settings;
};

SectionValues valuesOf(const KvDbSection& s) {
  SectionValues v{s.fetchState(),
                  s.fetchName(),
                  s.fetchVerticalDirection(),
                  s.fetchTopHeight(),
                  s.fetchBottomHeight(),
                  s.fetchIndicatorTransparency(),
                  s.fetchIndicatorFillColor(),
                  s.isLiveSectionEnabled(),
                  s.isBackOnNormalSide(),
                  s.fetchSectionLineCount(),
                  {},
                  s.storedSettingsId()};
  for (const KvGePoint3d& p : s.fetchAllPoints()) v.points.push_back(p);
  return v;
}

void expectSameSection(const SectionValues& a, const SectionValues& b, bool sameSettingsId) {
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(std::string(a.name.toAnsi()), b.name.toAnsi());
  EXPECT_LE((a.direction - b.direction).length(), 1e-12);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.bottom, b.bottom);
  EXPECT_EQ(a.transparency, b.transparency);
  EXPECT_TRUE(a.fill == b.fill) << a.fill.displayText().toAnsi() << " / "
                                << b.fill.displayText().toAnsi();
  EXPECT_EQ(a.live, b.live);
  EXPECT_EQ(a.backOnNormalSide, b.backOnNormalSide);
  EXPECT_EQ(a.lineCount, b.lineCount);
  ASSERT_EQ(a.points.size(), b.points.size());
  for (size_t i = 0; i < a.points.size(); ++i)
    EXPECT_LE(a.points[i].distanceTo(b.points[i]), 1e-12) << i;
  if (sameSettingsId) EXPECT_EQ(a.settings, b.settings);
}

class Sections : public KvDbEntitiesTest {
 protected:
  // A boundary section of three points along +X with its own back line, live, named, with a
  // true-colour band.
  KvSmartPtr<KvDbSection> boundarySection() {
    KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
        KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(9, 1, 0)},
        KvGeVector3d(0, 0, 2));
    s->putName(KvString(u"Cut A-A"));
    s->putState(KvDbSection::kBoundary);
    EXPECT_EQ(s->putTopHeight(7.5), eOk);
    EXPECT_EQ(s->putBottomHeight(0.25), eOk);
    s->putIndicatorTransparency(35);
    s->putIndicatorFillColor(trueColor(10, 200, 30));
    s->putLiveSectionEnabled(true);
    return s;
  }

  // The test drawing has no named objects dictionary; the block owns the object instead.
  KvDbObjectId addObject(KvDbObject* object) {
    return database->addObject(object, drawing->modelSpace);
  }

  void checkIndicatorStyle(KvDbObjectId id);
  KvSmartPtr<KvDbSection> sectionFromDxf(int32_t state, int32_t count,
                                         const std::vector<KvGePoint3d>& line,
                                         const std::vector<KvGePoint3d>& back);
  void checkManagerList(KvDbObjectId named, const std::vector<KvDbObjectId>& expected);

  // A settings object with changes in two types.
  KvDbObjectId changedSettings() {
    KvSmartPtr<KvDbSectionSettings> s = KvDbSectionSettings::createInstance();
    s->putCurrentSectionType(4);
    s->putGeometryVisible(4, 8 | 16, false);
    s->putFaceTransparency(4, 2, 42);
    s->putHatchPattern(1, 2, 2, KvString(u"ANSI31"));
    s->putEdgeTransparency(1, 1, 12);
    const KvDbObjectId id = addObject(s.get());
    return id;
  }
};

}  // namespace

// --- settings -----------------------------------------------------------------------------------

TEST_F(Sections, BuiltInSettingsAnswerEveryTypeAndKindNeverSet) {
  KvSmartPtr<KvDbSectionSettings> s = KvDbSectionSettings::createInstance();
  EXPECT_EQ(s->fetchCurrentSectionType(), 2);
  EXPECT_TRUE(s->fetchTypeSettings().empty());
  const struct {
    int32_t type, kind;
    bool visible, hatchVisible;
    int16_t colorIndex;  // 256 by layer
    const char* layer;
    const char* linetype;
    int32_t lineWeight, faceTransparency;
  } cases[] = {
      {2, 1, false, false, 256, "0", "Continuous", -1, 0},  // no built-in record
      {2, 2, true, true, 8, "0", "Continuous", -1, 0},
      {2, 8, false, false, 1, "0", "DASHED", -1, 0},
      {4, 1, true, false, 256, "0", "Continuous", -1, 0},
      {4, 2, true, true, 8, "0", "Continuous", -1, 0},
      {4, 8, false, false, 1, "0", "DASHED", -1, 0},
      {1, 1, false, false, 8, "", "Continuous", -3, 0},
      {1, 2, true, true, 8, "", "Continuous", -3, 0},
      {1, 8, false, false, 1, "", "DASHED", -3, 50},
      {7, 4, false, false, 256, "0", "Continuous", -1, 0},  // a type without built-in values
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.kind));
    EXPECT_EQ(s->isGeometryVisible(c.type, c.kind), c.visible);
    EXPECT_EQ(s->isHatchVisible(c.type, c.kind), c.hatchVisible);
    EXPECT_EQ(s->fetchColor(c.type, c.kind).indexValue(), c.colorIndex);
    EXPECT_EQ(std::string(s->fetchLayer(c.type, c.kind).toAnsi()), c.layer);
    EXPECT_EQ(std::string(s->fetchLinetype(c.type, c.kind).toAnsi()), c.linetype);
    EXPECT_EQ(s->fetchLineWeight(c.type, c.kind), c.lineWeight);
    EXPECT_EQ(s->fetchFaceTransparency(c.type, c.kind), c.faceTransparency);
    EXPECT_EQ(std::string(s->fetchPlotStyleName(c.type, c.kind).toAnsi()), "ByColor");
    EXPECT_EQ(s->fetchHatchSpacing(c.type, c.kind), 1.0);
  }
  int32_t patternType = -5;
  KvString patternName(u"untouched");
  s->fetchHatchPattern(4, 0, patternType, patternName);
  EXPECT_EQ(patternType, -5) << "a mask without a kind leaves the outputs";
  s->fetchHatchPattern(4, 8 | 2, patternType, patternName);
  EXPECT_EQ(patternType, 1) << "the first kind of the mask is 2";
  EXPECT_EQ(std::string(patternName.toAnsi()), "SOLID");
  EXPECT_TRUE(s->fetchTypeSettings().empty()) << "queries change nothing that is filed";
}

TEST_F(Sections, AChangeStartsFromTheDefaultsAndKeepsWhatEarlierChangesStored) {
  KvSmartPtr<KvDbSectionSettings> s = KvDbSectionSettings::createInstance();
  s->putGeometryVisible(4, 8, false);
  ASSERT_EQ(s->fetchTypeSettings().size(), 1u);
  const KvDbSectionTypeSettings& four = s->fetchTypeSettings().at(4);
  ASSERT_EQ(four.geometrySettings.size(), 1u);
  const KvDbSectionGeometrySettings& foreground = four.geometrySettings.at(8);
  EXPECT_EQ(foreground.kind, 8);
  EXPECT_EQ(std::string(foreground.linetype.toAnsi()), "DASHED") << "a copy of the built-in record";
  EXPECT_EQ(foreground.color.indexValue(), 1);
  EXPECT_FALSE(foreground.visible);

  // A change through a mask of two kinds keeps a kind changed before.
  s->putFaceTransparency(4, 1, 30);
  s->putGeometryVisible(4, 1 | 2, false);
  EXPECT_EQ(s->fetchFaceTransparency(4, 1), 30);
  EXPECT_FALSE(s->isGeometryVisible(4, 1));
  EXPECT_FALSE(s->isGeometryVisible(4, 2));
  EXPECT_TRUE(s->isHatchVisible(4, 2)) << "the fill record started from its built-in values";
  // A type without built-in values gets records under the kind they are stored for.
  s->putHatchVisible(9, 16, true);
  EXPECT_EQ(s->fetchTypeSettings().at(9).geometrySettings.at(16).kind, 16);
  EXPECT_TRUE(s->isHatchVisible(9, 16));
  EXPECT_FALSE(s->isHatchVisible(9, 8));
}

TEST_F(Sections, SettingsRecordsReadBackFieldByFieldAndWriteTheSameBytes) {
  const KvDbObjectId first = add(KvDbTestEntity::create().get());
  const KvDbObjectId second = add(KvDbTestEntity::create().get());
  const KvDbObjectId id = changedSettings();
  // Give type 1 an id list, a link and a true colour through an edited DXF record.
  std::string text = writeDxf(id, KvDb::kDwgR2018);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string firstHandle = first.handleValue().toHexText().toAnsi();
  const std::string secondHandle = second.handleValue().toHexText().toAnsi();
  text = replaced(text, nl + " 92" + nl + "        0" + nl + "331" + nl + "0" + nl,
                  nl + " 92" + nl + "        2" + nl + "330" + nl + firstHandle + nl + "330" + nl +
                      secondHandle + nl + "331" + nl + secondHandle + nl);
  text = replaced(text, nl + "  1" + nl + nl, nl + "  1" + nl + "linked name" + nl);
  text = replaced(text, nl + " 62" + nl + "     8" + nl,
                  nl + " 62" + nl + "     5" + nl + "420" + nl + "  1122867" + nl);
  KvSmartPtr<KvDbSectionSettings> edited =
      KvDbSectionSettings::query(loadDxf(database.get(), text, KvDb::kDwgR2018).get());
  ASSERT_TRUE(edited) << "a SECTION_SETTINGS record is read by the settings class";
  const KvDbObjectId editedId = edited->id();
  const std::map<int32_t, KvDbSectionTypeSettings> expected = edited->fetchTypeSettings();
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_EQ(expected.at(1).objectList.size(), 2u);
  EXPECT_EQ(expected.at(1).objectList[0], first);
  EXPECT_EQ(expected.at(1).linkedObject, second);
  EXPECT_EQ(std::string(expected.at(1).linkedName.toAnsi()), "linked name");
  EXPECT_TRUE(expected.at(1).geometrySettings.begin()->second.color.isRgb());
  EXPECT_EQ(expected.at(4).geometrySettings.at(2).faceTransparency, 42);
  EXPECT_EQ(edited->fetchCurrentSectionType(), 4);
  edited = nullptr;  // closes it

  for (const KvDb::DwgVersion version : {KvDb::kDwgR2007, KvDb::kDwgR2010, KvDb::kDwgAC1027,
                                         KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(editedId, version);
    const KvDbObjectId back = readDwg(KvDbSectionSettings::staticClass(), bytes, version);
    KvSmartPtr<KvDbSectionSettings> read =
        KvDbSectionSettings::query(back.openOrThrow().get());
    EXPECT_EQ(read->fetchCurrentSectionType(), 4);
    EXPECT_TRUE(read->fetchTypeSettings() == expected);
    EXPECT_EQ(writeDwg(back, version), bytes);
  }
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary DXF" : "DXF");
    const std::string written = writeDxf(editedId, KvDb::kDwgR2018, binary);
    KvSmartPtr<KvDbSectionSettings> read =
        KvDbSectionSettings::query(loadDxf(database.get(), written, KvDb::kDwgR2018, binary).get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->fetchTypeSettings() == expected);
    const KvDbObjectId readId = read->id();
    read = nullptr;  // closes it
    // The same record but for the new object's handle.
    const std::string again = writeDxf(readId, KvDb::kDwgR2018, binary);
    EXPECT_EQ(again.substr(again.find("AcDbSectionSettings")),
              written.substr(written.find("AcDbSectionSettings")));
  }
}

// The DWG record field by field after the common object fields: the current type and the count,
// then per type its fields and per geometry record the owning type, the kind, the flags, the
// colour, the texts, the numbers and the hatch; and the DXF groups in their order.
TEST_F(Sections, SettingsDwgFieldsAndDxfGroupsComeInTheirOrder) {
  KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
  settings->putFaceTransparency(2, 8, 30);
  const KvDbObjectId id = addObject(settings.get());
  settings = nullptr;  // closes it
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(bytes);
  const KvDbObjectId scratch = addObject(KvDbSectionSettings::createInstance().get());
  scratch.openOrThrow(KvDb::openForWriting)->KvDbObject::readDwgFields(in);
  EXPECT_EQ(in.readInt32(), 2) << "the current type";
  EXPECT_EQ(in.readInt32(), 1) << "one changed type";
  EXPECT_EQ(in.readInt32(), 2);
  EXPECT_EQ(in.readInt32(), 17) << "the option flags";
  EXPECT_EQ(in.readInt32(), 0) << "no objects";
  KvDbObjectId linked;
  in.readSoftPointerRef(linked);
  EXPECT_TRUE(linked.isNull());
  EXPECT_TRUE(in.readString().isEmpty());
  EXPECT_EQ(in.readInt32(), 1) << "one geometry record";
  EXPECT_EQ(in.readInt32(), 2) << "its type";
  EXPECT_EQ(in.readInt32(), 8) << "its kind";
  EXPECT_EQ(in.readInt32(), 4) << "only the fourth option flag";
  KvCmColor color;
  color.readDwg(in);
  EXPECT_EQ(color.indexValue(), 1);
  EXPECT_EQ(std::string(in.readString().toAnsi()), "0");
  EXPECT_EQ(std::string(in.readString().toAnsi()), "DASHED");
  EXPECT_EQ(in.readDouble(), 1.0);
  EXPECT_EQ(std::string(in.readString().toAnsi()), "ByColor");
  EXPECT_EQ(in.readInt32(), -1) << "the lineweight";
  EXPECT_EQ(in.readInt16(), 30) << "the face transparency";
  EXPECT_EQ(in.readInt16(), 0);
  EXPECT_EQ(in.readInt16(), 0) << "the pattern type";
  EXPECT_TRUE(in.readString().isEmpty());
  EXPECT_EQ(in.readDouble(), 0.0);
  EXPECT_EQ(in.readDouble(), 1.0);
  EXPECT_EQ(in.readDouble(), 1.0);

  // The DXF groups of the same record in their order, each block closed by its end text.
  std::vector<int> codes;
  for (const auto& group : dxfGroups(writeDxf(id, KvDb::kDwgR2018), 100, "AcDbSectionSettings"))
    codes.push_back(group.first);
  EXPECT_EQ(codes, (std::vector<int>{100, 90, 91, 1, 90,  91, 92, 331, 1, 93, 2,  90, 91, 92, 62,
                                     8,   6,  40, 1, 370, 70, 71, 72,  2, 41, 42, 43, 3,  3}));
  // A DWG record of pattern type 1 without a name reads the solid pattern.
  KvSmartPtr<KvDbSectionSettings> unnamed = KvDbSectionSettings::createInstance();
  unnamed->putHatchPattern(2, 8, 1, KvString());
  const KvDbObjectId unnamedId = addObject(unnamed.get());
  unnamed = nullptr;  // closes it
  const KvDbObjectId back = readDwg(KvDbSectionSettings::staticClass(),
                                    writeDwg(unnamedId, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  int32_t patternType = 0;
  KvString patternName;
  KvDbSectionSettings::query(back.openOrThrow().get())
      ->fetchHatchPattern(2, 8, patternType, patternName);
  EXPECT_EQ(patternType, 1);
  EXPECT_EQ(std::string(patternName.toAnsi()), "SOLID");
}

TEST_F(Sections, SettingsDxfRecordsOfNewAndDamagedObjects) {
  KvSmartPtr<KvDbSectionSettings> fresh = KvDbSectionSettings::createInstance();
  const KvDbObjectId freshId = addObject(fresh.get());
  fresh = nullptr;  // closes it
  const Groups groups = dxfGroups(writeDxf(freshId, KvDb::kDwgR2018), 100, "AcDbSectionSettings");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{90, "2"}));
  EXPECT_EQ(groups[2], (std::pair<int, std::string>{91, "0"}));

  const KvDbObjectId id = changedSettings();
  const std::string text = writeDxf(id, KvDb::kDwgR2018);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a type count followed by another group",
       replaced(text, nl + "  1" + nl + "SectionTypeSettings",
                nl + "  5" + nl + "SectionTypeSettings")},
      {"a geometry count followed by another group",
       replaced(text, nl + "  2" + nl + "SectionGeometrySettings",
                nl + "  4" + nl + "SectionGeometrySettings")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The reader refuses the record; the loader names it to the host and keeps nothing of it.
    const size_t warned = host.warnings.size();
    EXPECT_THROW(loadDxf(database.get(), c.text, KvDb::kDwgR2018), KvError);
    EXPECT_GT(host.warnings.size(), warned);
  }
  // A pattern type 1 before an empty name reads "SOLID"; the name before the type stays empty.
  const std::string typeFirst =
      replaced(text, nl + "  2" + nl + "ANSI31" + nl, nl + "  2" + nl + nl);
  const KvSmartPtr<KvDbSectionSettings> solid =
      KvDbSectionSettings::query(loadDxf(database.get(), typeFirst, KvDb::kDwgR2018).get());
  ASSERT_TRUE(solid);
  EXPECT_EQ(std::string(solid->fetchTypeSettings().at(1).geometrySettings.at(2).hatchPatternName.toAnsi()), "");
  const std::string withTypeOne = replaced(typeFirst, nl + " 72" + nl + "     2" + nl,
                                           nl + " 72" + nl + "     1" + nl);
  const KvSmartPtr<KvDbSectionSettings> named =
      KvDbSectionSettings::query(loadDxf(database.get(), withTypeOne, KvDb::kDwgR2018).get());
  ASSERT_TRUE(named);
  EXPECT_EQ(std::string(named->fetchTypeSettings().at(1).geometrySettings.at(2).hatchPatternName.toAnsi()),
            "SOLID");
}

// The lineweight of a geometry block is a group that only files after Release 14 hold.
TEST_F(Sections, SettingsGeometryBlocksCarryTheLineweightOnlyAfterRelease14) {
  const KvDbObjectId id = changedSettings();
  const struct {
    KvDb::DwgVersion version;
    size_t lineweights;
  } rows[] = {{KvDb::kDwgAC1014, 0u}, {KvDb::kDwgAC1015, 5u}, {KvDb::kDwgR2018, 5u}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.version));
    const Groups groups = dxfGroups(writeDxf(id, row.version), 100, "AcDbSectionSettings");
    ASSERT_FALSE(groups.empty());
    const size_t blocks = size_t(std::count_if(groups.begin(), groups.end(), [](const auto& g) {
      return g.first == 2 && g.second == "SectionGeometrySettings";
    }));
    EXPECT_EQ(blocks, 5u);
    EXPECT_EQ(size_t(std::count_if(groups.begin(), groups.end(),
                                   [](const auto& g) { return g.first == 370; })),
              row.lineweights);
  }
}

// --- the section --------------------------------------------------------------------------------

TEST_F(Sections, ANewSectionHasItsDefaultsInBothForms) {
  KvSmartPtr<KvDbSection> s = KvDbSection::createInstance();
  EXPECT_EQ(s->fetchState(), KvDbSection::kPlane);
  EXPECT_EQ(s->fetchTopHeight(), 5.0);
  EXPECT_EQ(s->fetchBottomHeight(), 5.0);
  EXPECT_EQ(s->fetchIndicatorTransparency(), 70);
  EXPECT_EQ(s->fetchIndicatorFillColor().indexValue(), 9);
  EXPECT_TRUE(s->isBackOnNormalSide());
  EXPECT_EQ(s->fetchPlaneNormal().length(), 0.0) << "fewer than two points";
  EXPECT_EQ(s->putTopHeight(0.0), eInvalidInput);
  EXPECT_EQ(s->putBottomHeight(-1.0), eInvalidInput);
  EXPECT_EQ(s->fetchTopHeight(), 5.0);
  const KvDbObjectId id = add(s.get());
  s = nullptr;  // closes it
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgR2018), 100, "AcDbSection");
  EXPECT_EQ(valueOf(groups, 90), "1");
  EXPECT_EQ(valueOf(groups, 91), "4") << "only the back-on-normal-side bit";
  EXPECT_EQ(valueOf(groups, 70), "70");
  EXPECT_EQ(valueOf(groups, 62), "9");
  EXPECT_EQ(valueOf(groups, 92), "0");
  EXPECT_EQ(valueOf(groups, 93), "0");
  // Release 12 cannot hold it.
  EXPECT_TRUE(dxfGroups(writeDxf(id, KvDb::kDwgAC1009)).empty());
}

TEST_F(Sections, TheDirectionIsRefusedAlongTheFirstSegmentAndTheNormalIsPerpendicular) {
  KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
      KvArray<KvGePoint3d>{KvGePoint3d(1, 1, 0), KvGePoint3d(1, 5, 0)}, KvGeVector3d(0, 0, 3));
  EXPECT_LE((s->fetchVerticalDirection() - KvGeVector3d(0, 0, 1)).length(), 1e-15) << "a unit";
  EXPECT_EQ(s->putVerticalDirection(KvGeVector3d(0, -2, 0)), eInvalidInput);
  EXPECT_EQ(s->putVerticalDirection(KvGeVector3d()), eInvalidInput);
  EXPECT_LE((s->fetchVerticalDirection() - KvGeVector3d(0, 0, 1)).length(), 1e-15);
  // direction × segment: z × y = -x.
  EXPECT_LE((s->fetchPlaneNormal() - KvGeVector3d(-1, 0, 0)).length(), 1e-15);
  s->putBackOnNormalSide(false);
  EXPECT_LE((s->fetchBackDirection() - KvGeVector3d(1, 0, 0)).length(), 1e-15);
}

TEST_F(Sections, LeavingThePlaneStateClosesTheLineBehindIt) {
  const struct {
    const char* what;
    std::vector<KvGePoint3d> line;
    std::vector<KvGePoint3d> back;  // the points added after the line
  } cases[] = {
      // F → E of length 6 along +Y, normal z × y = -x: back line (E + 6B, F + 6B).
      {"a straight line", {{0, 0, 0}, {0, 6, 0}}, {{-6, 6, 0}, {-6, 0, 0}}},
      // A third point 2 behind the first: depth max(4, 1.5 · 2) = 4 along the line's extent.
      {"a line bending back", {{0, 0, 0}, {0, 2, 0}, {-2, 4, 0}}, {{-4, 4, 0}, {-4, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<KvGePoint3d> points;
    for (const KvGePoint3d& p : c.line) points.append(p);
    KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(points, KvGeVector3d(0, 0, 1));
    s->putState(KvDbSection::kVolume);
    const KvArray<KvGePoint3d>& all = s->fetchAllPoints();
    ASSERT_EQ(all.length(), int32_t(c.line.size() + c.back.size()));
    EXPECT_EQ(s->fetchSectionLineCount(), int32_t(c.line.size()));
    for (size_t i = 0; i < c.back.size(); ++i)
      EXPECT_LE(all[int32_t(c.line.size() + i)].distanceTo(c.back[i]), 1e-12) << i;
    EXPECT_EQ(s->numVertices(), all.length());
    EXPECT_FALSE(s->isSelfIntersecting());
    // Back to the plane state only the section line counts; the back line is kept for later.
    s->putState(KvDbSection::kPlane);
    EXPECT_EQ(s->numVertices(), int32_t(c.line.size()));
    s->putState(KvDbSection::kBoundary);
    EXPECT_EQ(s->fetchAllPoints().length(), all.length()) << "the kept back line is used";
  }
}

// The back line in each of its cases, from the points and the count left after the state
// leaves the plane: vertical direction +Z, so the back side of a line along +Y is -X.
TEST_F(Sections, TheBackLineFollowsTheShapeOfTheSectionLine) {
  const KvGeVector3d up(0, 0, 1);
  const struct {
    const char* what;
    std::vector<KvGePoint3d> line;
    KvGeVector3d vertical;
    std::vector<KvGePoint3d> all;
    int32_t count;
  } cases[] = {
      {"fewer than two points: two origins join the line", {{1, 2, 3}}, up,
       {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, 3},
      {"no back direction: back along the line itself", {{0, 0, 0}, {0, 6, 0}}, KvGeVector3d(),
       {{0, 0, 0}, {0, 6, 0}, {0, 6, 0}, {0, 0, 0}}, 2},
      {"a line that ends level with its start: twice the point behind it",
       {{0, 0, 0}, {0, 3, 0}, {-2, 0, 0}}, up,
       {{0, 0, 0}, {0, 3, 0}, {-2, 0, 0}, {-3, 0, 0}, {-3, 0, 0}}, 3},
      {"a third point far behind: 1.5 times its depth", {{0, 0, 0}, {0, 2, 0}, {-4, 1, 0}}, up,
       {{0, 0, 0}, {0, 2, 0}, {-4, 1, 0}, {-6, 1, 0}, {-6, 0, 0}}, 3},
      {"a last segment running backwards: carried on along the line",
       {{0, 0, 0}, {0, 4, 0}, {-2, 4, 0}}, up,
       {{0, 0, 0}, {0, 4, 0}, {-2, 4, 0}, {-2, 4.2, 0}, {-4, 4.2, 0}, {-4, 0, 0}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<KvGePoint3d> points;
    for (const KvGePoint3d& p : c.line) points.append(p);
    KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(points, c.vertical);
    s->putState(KvDbSection::kBoundary);
    const KvArray<KvGePoint3d>& all = s->fetchAllPoints();
    ASSERT_EQ(all.length(), int32_t(c.all.size()));
    for (size_t i = 0; i < c.all.size(); ++i)
      EXPECT_LE(all[int32_t(i)].distanceTo(c.all[i]), 1e-12) << i;
    EXPECT_EQ(s->fetchSectionLineCount(), c.count);
  }
}

// The indicator band's own visual style: made when a new section is first closed, from the
// section's transparency, and kept under the section's handle.
TEST_F(Sections, TheIndicatorStyleIsMadeOnceUnderTheSectionsHandle) {
  KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
      KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)}, KvGeVector3d(0, 0, 1));
  s->putIndicatorTransparency(40);
  // The objects module registers visual styles in the program.
  const bool ownsStyleClass = !KvDbVisualStyle::staticClass();
  if (ownsStyleClass) KvDbVisualStyle::registerClass();
  // The style dictionary is kept in the named objects dictionary, which the test drawing lacks.
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  const KvDbObjectId id = add(s.get());
  s = nullptr;
  checkIndicatorStyle(id);
  if (ownsStyleClass) KvDbVisualStyle::unregisterClass();
}

void Sections::checkIndicatorStyle(KvDbObjectId id) {
  const KvSmartPtr<KvDbSection> open = KvDbSection::cast(id.openOrThrow().get());
  const KvDbObjectId style = open->fetchVisualStyleId(false);
  ASSERT_FALSE(style.isNull()) << "made when the new section was first closed";
  EXPECT_EQ(open->fetchVisualStyleId(true), style) << "made once";
  EXPECT_FALSE(open->storedSettingsId().isNull()) << "so were its settings";
  const KvSmartPtr<KvDbDictionary> styles =
      KvDbDictionary::cast(database->visualStyleDictionaryId(false).openOrThrow().get());
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles->idFor(KvString(u"AcSection") + id.handle().toHexText()), style);
  const KvSmartPtr<KvDbVisualStyle> look = KvDbVisualStyle::cast(style.openOrThrow().get());
  ASSERT_TRUE(look);
  EXPECT_EQ(look->type(), 10);
  EXPECT_TRUE(look->isInternalUseOnly());
  EXPECT_DOUBLE_EQ(look->faceStyle().fetchOpacity(), 0.6);
  EXPECT_TRUE(look->faceStyle().hasModifier(0x1)) << "the opacity is switched on";
  EXPECT_FALSE(look->faceStyle().hasModifier(0x2)) << "the specular amount is not";
  EXPECT_EQ(look->faceStyle().monoColor().packedColor(), 0xC2FFFFFFu);
  EXPECT_EQ(look->edgeStyle().fetchEdgeModel(), 1);
  EXPECT_EQ(look->edgeStyle().fetchEdgeKinds(), 2u);
  EXPECT_EQ(look->edgeStyle().fetchSilhouetteWidth(), 5);
}

TEST_F(Sections, SectionRecordsReadBackFieldByFieldAndWriteTheSameBytes) {
  KvSmartPtr<KvDbSection> s = boundarySection();
  const KvDbObjectId id = add(s.get());
  const KvDbObjectId settings = s->fetchSettingsId();
  ASSERT_FALSE(settings.isNull()) << "a section in a drawing makes its settings";
  EXPECT_EQ(s->fetchSettingsId(), settings) << "once";
  EXPECT_EQ(settings.openOrThrow()->ownerObjectId(), id);
  const SectionValues expected = valuesOf(*s);
  ASSERT_EQ(expected.points.size(), 5u) << "three points and a back line of two";
  s = nullptr;  // closes it
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgR2007, KvDb::kDwgR2010, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId back = readDwg(KvDbSection::staticClass(), bytes, version);
    expectSameSection(valuesOf(*KvDbSection::cast(back.openOrThrow().get())), expected, true);
    EXPECT_EQ(writeDwg(back, version), bytes);
  }
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary DXF" : "DXF");
    const std::string text = writeDxf(id, KvDb::kDwgR2018, binary);
    KvSmartPtr<KvDbSection> read =
        KvDbSection::query(loadDxf(database.get(), text, KvDb::kDwgR2018, binary).get());
    ASSERT_TRUE(read) << "a SECTIONOBJECT record is read by the section class";
    expectSameSection(valuesOf(*read), expected, true);
  }
}

TEST_F(Sections, ASectionLineCountBeyondItsPointsIsKeptAndWrittenAsThePointsThere) {
  KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
      KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0), KvGePoint3d(3, 3, 0)},
      KvGeVector3d(0, 0, 1));
  const KvDbObjectId id = add(s.get());
  s = nullptr;  // closes it
  const std::string text = writeDxf(id, KvDb::kDwgR2018);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // Drop the third point: 92 still says 3.
  const size_t third = text.find(nl + " 11" + nl + "3.0" + nl + " 21" + nl + "3.0");
  ASSERT_NE(third, std::string::npos) << text;
  const size_t next = text.find(nl + " 93", third);
  const std::string shortened = text.substr(0, third) + text.substr(next);
  KvSmartPtr<KvDbSection> read =
      KvDbSection::query(loadDxf(database.get(), shortened, KvDb::kDwgR2018).get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fetchSectionLineCount(), 3);
  EXPECT_EQ(read->fetchAllPoints().length(), 2);
  KvGePoint3d p;
  EXPECT_EQ(read->fetchVertex(2, p), eInvalidInput);
  const KvDbObjectId readId = read->id();
  read = nullptr;  // closes it
  const Groups groups = dxfGroups(writeDxf(readId, KvDb::kDwgR2018), 100, "AcDbSection");
  EXPECT_EQ(valueOf(groups, 92), "2");
  EXPECT_EQ(valueOf(groups, 93), "0");
}

TEST_F(Sections, ABoundarySectionReadWithoutItsBackLineGetsOne) {
  KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
      KvArray<KvGePoint3d>{KvGePoint3d(2, 0, 0), KvGePoint3d(2, 5, 0)}, KvGeVector3d(0, 0, 1));
  const KvDbObjectId id = add(s.get());
  s = nullptr;  // closes it
  std::string text = writeDxf(id, KvDb::kDwgR2018);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  text = replaced(text, nl + " 90" + nl + "        1" + nl, nl + " 90" + nl + "        2" + nl);
  KvSmartPtr<KvDbSection> read =
      KvDbSection::query(loadDxf(database.get(), text, KvDb::kDwgR2018).get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fetchState(), KvDbSection::kBoundary);
  const KvArray<KvGePoint3d>& all = read->fetchAllPoints();
  ASSERT_EQ(all.length(), 4);
  // Length 5 along +Y, back direction z × y = -x.
  EXPECT_LE(all[2].distanceTo(KvGePoint3d(-3, 5, 0)), 1e-12);
  EXPECT_LE(all[3].distanceTo(KvGePoint3d(-3, 0, 0)), 1e-12);
}

// A section record read with the section groups given: state, section line and stored back line.
KvSmartPtr<KvDbSection> Sections::sectionFromDxf(int32_t state, int32_t count,
                                                 const std::vector<KvGePoint3d>& line,
                                                 const std::vector<KvGePoint3d>& back) {
  KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
      KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)}, KvGeVector3d(0, 0, 1));
  const KvDbObjectId id = add(s.get());
  s = nullptr;  // closes it
  const std::string text = writeDxf(id, KvDb::kDwgR2018);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string marker = "AcDbSection" + nl;
  const size_t from = text.find(marker);
  const size_t to = text.find("360" + nl, from);
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  const auto point = [&](int code, const KvGePoint3d& p) {
    return std::to_string(code) + nl + std::to_string(p.x) + nl + std::to_string(code + 10) + nl +
           std::to_string(p.y) + nl + std::to_string(code + 20) + nl + std::to_string(p.z) + nl;
  };
  std::string groups = "90" + nl + std::to_string(state) + nl + "91" + nl + "4" + nl + "10" + nl +
                       "0.0" + nl + "20" + nl + "0.0" + nl + "30" + nl + "1.0" + nl + "92" + nl +
                       std::to_string(count) + nl;
  for (const KvGePoint3d& p : line)
    groups += point(11, p);
  groups += "93" + nl + std::to_string(back.size()) + nl;
  for (const KvGePoint3d& p : back)
    groups += point(12, p);
  const std::string edited = text.substr(0, from + marker.size()) + groups + text.substr(to);
  return KvDbSection::query(loadDxf(database.get(), edited, KvDb::kDwgR2018).get());
}

// Leaving the plane state keeps a stored back line unless the section line crosses itself;
// setting any state clears the slice mark.
TEST_F(Sections, LeavingThePlaneStateRemakesAStoredBackLineOnlyForACrossingLine) {
  const std::vector<KvGePoint3d> stored = {{9, 9, 0}, {8, 9, 0}};
  const struct {
    const char* what;
    std::vector<KvGePoint3d> line;
    bool kept;
  } cases[] = {{"a straight line", {{0, 0, 0}, {4, 0, 0}}, true},
               {"a line crossing itself", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, -2, 0}}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbSection> s =
        sectionFromDxf(KvDbSection::kPlane, int32_t(c.line.size()), c.line, stored);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->fetchAllPoints().length(), int32_t(c.line.size() + 2));
    EXPECT_EQ(s->isSelfIntersecting(), !c.kept);
    s->putIsSlice(true);
    s->putState(KvDbSection::kPlane);
    EXPECT_FALSE(s->isSlice()) << "the same state clears the mark too";
    s->putState(KvDbSection::kBoundary);
    const KvArray<KvGePoint3d>& all = s->fetchAllPoints();
    ASSERT_GE(all.length(), 2);
    const bool storedThere = all[all.length() - 2].distanceTo(stored[0]) < 1e-9 &&
                             all[all.length() - 1].distanceTo(stored[1]) < 1e-9;
    EXPECT_EQ(storedThere, c.kept);
  }
}

// Outside the plane state a section of fewer than four points has no plane unless it is a
// slice; the points asked for are those the state counts, after what the array held.
TEST_F(Sections, TheNormalNeedsFourPointsOutsideThePlaneAndVerticesAreTheCountedOnes) {
  const KvSmartPtr<KvDbSection> s =
      sectionFromDxf(KvDbSection::kBoundary, 3, {{0, 0, 0}, {0, 4, 0}}, {});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->fetchAllPoints().length(), 2) << "no back line for a count beyond the points";
  EXPECT_EQ(s->fetchPlaneNormal().length(), 0.0);
  s->putIsSlice(true);
  EXPECT_LE((s->fetchPlaneNormal() - KvGeVector3d(-1, 0, 0)).length(), 1e-12);

  const KvSmartPtr<KvDbSection> plane =
      sectionFromDxf(KvDbSection::kPlane, 2, {{0, 0, 0}, {0, 4, 0}}, {{-4, 4, 0}, {-4, 0, 0}});
  ASSERT_TRUE(plane);
  KvArray<KvGePoint3d> points{KvGePoint3d(7, 7, 7)};
  plane->fetchVertices(points);
  ASSERT_EQ(points.length(), 3) << "the one held and the section line";
  EXPECT_EQ(points[0], KvGePoint3d(7, 7, 7));
  EXPECT_EQ(points[2], KvGePoint3d(0, 4, 0));
  KvGePoint3d p;
  EXPECT_EQ(plane->fetchVertex(-1, p), eInvalidInput);
  EXPECT_EQ(plane->fetchVertex(2, p), eInvalidInput) << "the back line is not counted";
  EXPECT_EQ(plane->fetchVertex(1, p), eOk);
  EXPECT_EQ(p, KvGePoint3d(0, 4, 0));
  EXPECT_EQ(plane->extensionFor(nullptr), nullptr);
  // The section itself, with a reference for the caller.
  const KvRxObjectPtr own(plane->extensionFor(KvDbSection::staticClass()), kvAdopt);
  EXPECT_EQ(own.get(), plane.get());
}

TEST_F(Sections, ACountTheRecordCannotHoldIsRefused) {
  KvSmartPtr<KvDbSection> s = boundarySection();
  const KvDbObjectId id = add(s.get());
  s = nullptr;  // closes it
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  // Cut the record inside its points: the count promises more than is left.
  KvArray<uint8_t> shortened;
  for (int32_t i = 0; i < bytes.length() * 2 / 3; ++i) shortened.pushBack(bytes[i]);
  EXPECT_THROW(readDwg(KvDbSection::staticClass(), shortened, KvDb::kDwgAC1032), KvError);
}

TEST_F(Sections, TransformingMovesThePointsAndTurnsTheDirection) {
  KvSmartPtr<KvDbSection> s = boundarySection();
  const SectionValues before = valuesOf(*s);
  KvGeMatrix3d turn;
  turn.makeRotation(1.57079632679489661923, KvGeVector3d(1, 0, 0));
  ASSERT_EQ(s->transformByMatrix(turn), eOk);
  const SectionValues after = valuesOf(*s);
  ASSERT_EQ(after.points.size(), before.points.size());
  for (size_t i = 0; i < before.points.size(); ++i)
    EXPECT_LE(after.points[i].distanceTo(turn * before.points[i]), 1e-12);
  EXPECT_LE((after.direction - KvGeVector3d(0, -1, 0)).length(), 1e-12);
  KvGeMatrix3d flat;
  flat.makeScale(0.0);
  EXPECT_EQ(s->transformByMatrix(flat), eOk);
  const SectionValues unchanged = valuesOf(*s);
  for (size_t i = 0; i < before.points.size(); ++i)
    EXPECT_EQ(unchanged.points[i].distanceTo(after.points[i]), 0.0) << "a singular matrix";
}

TEST_F(Sections, TheSliceValuesTravelInExtendedDataOfTheirOwnApplications) {
  KvSmartPtr<KvDbSection> s = boundarySection();
  s->putIsSlice(true);
  s->putThicknessDepth(2.5);
  const KvDbObjectId id = add(s.get());
  KvDbObjectImpl::of(s.get())->downgradeForSave(s.get(), 0, KvDb::kDwgAC1032);
  const KvResBufPtr slice = s->xDataFor(KvString(u"IsSlice"));
  ASSERT_TRUE(slice);
  ASSERT_TRUE(slice->nextInChain());
  EXPECT_EQ(slice->nextInChain()->int16Value(), 1);
  ASSERT_TRUE(slice->nextInChain()->nextInChain());
  EXPECT_EQ(slice->nextInChain()->nextInChain()->int16Value(), 1);
  const KvResBufPtr depth = s->xDataFor(KvString(u"ThicknessDepth"));
  ASSERT_TRUE(depth && depth->nextInChain());
  EXPECT_EQ(depth->nextInChain()->doubleValue(), 2.5);
  s = nullptr;  // closes it
  // The save's mark would make the writer pass the object over.
  id.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary DXF" : "DXF");
    KvSmartPtr<KvDbSection> read = KvDbSection::query(
        loadDxf(database.get(), writeDxf(id, KvDb::kDwgR2018, binary), KvDb::kDwgR2018, binary).get());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isSlice()) << "not before the load's upgrade";
    KvDbObjectImpl::of(read.get())->upgradeAfterLoad(read.get(), 0, KvDb::kDwgR2018);
    EXPECT_TRUE(read->isSlice());
    EXPECT_EQ(read->fetchThicknessDepth(), 2.5);
    EXPECT_TRUE(read->xDataFor(KvString(u"IsSlice"))) << "the extended data stays";
  }
}

// The load takes the values only from items of the kinds they are written as; extended data of
// another kind from a file leave the values as they were and the load goes on.
TEST_F(Sections, TheLoadTakesTheSliceValuesOnlyFromItemsOfTheirKind) {
  const auto chain = [](const KvChar* application, KvResBufPtr value) {
    const KvResBufPtr head = KvResBuf::createWithString(1001, application);
    if (value) head->linkNext(value.get());
    return head;
  };
  const struct {
    const char* what;
    KvResBufPtr slice, depth;
    bool isSlice;
    double depthValue;
  } cases[] = {
      {"as written", KvResBuf::createWithInt16(1070, 1), KvResBuf::createWithReal(1040, 2.5), true,
       2.5},
      {"zero values", KvResBuf::createWithInt16(1070, 0), KvResBuf::createWithReal(1040, 0.0),
       false, 0.0},
      {"texts", KvResBuf::createWithString(1000, u"1"), KvResBuf::createWithString(1000, u"2.5"),
       false, 0.0},
      {"swapped kinds", KvResBuf::createWithReal(1040, 1.0), KvResBuf::createWithInt16(1070, 3),
       false, 0.0},
      {"names only", nullptr, nullptr, false, 0.0},
  };
  database->ensureRegApp(KvString(u"IsSlice"));
  database->ensureRegApp(KvString(u"ThicknessDepth"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbSection> s = boundarySection();
    add(s.get());
    s->setXData(chain(u"IsSlice", c.slice).get());
    s->setXData(chain(u"ThicknessDepth", c.depth).get());
    KvDbObjectImpl::of(s.get())->upgradeAfterLoad(s.get(), 0, KvDb::kDwgAC1032);
    EXPECT_EQ(s->isSlice(), c.isSlice);
    EXPECT_EQ(s->fetchThicknessDepth(), c.depthValue);
  }
}

// Settings handed to a section outside a drawing are the ones it answers, and they take the
// section's drawing when they have none.
TEST_F(Sections, HeldSettingsAreAnsweredAndTakeTheSectionsDrawing) {
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const struct {
    const char* what;
    bool sectionInDrawing;  // through its layer, the section not being in the drawing
    KvDbDatabase* settingsDrawing;
    KvDbDatabase* expected;
  } cases[] = {
      {"section of a drawing", true, nullptr, database.get()},
      {"section of none", false, nullptr, nullptr},
      {"settings of another drawing", true, other.get(), other.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbSection> s = KvDbSection::createInstance();
    if (c.sectionInDrawing) ASSERT_EQ(s->putLayerId(drawing->layer0), eOk);
    const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
    if (c.settingsDrawing) KvDbObjectImpl::of(settings.get())->database_ = c.settingsDrawing;
    s->setSettingsObject(settings.get());
    EXPECT_EQ(s->fetchSettings().get(), settings.get());
    EXPECT_EQ(settings->owningDatabase(), c.expected);
    s->setSettingsObject(nullptr);
    EXPECT_FALSE(s->fetchSettings()) << "outside a drawing there are no owned settings";
  }
}

// A section of a drawing without settings makes its own on first asking, whether it is open
// for read or for write.
TEST_F(Sections, ASectionMakesItsSettingsOnFirstAskingInEitherAccess) {
  for (const KvDb::OpenMode mode : {KvDb::openForReading, KvDb::openForWriting}) {
    SCOPED_TRACE(int(mode));
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbSection> s = KvDbSection::createInstance();
      id = add(s.get());
    }
    const KvSmartPtr<KvDbSection> s = KvDbSection::query(id.openOrThrow(mode).get());
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->storedSettingsId().isNull()) << "this drawing's close made none";
    KvDbObjectId settings;
    EXPECT_NO_THROW(settings = s->fetchSettingsId());
    ASSERT_FALSE(settings.isNull());
    EXPECT_EQ(settings.openOrThrow()->ownerObjectId(), id);
    EXPECT_EQ(s->fetchSettingsId(), settings) << "once";
    const KvSmartPtr<KvDbSectionSettings> opened = s->fetchSettings();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id(), settings);
  }
}

// --- the manager --------------------------------------------------------------------------------

// The scan of a full update needs a drawing with a block table: the app's section file test
// shows it.
TEST_F(Sections, TheManagerFilesItsListAndAFileHoldsNoErasedSection) {
  KvSmartPtr<KvDbSection> a = boundarySection();
  const KvDbObjectId first = add(a.get());
  a = nullptr;  // closes it
  KvSmartPtr<KvDbSection> b = KvDbSection::createInstance();
  const KvDbObjectId second = add(b.get());
  b = nullptr;
  KvSmartPtr<KvDbSection> c = KvDbSection::createInstance();
  const KvDbObjectId erased = add(c.get());
  c = nullptr;

  KvSmartPtr<KvDbSectionManager> manager = KvDbSectionManager::createInstance();
  EXPECT_TRUE(manager->requiresFullUpdate());
  const KvDbObjectId managerId = addObject(manager.get());
  manager = nullptr;  // closes it
  std::string text = writeDxf(managerId, KvDb::kDwgR2018);
  const Groups groups = dxfGroups(text, 100, "AcDbSectionManager");
  EXPECT_EQ(valueOf(groups, 70), "1") << "a pending update is written as it stands";
  EXPECT_EQ(valueOf(groups, 90), "0");
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string ids;
  for (const KvDbObjectId& id : {first, second, erased})
    ids += "330" + nl + std::string(id.handleValue().toHexText().toAnsi()) + nl;
  text = replaced(text, nl + " 70" + nl + "     1" + nl, nl + " 70" + nl + "     0" + nl);
  text = replaced(text, nl + " 90" + nl + "        0" + nl, nl + " 90" + nl + "        3" + nl + ids);
  KvSmartPtr<KvDbSectionManager> read =
      KvDbSectionManager::query(loadDxf(database.get(), text, KvDb::kDwgR2018).get());
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->requiresFullUpdate());
  EXPECT_EQ(read->fetchSectionIds(), (std::vector<KvDbObjectId>{first, second, erased}));
  EXPECT_EQ(read->fetchLiveSection(), first) << "the boundary section is the live one";
  const KvDbObjectId readId = read->id();
  read = nullptr;
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);

  for (const KvDb::DwgVersion version : {KvDb::kDwgR2010, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(readId, version);
    const KvDbObjectId back = readDwg(KvDbSectionManager::staticClass(), bytes, version);
    const KvSmartPtr<KvDbSectionManager> m = KvDbSectionManager::query(back.openOrThrow().get());
    EXPECT_FALSE(m->requiresFullUpdate());
    EXPECT_EQ(m->fetchSectionIds(), (std::vector<KvDbObjectId>{first, second}))
        << "a file holds no erased section";
    EXPECT_EQ(writeDwg(back, version), bytes);
  }
}

// The live section is asked of a manager open for read, as the section geometry service opens
// it: a pending scan runs all the same (this drawing has no blocks to scan, so the list read
// stays as it is).
// Closing a section keeps the drawing's manager up to date: the first one makes the manager,
// a live one switches the others off, an erased one leaves the list.
TEST_F(Sections, ClosedSectionsKeepTheManagersListAndOneLiveSection) {
  const bool ownsStyleClass = !KvDbVisualStyle::staticClass();
  if (ownsStyleClass) KvDbVisualStyle::registerClass();
  const KvDbObjectId named = database->addObject(KvDbDictionary::createInstance().get());
  database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
  KvSmartPtr<KvDbSection> s = KvDbSection::createInstance();
  const KvDbObjectId plain = add(s.get());
  s = boundarySection();
  const KvDbObjectId firstLive = add(s.get());
  s = boundarySection();
  const KvDbObjectId secondLive = add(s.get());
  s = nullptr;
  checkManagerList(named, {plain, firstLive, secondLive});
  const auto isLive = [](KvDbObjectId id) {
    return KvDbSection::cast(id.openOrThrow().get())->isLiveSectionEnabled();
  };
  EXPECT_FALSE(isLive(firstLive)) << "switched off when the second live one was closed";
  EXPECT_TRUE(isLive(secondLive));
  plain.openOrThrow(KvDb::openForWriting)->setErased(true);
  checkManagerList(named, {firstLive, secondLive});
  if (ownsStyleClass) KvDbVisualStyle::unregisterClass();
}

void Sections::checkManagerList(KvDbObjectId named, const std::vector<KvDbObjectId>& expected) {
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(named.openOrThrow().get());
  const KvDbObjectId managerId = dictionary->idFor(KvString(u"ACAD_SECTION_MANAGER"));
  ASSERT_FALSE(managerId.isNull()) << "the first closed section made the manager";
  const KvSmartPtr<KvDbSectionManager> manager =
      KvDbSectionManager::query(managerId.openOrThrow().get());
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->fetchSectionIds(), expected);
}

// A full update scans every block for sections, passing over erased entities and sections
// already listed (listing one twice would cut with it twice); no live section answers null; a
// DWG file stores the update as done.
TEST_F(Sections, AFullUpdateListsTheSectionsOfEveryBlockOnce) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"Cuts"));
  const KvDbObjectId block =
      KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const auto addToBlock = [&](KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  };
  KvSmartPtr<KvDbSection> s = KvDbSection::createInstance();
  const KvDbObjectId listed = addToBlock(s.get());
  s = KvDbSection::createInstance();
  const KvDbObjectId found = addToBlock(s.get());
  s = KvDbSection::createInstance();
  const KvDbObjectId erased = addToBlock(s.get());
  s = nullptr;
  addToBlock(KvDbLine::createInstance().get());
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);

  KvSmartPtr<KvDbSectionManager> manager = KvDbSectionManager::createInstance();
  const KvDbObjectId managerId = addObject(manager.get());
  manager = nullptr;
  std::string text = writeDxf(managerId, KvDb::kDwgR2018);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  text = replaced(text, nl + " 90" + nl + "        0" + nl,
                  nl + " 90" + nl + "        1" + nl + "330" + nl +
                      std::string(listed.handleValue().toHexText().toAnsi()) + nl);
  const KvDbObjectId readId =
      KvDbSectionManager::query(loadDxf(database.get(), text, KvDb::kDwgR2018).get())->id();
  {
    const KvSmartPtr<KvDbSectionManager> read =
        KvDbSectionManager::query(readId.openOrThrow(KvDb::openForReading).get());
    ASSERT_TRUE(read->requiresFullUpdate());
    EXPECT_EQ(read->fetchLiveSection(), KvDbObjectId()) << "none is live";
    EXPECT_EQ(read->fetchSectionIds(), (std::vector<KvDbObjectId>{listed, found}));
  }
  const KvSmartPtr<KvDbSectionManager> fresh = KvDbSectionManager::createInstance();
  const KvDbObjectId freshId = addObject(fresh.get());
  const KvArray<uint8_t> bytes = writeDwg(freshId, KvDb::kDwgAC1032);
  const KvDbObjectId back = readDwg(KvDbSectionManager::staticClass(), bytes, KvDb::kDwgAC1032);
  const KvSmartPtr<KvDbSectionManager> m = KvDbSectionManager::query(back.openOrThrow().get());
  EXPECT_FALSE(m->requiresFullUpdate()) << "the writer's update ran first";
  EXPECT_EQ(m->fetchSectionIds(), (std::vector<KvDbObjectId>{listed, found}));
}

TEST_F(Sections, TheLiveSectionIsAnsweredByAManagerOpenForRead) {
  KvSmartPtr<KvDbSection> plain = KvDbSection::createInstance();
  const KvDbObjectId plainId = add(plain.get());
  plain = nullptr;
  KvSmartPtr<KvDbSection> live = boundarySection();
  const KvDbObjectId liveId = add(live.get());
  live = nullptr;
  KvSmartPtr<KvDbSectionManager> manager = KvDbSectionManager::createInstance();
  const KvDbObjectId managerId = addObject(manager.get());
  manager = nullptr;
  std::string text = writeDxf(managerId, KvDb::kDwgR2018);
  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string ids;
  for (const KvDbObjectId& id : {plainId, liveId})
    ids += "330" + nl + std::string(id.handleValue().toHexText().toAnsi()) + nl;
  text = replaced(text, nl + " 90" + nl + "        0" + nl, nl + " 90" + nl + "        2" + nl + ids);
  const KvDbObjectId readId =
      KvDbSectionManager::query(loadDxf(database.get(), text, KvDb::kDwgR2018).get())->id();
  const KvSmartPtr<KvDbSectionManager> read =
      KvDbSectionManager::query(readId.openOrThrow(KvDb::openForReading).get());
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->requiresFullUpdate());
  KvDbObjectId found;
  EXPECT_NO_THROW(found = read->fetchLiveSection());
  EXPECT_FALSE(read->requiresFullUpdate()) << "the scan ran";
  EXPECT_EQ(found, liveId);
}

}  // namespace kvdbsectiontest
