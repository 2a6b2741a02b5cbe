// Multileaders through whole files of every version that holds them: a text multileader with
// several roots, per-line overrides, leader-line and root breaks and vertical attachment; a block
// multileader whose attributes carry their own values; and an annotative multileader with two
// scales, made annotative and given its second scale the way a user does. Each is saved as DWG
// and DXF of Releases 14 to 2018 (DXF of Release 14 as proxies), read back and written again as a
// 2018 DXF, whose multileader and per-scale records must equal those of the drawing as made,
// group by group; the drawing in memory is unchanged by every save, and every DXF written passes
// the independent audit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRawHeader.h"
#include "KvDbRoundTripValues.h"
#include "KvDbSymbolTable.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"

namespace kvdbmleaderfiletest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

// The group pairs of an ASCII DXF file, values without their surrounding blanks.
Groups groupsOf(const std::string& text) {
  Groups groups;
  size_t at = 0;
  auto line = [&] {
    const size_t end = text.find('\n', at);
    std::string l = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    while (!l.empty() && (l.back() == '\r' || l.back() == ' '))
      l.pop_back();
    l.erase(0, l.find_first_not_of(' '));
    return l;
  };
  while (at < text.size()) {
    const std::string code = line();
    if (at >= text.size() && code.empty()) break;
    groups.push_back({std::stoi(code), line()});
  }
  return groups;
}

// The records of the named kinds by their handle, each from its 0 group up to the next.
std::map<std::string, Groups> recordsOf(const std::string& text,
                                        const std::set<std::string>& kinds) {
  std::map<std::string, Groups> records;
  Groups current;
  bool keep = false;
  auto finish = [&] {
    if (!keep) return;
    std::string key;
    for (const auto& g : current)
      if (g.first == 5) {
        key = g.second;
        break;
      }
    EXPECT_FALSE(key.empty()) << "a record without a handle";
    if (kinds.count(current[0].second) && current[0].second != "MULTILEADER") {
      // A representation by its owner and its scale, without its own handle: a Release 14 save
      // stands proxies in for the representations, and they come back under new handles.
      std::string owner, scale;
      for (const auto& g : current) {
        if (g.first == 330 && owner.empty()) owner = g.second;
        if (g.first == 340 && scale.empty()) scale = g.second;
      }
      key = owner + " at " + scale;
      std::erase_if(current, [](const auto& g) { return g.first == 5; });
    }
    records[key] = current;
  };
  for (const auto& g : groupsOf(text)) {
    if (g.first == 0) {
      finish();
      current.clear();
      keep = kinds.count(g.second) != 0;
    }
    if (keep) current.push_back(g);
  }
  finish();
  return records;
}

std::string shown(const Groups& record, size_t from = 0, size_t to = std::string::npos) {
  std::string out;
  for (size_t i = from; i < record.size() && i < to; ++i)
    out += std::to_string(record[i].first) + " " + record[i].second + "\n";
  return out;
}

// Empty when the records are equal; else the groups between the common start and the common
// end of each.
std::string difference(const Groups& want, const Groups& have) {
  if (want == have) return std::string();
  size_t start = 0;
  while (start < want.size() && start < have.size() && want[start] == have[start])
    ++start;
  size_t tail = 0;
  while (tail < want.size() - start && tail < have.size() - start &&
         want[want.size() - 1 - tail] == have[have.size() - 1 - tail])
    ++tail;
  return "at group " + std::to_string(start) + " (after \"" +
         shown(want, start ? start - 1 : 0, start) + "\") wanted\n" +
         shown(want, start, want.size() - tail) + "read back\n" +
         shown(have, start, have.size() - tail);
}

