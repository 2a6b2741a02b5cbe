#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbModelDocViewStyle.h"
#include "KvDbObjectsFilingTest.h"
#include "KvError.h"

namespace kvdbmodeldocviewstyletest {

namespace {

// A section view style whose DWG record states class version 1 where 0 stands.
class NewerSectionStyle : public KvDbSectionViewStyle {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt16(1);
  }
};

KvDbSectionViewStyle::Settings distinctSection() {
  KvDbSectionViewStyle::Settings s;
  s.viewStyleFlags = 9;
  s.identifierHeight = 1.25;
  s.symbolColor.setIndexColor(3);
  s.excludedCharacters = u"Q";
  s.planeLineweight = 70;
  s.hatchBackgroundColor.setIndexColor(5);
  s.hatchValue = 0xFFFFFFF0u;
  s.hatchFlag1 = true;
  s.identifierPlacement = 7;
  s.identifierOffset = 3.5;
  s.symbolPlacement = 2;
  s.lineOvershoot = 0.75;
  s.hatchAngles = {0.5, -1.0};
  return s;
}

std::string sectionText(const KvDbSectionViewStyle::Settings& s) {
  std::string out = std::to_string(s.viewStyleFlags) + " " + std::to_string(s.identifierHeight) +
                    " " + std::to_string(s.symbolColor.packedColor()) + " " +
                    s.excludedCharacters.toAnsi() + " " + std::to_string(s.planeLineweight) + " " +
                    std::to_string(s.hatchBackgroundColor.packedColor()) + " " +
                    std::to_string(s.hatchValue) + std::to_string(s.hatchFlag1) + " " +
                    std::to_string(s.identifierPlacement) + " " +
                    std::to_string(s.identifierOffset) + " " + std::to_string(s.symbolPlacement) +
                    " " + std::to_string(s.lineOvershoot);
  for (double a : s.hatchAngles)
    out += " " + std::to_string(a);
  return out;
}

class ViewStyle : public KvDbObjectsFilingTest {
 protected:
  KvDbObjectId addSection(const KvDbSectionViewStyle::Settings& s = distinctSection()) {
    const auto style = KvDbSectionViewStyle::createInstance();
    style->setSettings(s);
    style->setDisplayName(KvString(u"Seen"));
    style->setFlags(6);
    return database->addObject(style.get());
  }
  static KvSmartPtr<KvDbSectionViewStyle> section(KvDbObjectId id) {
    return KvDbSectionViewStyle::cast(id.openOrThrow().get());
  }
};

TEST_F(ViewStyle, SectionStyleReadsBackFromDwgAndCopies) {
  const KvDbObjectId id = addSection();
  const std::string expected = sectionText(distinctSection());
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const auto back =
        section(readDwg(KvDbSectionViewStyle::staticClass(), writeDwg(id, version), version));
    EXPECT_EQ(sectionText(back->settings()), expected);
    // Display name and flags live in the record from AC1032 on only.
    EXPECT_EQ(ascii(back->displayName()), version > KvDb::kDwgAC1027 ? "Seen" : "");
  }
  // A copy carries the working form, with its closing 16-bit 0.
  const auto copy = section(copyThroughDwg(id, KvDbSectionViewStyle::staticClass()));
  EXPECT_EQ(sectionText(copy->settings()), expected);
  EXPECT_EQ(copy->flags(), 6);
}

TEST_F(ViewStyle, NewerClassVersionInDwgIsKeptAsProxy) {
  const auto newer = KvSmartPtr<KvDbSectionViewStyle>(new NewerSectionStyle(), kvAdopt);
  const KvArray<uint8_t> record = writeDwg(database->addObject(newer.get()), KvDb::kDwgAC1032);
  try {
    readDwg(KvDbSectionViewStyle::staticClass(), record, KvDb::kDwgAC1032);
    ADD_FAILURE() << "read a newer class version";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eMakeMeProxy);
  }
}