// The record as a file of Release 14 holds it: the record has no per-line properties, no
// attachment directions or top and bottom attachments, and no leader extension, and the file has
// no round-trip data to carry them (those sections start with Release 2000).
Groups asRelease14Holds(const Groups& record) {
  Groups out;
  const bool representation = !record.empty() && record[0].second != "MULTILEADER";
  bool context = representation, root = false, line = false, entity = false;
  for (auto g : record) {
    if (g.first == 300) context = true;
    if (g.first == 301) context = false, entity = true;
    if (g.first == 302) root = true;
    if (g.first == 303) root = false;
    if (g.first == 304) line = true;
    if (g.first == 305) line = false;
    if (line && (g.first == 170 || g.first == 92 || g.first == 340 || g.first == 171 ||
                 g.first == 40 || g.first == 341 || g.first == 93))
      continue;
    if ((root && !line && g.first == 271) || (entity && (g.first == 271 || g.first == 295)))
      g.second = "0";
    if (((context && !root) || entity) && (g.first == 272 || g.first == 273)) g.second = "9";
    out.push_back(g);
  }
  return out;
}

// The record without the graphics an entity carries (groups 160 and 310 of the entity part).
Groups withoutGraphics(Groups record) {
  std::erase_if(record, [](const auto& g) { return g.first == 160 || g.first == 310; });
  return record;
}

const std::set<std::string> kMLeaderRecords = {"MULTILEADER",
                                               "ACDB_MLEADEROBJECTCONTEXTDATA_CLASS"};

class MLeaderFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    // A metric drawing: its default scale list has 1:50.
    database = newDatabase();
    database->createDefaultObjects(1);
    one = kvdbAnnotationScaleByName(KvString(u"1:1"), database.get());
    two = kvdbAnnotationScaleByName(KvString(u"1:50"), database.get());
    ASSERT_TRUE(one && two);
    database->assignCANNOSCALE(one.get());
    style = database->multileaderStyleIdLoaded();
    ASSERT_FALSE(style.isNull());
    standardText = openAs<KvDbSymbolTable>(database->textStyleTableId(), KvDb::openForReading)
                       ->fetchRecordId(KvString(u"Standard"));
    ASSERT_FALSE(standardText.isNull());
    arrow = addBlock(u"DOT", 0);
    tag = addBlock(u"TAG", 2);
    addEntity(makeTextLeader().get());
    addEntity(makeBlockLeader().get());
    annotativeLeader = addEntity(makeAnnotativeLeader().get());
    {
      const KvSmartPtr<KvDbMLeader> m = openAs<KvDbMLeader>(annotativeLeader);
      const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
      ASSERT_TRUE(annotative);
      ASSERT_EQ(annotative->setAnnotative(m.get(), true), eOk);
      ASSERT_EQ(kvdbObjectContextPE(m.get())->attachContext(m.get(), two.get()), eOk);
    }
  }

  KvDbObjectId addEntity(KvDbEntity* entity) {
    return openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(entity);
  }

  // A block holding a circle and the attribute definitions "A1", "A2", ...
  KvDbObjectId addBlock(const KvChar* name, int definitions) {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(name));
    const KvDbObjectId id =
        openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putRadius(1.0);
    block->addEntity(circle.get());
    for (int i = 1; i <= definitions; ++i) {
      const KvSmartPtr<KvDbAttributeDefinition> d = KvDbAttributeDefinition::createInstance();
      const std::u16string n = u"A" + std::u16string(1, char16_t(u'0' + i));
      d->putTag(KvString(n));
      d->putTextString(KvString(u"default"));
      d->putPosition(KvGePoint3d(0.0, -0.5 * i, 0.0));
      d->putHeight(0.25);
      definitionIds.push_back(block->addEntity(d.get()));
    }
    return id;
  }

  // Colours by index: DWG before 2004 holds no others (true colours through the later
  // records are the record tests' concern).
  static KvCmColor indexed(int16_t index) {
    KvCmColor c;
    c.setIndexColor(index);
    return c;
  }

  // A leader line of three vertices from x, broken twice on its second segment.
  MLeaderLine leaderLine(double x, int32_t index, uint32_t overrides) const {
    MLeaderLine l;
    l.vertices = {{x, 1.0, 0.0}, {x + 2.0, 3.0, 0.0}, {x + 4.0, 3.5, 0.0}};
    MLeaderLineBreak b;
    b.segmentIndex = 1;
    b.starts = {{x + 2.5, 3.1, 0.0}, {x + 3.0, 3.2, 0.0}};
    b.ends = {{x + 2.7, 3.15, 0.0}, {x + 3.2, 3.25, 0.0}};
    l.breaks = {b};
    l.lineIndex = index;
    // A property the line does not override is the entity's: only those it overrides have
    // values of their own.
    if (overrides & MLeaderLine::kLeaderTypeBit) l.leaderType = 2;
    if (overrides & MLeaderLine::kColorBit) l.color = indexed(30);
    if (overrides & MLeaderLine::kLinetypeBit) l.linetypeId = database->continuousLinetypeId();
    if (overrides & MLeaderLine::kLineweightBit) l.lineweight = 35;
    if (overrides & MLeaderLine::kArrowheadSizeBit) l.arrowheadSize = 0.75;
    if (overrides & MLeaderLine::kArrowheadBit) l.arrowheadId = arrow;
    l.overrideFlags = overrides;
    return l;
  }

  MLeaderRoot leaderRoot(int32_t index, double x, uint32_t firstOverrides) const {
    MLeaderRoot r;
    r.connectionPointSet = true;
    r.doglegDirectionSet = true;
    r.connectionPoint = {x + 4.0, 3.5, 0.0};
    r.doglegDirection = {1.0, 0.0, 0.0};
    r.breakStarts = {{x + 4.1, 3.5, 0.0}};
    r.breakEnds = {{x + 4.3, 3.5, 0.0}};
    r.rootIndex = index;
    r.doglegLength = 1.25;
    r.lines = {leaderLine(x, 2 * index, firstOverrides), leaderLine(x + 0.5, 2 * index + 1, 0)};
    for (int32_t i = 0; i < r.lines.length(); ++i)
      r.lines.writableAt(i).rootIndex = index;
    return r;
  }

  // The entity's own values away from the defaults; the layout of its first close is skipped,
  // so the file holds the geometry as made.
  void commonValues(KvDbMLeaderImpl* impl) const {
    impl->layoutFlags = KvDbMLeaderImpl::kLayoutSkip;
    impl->styleId = style;
    // With the dogleg off its override bit is set, as every load sets it.
    impl->overrideFlags = 0x40A01274;
    impl->leaderType = 2;
    impl->leaderColor.setIndexColor(1);
    impl->leaderLinetypeId = database->continuousLinetypeId();
    impl->leaderLineweight = 50;
    impl->doglegEnabled = false;
    impl->doglegLength = 2.5;
    impl->arrowheadId = arrow;
    impl->arrowheadSize = 0.0;
    impl->textStyleId = standardText;
    impl->textAngleType = 2;
    impl->textColor = indexed(2);
    impl->textFrameEnabled = true;
    impl->blockColor.setIndexColor(6);
    impl->blockScale = {1.5, 2.5, 3.5};
    impl->blockRotation = 0.75;
    impl->textAttachmentPoint = 5;
    impl->scaleFactor = 2.0;
    impl->leaderExtendedToText = true;
  }

  KvSmartPtr<KvDbMLeader> makeTextLeader() const {
    const KvSmartPtr<KvDbMLeader> m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    commonValues(impl);
    impl->contentType = 2;
    impl->textAttachmentDirection = 1;
    // Files before 2010 show vertical attachment as horizontal: the rewrite makes both side
    // attachments the multileader's own, and a load keeps them so.
    impl->overrideFlags |= KvDbMLeaderImpl::kTextLeftAttachmentOverride |
                           KvDbMLeaderImpl::kTextRightAttachmentOverride;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    // Three roots of two lines each; the first lines of the first and last root override.
    c.appendRoot(leaderRoot(0, 0.0, 0x1F));
    c.appendRoot(leaderRoot(1, 10.0, 0));
    c.appendRoot(leaderRoot(2, 20.0, 0x3F));
    for (int32_t r = 0; r < c.leaderRoots.length(); ++r)
      c.leaderRoots.writableAt(r).attachmentDirection = 1;
    c.contentScale = 1.0;
    c.contentBasePoint = {5.0, 6.0, 0.0};
    c.textHeight = 0.35;
    c.arrowheadSize = 0.5;
    c.landingGap = 0.125;
    c.textLeftAttachment = 3;
    c.textRightAttachment = 4;
    c.textAlignmentType = 2;
    c.planeOrigin = {1.0, 2.0, 0.0};
    c.planeXAxis = {1.0, 0.0, 0.0};
    c.planeYAxis = {0.0, 1.0, 0.0};
    c.textTopAttachment = 10;
    c.textBottomAttachment = 8;
    c.rebuildPlane();
    auto* t = static_cast<MLContent_Text*>(c.setContentType(2));
    t->text = KvString(u"{\\fArial|b1;Note} 1\\P2");
    t->textStyleId = standardText;
    t->location = {5.5, 6.5, 0.0};
    t->direction = {1.0, 0.0, 0.0};
    t->boundaryWidth = 12.0;
    t->boundaryHeight = 3.5;
    t->lineSpacingFactor = 1.5;
    t->lineSpacingStyle = 2;
    t->color = indexed(40);
    t->alignment = 7;
    t->flowDirection = 1;
    t->backgroundColor.setIndexColor(3);
    t->backgroundScaleFactor = 1.5;
    t->backgroundTransparency = 0x020000FF;
    t->backgroundFillOn = true;
    t->backgroundMaskOn = true;
    m->putColorIndex(4);
    return m;
  }

  KvSmartPtr<KvDbMLeader> makeBlockLeader() const {
    const KvSmartPtr<KvDbMLeader> m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    commonValues(impl);
    impl->contentType = 1;
    impl->blockId = tag;
    impl->blockConnectionType = 1;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.appendRoot(leaderRoot(0, 30.0, 0));
    c.appendRoot(leaderRoot(1, 40.0, 0x2));
    c.contentScale = 1.0;
    c.contentBasePoint = {35.0, 6.0, 0.0};
    c.textHeight = 0.18;
    c.arrowheadSize = 0.25;
    c.landingGap = 0.09;
    c.blockConnectionType = 0;
    c.planeOrigin = {30.0, 0.0, 0.0};
    c.rebuildPlane();
    auto* b = static_cast<MLContent_Block*>(c.setContentType(1));
    b->blockRecordId = tag;
    b->location = {35.0, 6.0, 0.0};
    b->rotation = 0.5;
    b->scale = {2.0, 2.0, 2.0};
    b->color = indexed(150);
    b->transform = KvGeMatrix3d::translationMatrix(KvGeVector3d(35.0, 6.0, 0.0)) *
                   KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0.0, 0.0, 1.0)) *
                   KvGeMatrix3d::uniformScaleMatrix(2.0);
    const KvChar* texts[] = {u"A-1", u"B-2"};
    for (int i = 0; i < 2; ++i) {
      MLeaderBlockAttribute a;
      a.attributeDefinitionId = definitionIds[size_t(i)];
      a.text = KvString(texts[i]);
      a.index = int16_t(i + 1);
      a.width = 4.5 + i;
      impl->blockAttributes.pushBack(a);
    }
    m->putColorIndex(2);
    return m;
  }

  // One root of one straight line and a short text; made annotative once it is in the drawing.
  KvSmartPtr<KvDbMLeader> makeAnnotativeLeader() const {
    const KvSmartPtr<KvDbMLeader> m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->styleId = style;
    impl->contentType = 2;
    impl->doglegLength = 2.0;
    impl->textStyleId = standardText;
    // Older files carry the extension in round-trip data, whose reading also puts each scale's
    // record in agreement with the embedded one.
    impl->leaderExtendedToText = true;
    impl->textAttachmentDirection = 1;
    impl->overrideFlags |= KvDbMLeaderImpl::kTextLeftAttachmentOverride |
                           KvDbMLeaderImpl::kTextRightAttachmentOverride;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textHeight = 0.25;
    c.landingGap = 0.1;
    c.arrowheadSize = 0.2;
    auto* t = static_cast<MLContent_Text*>(c.setContentType(2));
    t->text = KvString(u"Scaled");
    t->textStyleId = standardText;
    t->location = {60.0, 5.0, 0.0};
    MLeaderRoot r;
    r.connectionPointSet = true;
    r.doglegDirectionSet = true;
    r.doglegDirection = {1.0, 0.0, 0.0};
    r.doglegLength = 2.0;
    r.connectionPoint = {57.9, 5.0, 0.0};
    r.attachmentDirection = 1;
    MLeaderLine l;
    l.vertices = {{50.0, 0.0, 0.0}};
    r.lines = {l};
    c.appendRoot(r);
    c.textTopAttachment = 10;
    c.rebuildPlane();
    // A file holds no colour "none": it reads back by layer.
    m->putColorIndex(3);
    return m;
  }

  // The drawing's multileader records as a 2018 DXF writes them.
  std::map<std::string, Groups> recordsNow(KvDbDatabase* drawing) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing, 1, KvDb::kDwgAC1032);
    if (!stream) return {};
    return recordsOf(contentsOf(stream.get()), kMLeaderRecords);
  }

  KvDbObjectContextPtr one;
  KvDbObjectContextPtr two;
  KvDbObjectId style;
  KvDbObjectId standardText;
  KvDbObjectId arrow;
  KvDbObjectId tag;
  std::vector<KvDbObjectId> definitionIds;
  KvDbObjectId annotativeLeader;
};

}  // namespace