TEST_F(ViewStyle, SectionDxfListsItsSectionsInOrder) {
  const Groups groups =
      subclassGroups(dxfGroups(writeDxf(addSection(), KvDb::kDwgAC1032)), "AcDbSectionViewStyle");
  std::vector<std::string> markers;
  size_t section2 = 0, placementAt = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].first == 71) markers.push_back(groups[i].second);
    if (groups[i] == std::make_pair(71, std::string("2"))) section2 = i;
    if (groups[i] == std::make_pair(40, std::string("3.5"))) placementAt = i;
  }
  EXPECT_EQ(markers, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  // identifierPlacement, identifierOffset and symbolPlacement close the first section.
  ASSERT_GT(placementAt, 0u);
  EXPECT_EQ(groups[placementAt - 1], std::make_pair(90, std::string("7")));
  EXPECT_EQ(groups[placementAt + 1], std::make_pair(90, std::string("2")));
  EXPECT_EQ(placementAt + 2, section2);
  EXPECT_EQ(groups.back(), std::make_pair(40, std::string("-1.0")));
}

TEST_F(ViewStyle, DxfOutOfOrderReadsAsProxyAndInOrderReadsBack) {
  const Groups groups = dxfGroups(writeDxf(addSection(), KvDb::kDwgAC1032));
  const KvDbObjectId good = addSection(KvDbSectionViewStyle::Settings());
  ASSERT_EQ(readDxfInto(good, dxfText(groups), KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(sectionText(section(good)->settings()), sectionText(distinctSection()));
  EXPECT_EQ(ascii(section(good)->displayName()), "Seen");
  // Each change of order or content, found by its position among the groups.
  const auto firstOf = [&](int code, const std::string& value) {
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].first == code && (value.empty() || groups[i].second == value)) return i;
    return groups.size();
  };
  struct Change {
    const char* what;
    size_t at;
    int kind;  // 0 remove, 1 swap with the next, 2 set the value "1"
  };
  const Change changes[] = {
      {"a 290 missing", firstOf(290, "1"), 0},
      {"marker 71 3 as 71 1", firstOf(71, "3"), 2},
      {"class version 1", firstOf(70, ""), 2},
      {"identifier height before its style", firstOf(340, ""), 1},
      {"no subclass marker", firstOf(100, "AcDbSectionViewStyle"), 0},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.at + 1, groups.size());
    Groups changed = groups;
    if (c.kind == 0) changed.erase(changed.begin() + long(c.at));
    if (c.kind == 1) std::swap(changed[c.at], changed[c.at + 1]);
    if (c.kind == 2) changed[c.at].second = "1";
    EXPECT_EQ(readDxfInto(addSection(), dxfText(changed), KvDb::kDwgAC1032), eMakeMeProxy);
  }
}

TEST_F(ViewStyle, DetailStyleRoundTripsThroughDxfAndDwg) {
  KvDbDetailViewStyle::Settings s;
  s.identifierPlacement = 2;
  s.symbolText = u"D";
  s.borderFlag = 1;
  s.labelOffset = 4.5;
  s.connectionLineColor.setIndexColor(1);
  const KvDbObjectId id = [&] {
    const auto style = KvDbDetailViewStyle::createInstance();
    style->setSettings(s);
    return database->addObject(style.get());
  }();
  const auto text = [](const KvDbDetailViewStyle::Settings& d) {
    return std::to_string(d.identifierPlacement) + d.symbolText.toAnsi() +
           std::to_string(d.borderFlag) + std::to_string(d.labelOffset) +
           std::to_string(d.connectionLineColor.packedColor());
  };
  const auto dxf =
      KvDbDetailViewStyle::cast(loadDxf(writeDxf(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032, false,
                                        KvDbDetailViewStyle::staticClass())
                                    .get());
  ASSERT_TRUE(dxf);
  EXPECT_EQ(text(dxf->settings()), text(s));
  const auto dwg = KvDbDetailViewStyle::cast(
      readDwg(KvDbDetailViewStyle::staticClass(), writeDwg(id, KvDb::kDwgAC1018), KvDb::kDwgAC1018)
          .openOrThrow()
          .get());
  EXPECT_EQ(text(dwg->settings()), text(s));
}

}  // namespace

}  // namespace kvdbmodeldocviewstyletest