TEST_F(MLeaderFile, EveryVersionGivesBackEveryMultileaderAndScale) {
  const std::map<std::string, Groups> made = recordsNow(database.get());
  // Three multileaders and the records of the annotative one's two scales.
  ASSERT_EQ(made.size(), 5u);
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {
      {0, KvDb::kDwgAC1014}, {0, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1018}, {0, KvDb::kDwgAC1021},
      {0, KvDb::kDwgAC1024}, {0, KvDb::kDwgAC1027}, {0, KvDb::kDwgAC1032}, {1, KvDb::kDwgAC1014},
      {1, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1018}, {1, KvDb::kDwgAC1021}, {1, KvDb::kDwgAC1024},
      {1, KvDb::kDwgAC1027}, {1, KvDb::kDwgAC1032}, {2, KvDb::kDwgAC1015}, {2, KvDb::kDwgAC1021},
      {2, KvDb::kDwgAC1032},
  };
  KvDxfAuditBatch audit("mleader-file");
  for (const auto& c : kCases) {
    const std::string name = std::string(c.fileType == 0   ? "dwg"
                                         : c.fileType == 1 ? "dxf"
                                                           : "bin") +
                             "-" + std::to_string(int(c.version));
    SCOPED_TRACE(name);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    if (c.fileType != 0) audit.add(name, contentsOf(stream.get()));
    // The save's conversion is taken back after the write: the drawing is as it was made.
    {
      const std::map<std::string, Groups> after = recordsNow(database.get());
      for (const auto& [handle, record] : made)
        EXPECT_EQ(difference(record, after.count(handle) ? after.at(handle) : Groups()), "")
            << "the save changed " << handle;
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const KvSmartPtr<KvMemoryStream> again = saveDrawing(loaded.get(), 1, KvDb::kDwgAC1032);
    ASSERT_TRUE(again);
    audit.add(name + "-again", contentsOf(again.get()));
    const std::map<std::string, Groups> back = recordsOf(contentsOf(again.get()), kMLeaderRecords);
    EXPECT_EQ(back.size(), made.size());
    for (const auto& [handle, record] : made) {
      const Groups have = back.count(handle) ? back.at(handle) : Groups();
      if (c.version == KvDb::kDwgAC1014 && c.fileType != 0)
        // A Release 14 DXF holds each multileader as a proxy, which reading restores; what the
        // proxy showed travels with the restored multileader as its graphics.
        EXPECT_EQ(difference(asRelease14Holds(record), asRelease14Holds(withoutGraphics(have))), "")
            << "record " << handle;
      else if (c.version == KvDb::kDwgAC1014)
        EXPECT_EQ(difference(asRelease14Holds(record), asRelease14Holds(have)), "")
            << "record " << handle;
      else
        EXPECT_EQ(difference(record, have), "") << "record " << handle;
    }
  }
  audit.check();
}

}  // namespace kvdbmleaderfiletest
