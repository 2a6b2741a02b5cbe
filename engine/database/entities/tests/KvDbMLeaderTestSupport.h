// Multileaders for the tests: one with every field away from its default (text or block
// content, several roots with breaks and per-line properties), and a comparison of everything
// a record carries.
#ifndef KV_DB_MLEADER_TEST_SUPPORT_H
#define KV_DB_MLEADER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"

namespace kvdbmleadertestsupport {

inline KvCmColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  return c;
}

inline KvCmColor indexed(int16_t index) {
  KvCmColor c;
  c.setIndexColor(index);
  return c;
}

inline MLeaderLine line(double x, int32_t index, uint32_t overrides, KvDbObjectId linetype) {
  MLeaderLine l;
  l.vertices = {{x, 1.0, 0.0}, {x + 2.0, 3.0, 0.0}, {x + 4.0, 3.5, 0.0}};
  MLeaderLineBreak b;
  b.segmentIndex = 1;
  b.starts = {{x + 2.5, 3.1, 0.0}, {x + 3.0, 3.2, 0.0}};
  b.ends = {{x + 2.7, 3.15, 0.0}, {x + 3.2, 3.25, 0.0}};
  l.breaks = {b};
  l.lineIndex = index;
  l.leaderType = 2;
  l.color = rgb(10, 20, 30);
  l.linetypeId = linetype;
  l.lineweight = 35;
  l.arrowheadSize = 0.75;
  l.arrowheadId = linetype;
  l.overrideFlags = overrides;
  return l;
}

inline MLeaderRoot root(int32_t index, double x, KvDbObjectId linetype) {
  MLeaderRoot r;
  r.connectionPointSet = true;
  r.doglegDirectionSet = true;
  r.connectionPoint = {x + 4.0, 3.5, 0.0};
  r.doglegDirection = {1.0, 0.0, 0.0};
  r.breakStarts = {{x + 4.1, 3.5, 0.0}};
  r.breakEnds = {{x + 4.3, 3.5, 0.0}};
  r.rootIndex = index;
  r.doglegLength = 1.25;
  r.lines = {line(x, 2 * index, 0x1F, linetype), line(x + 0.5, 2 * index + 1, 0, linetype)};
  for (int32_t i = 0; i < r.lines.length(); ++i)
    r.lines.writableAt(i).rootIndex = index;
  r.attachmentDirection = 1;
  return r;
}

// A block of the name (with a block table when the drawing has none) holding only attribute
// definitions "T1", "T2", ... whose default texts are "v1", "v2", ...; returns the block and, in
// order, the definitions.
inline KvDbObjectId addBlock(KvDbDatabase* db, const KvChar* name, int32_t definitions,
                             std::vector<KvDbObjectId>* definitionIds = nullptr) {
  KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
  if (ids.blockTable.isNull())
    ids.blockTable = db->addObject(KvDbBlockTable::createInstance().get());
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(name));
  const KvDbObjectId block = KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
                                 ->addRecord(record.get());
  const KvDbBlockTableRecordPtr open =
      KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
  for (int32_t i = 1; i <= definitions; ++i) {
    const KvSmartPtr<KvDbAttributeDefinition> d = KvDbAttributeDefinition::createInstance();
    const std::string n = std::to_string(i);
    d->putTag(KvString(u"T") + KvString(std::u16string(n.begin(), n.end())));
    d->putTextString(KvString(u"v") + KvString(std::u16string(n.begin(), n.end())));
    const KvDbObjectId id = open->addEntity(d.get());
    if (definitionIds) definitionIds->push_back(id);
  }
  return block;
}

// A multileader whose values all differ from the defaults; ids are taken from the drawing's
// records (any resident object keeps its handle through a record).
inline KvDbMLeaderPtr fullLeader(const KvDbTestDrawing& d, bool blockContent,
                                 KvDbObjectId block = KvDbObjectId()) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.appendRoot(root(0, 0.0, d.dashed));
  c.appendRoot(root(1, 10.0, d.continuous));
  c.contentScale = 2.0;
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
  if (blockContent) {
    auto* b = static_cast<MLContent_Block*>(c.setContentType(1));
    b->blockRecordId = block.isNull() ? d.modelSpace : block;
    b->normal = {0.0, 0.0, -1.0};
    b->location = {7.0, 8.0, 9.0};
    b->rotation = 0.5;
    b->scale = {2.0, 3.0, 4.0};
    b->color = indexed(5);
    for (int i = 0; i < 16; ++i)
      b->transform.entry[i / 4][i % 4] = 0.25 * (i + 1);
  } else {
    auto* t = static_cast<MLContent_Text*>(c.setContentType(2));
    t->text = KvString(u"{\\fArial|b1;Note} 1\\P2");
    t->textStyleId = d.walls;
    t->normal = {0.0, 0.0, 1.0};
    t->location = {5.5, 6.5, 0.0};
    t->direction = {0.0, 1.0, 0.0};
    t->rotation = 0.25;
    t->boundaryWidth = 12.0;
    t->boundaryHeight = 3.5;
    t->lineSpacingFactor = 1.5;
    t->lineSpacingStyle = 2;
    t->color = rgb(200, 100, 50);
    t->alignment = 7;
    t->flowDirection = 3;
    t->backgroundColor = indexed(3);
    t->backgroundScaleFactor = 1.5;
    t->backgroundTransparency = 0x020000FF;
    t->backgroundFillOn = true;
    t->backgroundMaskOn = true;
    t->columnType = 2;
    t->autoHeight = true;
    t->columnWidth = 6.0;
    t->columnGutter = 0.5;
    t->columnFlowReversed = true;
    t->columnSizes = {2.0, 3.0};
    t->wordBreak = true;
  }
  impl->contentType = blockContent ? 1 : 2;
  impl->overrideFlags = 0x40A01234;
  impl->styleId = d.hidden;
  impl->leaderType = 2;
  impl->leaderColor = indexed(1);
  impl->leaderLinetypeId = d.dashed;
  impl->leaderLineweight = 50;
  impl->doglegEnabled = false;
  impl->landingEnabled = false;
  impl->doglegLength = 2.5;
  impl->arrowheadId = d.byBlock;
  impl->arrowheadSize = 0.0;
  impl->textStyleId = d.walls;
  impl->textAngleType = 2;
  impl->textAlignmentType = 1;
  impl->textColor = rgb(1, 2, 3);
  impl->textFrameEnabled = true;
  impl->blockId = blockContent ? d.modelSpace : KvDbObjectId();
  impl->blockColor = indexed(6);
  impl->blockScale = {1.5, 2.5, 3.5};
  impl->textDirectionNegative = true;
  impl->blockRotation = 0.75;
  impl->blockConnectionType = 1;
  impl->textAlignInIpe = 3;
  impl->textAttachmentPoint = 5;
  impl->scaleFactor = 2.0;
  impl->textAttachmentDirection = 1;
  impl->leaderExtendedToText = true;
  MLeaderBlockAttribute a;
  a.attributeDefinitionId = d.layer0;
  a.text = KvString(u"A-1");
  a.index = 1;
  a.width = 4.5;
  impl->blockAttributes = {a};
  MLeaderArrowheadEntry e;
  e.isDefault = true;
  e.arrowheadId = d.byBlock;
  impl->legacyArrowheads = {e};
  m->setColorValue(indexed(4));
  return m;
}

// Index colours in place of the true colours, for versions whose records hold indexes only.
inline void useIndexColours(KvDbMLeader& m) {
  KvDbMLeaderImpl* impl = m.mleaderImpl();
  impl->textColor = indexed(2);
  for (int32_t r = 0; r < impl->contextData.leaderRoots.length(); ++r) {
    MLeaderRoot& root = impl->contextData.leaderRoots.writableAt(r);
    for (int32_t l = 0; l < root.lines.length(); ++l)
      root.lines.writableAt(l).color = indexed(30);
  }
  if (MLContent_Text* text = impl->contextData.textContent()) text->color = indexed(40);
}

// Which groups of fields a comparison covers: those a record of the version carries.
struct Fields {
  bool attachments = true;
  bool extendedLeader = true;
  bool legacyList = false;
  bool rootBreaks = true;
};

inline void expectSamePoints(const KvArray<KvGePoint3d>& a, const KvArray<KvGePoint3d>& b) {
  ASSERT_EQ(a.length(), b.length());
  for (int32_t i = 0; i < a.length(); ++i)
    EXPECT_TRUE(a[i].isEqualTo(b[i], KvGeTolerance{1e-12, 1e-12})) << "point " << i;
}

inline void expectSameText(const MLContent_Text& a, const MLContent_Text& b) {
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.textStyleId, b.textStyleId);
  EXPECT_TRUE(a.normal.equalsComponentwise(b.normal, 1e-12));
  EXPECT_TRUE(a.location.isEqualTo(b.location));
  EXPECT_TRUE(a.direction.equalsComponentwise(b.direction, 1e-12));
  EXPECT_DOUBLE_EQ(a.rotation, b.rotation);
  EXPECT_DOUBLE_EQ(a.boundaryWidth, b.boundaryWidth);
  EXPECT_DOUBLE_EQ(a.boundaryHeight, b.boundaryHeight);
  EXPECT_DOUBLE_EQ(a.lineSpacingFactor, b.lineSpacingFactor);
  EXPECT_EQ(a.lineSpacingStyle, b.lineSpacingStyle);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.alignment, b.alignment);
  EXPECT_EQ(a.flowDirection, b.flowDirection);
  EXPECT_EQ(a.backgroundColor, b.backgroundColor);
  EXPECT_DOUBLE_EQ(a.backgroundScaleFactor, b.backgroundScaleFactor);
  EXPECT_EQ(a.backgroundTransparency, b.backgroundTransparency);
  EXPECT_EQ(a.backgroundFillOn, b.backgroundFillOn);
  EXPECT_EQ(a.backgroundMaskOn, b.backgroundMaskOn);
  EXPECT_EQ(a.columnType, b.columnType);
  EXPECT_EQ(a.autoHeight, b.autoHeight);
  EXPECT_DOUBLE_EQ(a.columnWidth, b.columnWidth);
  EXPECT_DOUBLE_EQ(a.columnGutter, b.columnGutter);
  EXPECT_EQ(a.columnFlowReversed, b.columnFlowReversed);
  EXPECT_TRUE(a.columnSizes == b.columnSizes);
  EXPECT_EQ(a.wordBreak, b.wordBreak);
}

inline void expectSameBlock(const MLContent_Block& a, const MLContent_Block& b) {
  EXPECT_EQ(a.blockRecordId, b.blockRecordId);
  EXPECT_TRUE(a.normal.equalsComponentwise(b.normal, 1e-12));
  EXPECT_TRUE(a.location.isEqualTo(b.location));
  EXPECT_DOUBLE_EQ(a.rotation, b.rotation);
  EXPECT_DOUBLE_EQ(a.scale.sx, b.scale.sx);
  EXPECT_DOUBLE_EQ(a.scale.sy, b.scale.sy);
  EXPECT_DOUBLE_EQ(a.scale.sz, b.scale.sz);
  EXPECT_EQ(a.color, b.color);
  EXPECT_TRUE(a.transform.isEqualTo(b.transform, 0.0));
}

inline void expectSameContext(const KvDbMLeaderAnnotContextImpl& a,
                              const KvDbMLeaderAnnotContextImpl& b, const Fields& f) {
  ASSERT_EQ(a.leaderRoots.length(), b.leaderRoots.length());
  for (int32_t r = 0; r < a.leaderRoots.length(); ++r) {
    SCOPED_TRACE("root " + std::to_string(r));
    const MLeaderRoot& x = a.leaderRoots[r];
    const MLeaderRoot& y = b.leaderRoots[r];
    EXPECT_EQ(x.connectionPointSet, y.connectionPointSet);
    EXPECT_EQ(x.doglegDirectionSet, y.doglegDirectionSet);
    EXPECT_TRUE(x.connectionPoint.isEqualTo(y.connectionPoint));
    EXPECT_TRUE(x.doglegDirection.equalsComponentwise(y.doglegDirection, 1e-12));
    if (f.rootBreaks) {
      expectSamePoints(x.breakStarts, y.breakStarts);
      expectSamePoints(x.breakEnds, y.breakEnds);
    }
    EXPECT_EQ(x.rootIndex, y.rootIndex);
    EXPECT_DOUBLE_EQ(x.doglegLength, y.doglegLength);
    if (f.attachments) EXPECT_EQ(x.attachmentDirection, y.attachmentDirection);
    ASSERT_EQ(x.lines.length(), y.lines.length());
    for (int32_t l = 0; l < x.lines.length(); ++l) {
      SCOPED_TRACE("line " + std::to_string(l));
      const MLeaderLine& p = x.lines[l];
      const MLeaderLine& q = y.lines[l];
      expectSamePoints(p.vertices, q.vertices);
      ASSERT_EQ(p.breaks.length(), q.breaks.length());
      for (int32_t k = 0; k < p.breaks.length(); ++k) {
        EXPECT_EQ(p.breaks[k].segmentIndex, q.breaks[k].segmentIndex);
        expectSamePoints(p.breaks[k].starts, q.breaks[k].starts);
        expectSamePoints(p.breaks[k].ends, q.breaks[k].ends);
      }
      EXPECT_EQ(p.lineIndex, q.lineIndex);
      EXPECT_EQ(p.rootIndex, q.rootIndex);
      if (!f.attachments) continue;
      EXPECT_EQ(p.leaderType, q.leaderType);
      EXPECT_EQ(p.color, q.color);
      EXPECT_EQ(p.linetypeId, q.linetypeId);
      EXPECT_EQ(p.lineweight, q.lineweight);
      EXPECT_DOUBLE_EQ(p.arrowheadSize, q.arrowheadSize);
      EXPECT_EQ(p.arrowheadId, q.arrowheadId);
      EXPECT_EQ(p.overrideFlags, q.overrideFlags);
    }
  }
  EXPECT_DOUBLE_EQ(a.contentScale, b.contentScale);
  EXPECT_TRUE(a.contentBasePoint.isEqualTo(b.contentBasePoint));
  EXPECT_DOUBLE_EQ(a.textHeight, b.textHeight);
  EXPECT_DOUBLE_EQ(a.arrowheadSize, b.arrowheadSize);
  EXPECT_DOUBLE_EQ(a.landingGap, b.landingGap);
  EXPECT_EQ(a.textLeftAttachment, b.textLeftAttachment);
  EXPECT_EQ(a.textRightAttachment, b.textRightAttachment);
  EXPECT_EQ(a.textAlignmentType, b.textAlignmentType);
  EXPECT_EQ(a.blockConnectionType, b.blockConnectionType);
  EXPECT_EQ(a.hasTextContent, b.hasTextContent);
  EXPECT_EQ(a.hasBlockContent, b.hasBlockContent);
  EXPECT_EQ(a.contentType, b.contentType);
  EXPECT_TRUE(a.planeOrigin.isEqualTo(b.planeOrigin));
  EXPECT_TRUE(a.planeXAxis.equalsComponentwise(b.planeXAxis, 1e-12));
  EXPECT_TRUE(a.planeYAxis.equalsComponentwise(b.planeYAxis, 1e-12));
  EXPECT_EQ(a.planeNormalReversed, b.planeNormalReversed);
  if (f.attachments) {
    EXPECT_EQ(a.textTopAttachment, b.textTopAttachment);
    EXPECT_EQ(a.textBottomAttachment, b.textBottomAttachment);
  }
  if (const MLContent_Text* t = a.textContent()) {
    const MLContent_Text* u = b.textContent();
    ASSERT_NE(u, nullptr);
    expectSameText(*t, *u);
  }
  if (const MLContent_Block* k = a.blockContent()) {
    const MLContent_Block* u = b.blockContent();
    ASSERT_NE(u, nullptr);
    expectSameBlock(*k, *u);
  }
}

inline void expectSameLeader(const KvDbMLeader& am, const KvDbMLeader& bm, const Fields& f) {
  const KvDbMLeaderImpl& a = *am.mleaderImpl();
  const KvDbMLeaderImpl& b = *bm.mleaderImpl();
  expectSameContext(a.contextData, b.contextData, f);
  EXPECT_EQ(a.contentType, b.contentType);
  EXPECT_EQ(a.overrideFlags, b.overrideFlags);
  EXPECT_EQ(a.styleId, b.styleId);
  EXPECT_EQ(a.leaderType, b.leaderType);
  EXPECT_EQ(a.leaderColor, b.leaderColor);
  EXPECT_EQ(a.leaderLinetypeId, b.leaderLinetypeId);
  EXPECT_EQ(a.leaderLineweight, b.leaderLineweight);
  EXPECT_EQ(a.doglegEnabled, b.doglegEnabled);
  EXPECT_EQ(a.landingEnabled, b.landingEnabled);
  EXPECT_DOUBLE_EQ(a.doglegLength, b.doglegLength);
  EXPECT_EQ(a.arrowheadId, b.arrowheadId);
  EXPECT_DOUBLE_EQ(a.arrowheadSize, b.arrowheadSize);
  EXPECT_EQ(a.textStyleId, b.textStyleId);
  EXPECT_EQ(a.textAngleType, b.textAngleType);
  EXPECT_EQ(a.textAlignmentType, b.textAlignmentType);
  EXPECT_EQ(a.textColor, b.textColor);
  EXPECT_EQ(a.textFrameEnabled, b.textFrameEnabled);
  EXPECT_EQ(a.blockId, b.blockId);
  EXPECT_EQ(a.blockColor, b.blockColor);
  EXPECT_DOUBLE_EQ(a.blockScale.sx, b.blockScale.sx);
  EXPECT_DOUBLE_EQ(a.blockScale.sy, b.blockScale.sy);
  EXPECT_DOUBLE_EQ(a.blockScale.sz, b.blockScale.sz);
  EXPECT_EQ(a.textDirectionNegative, b.textDirectionNegative);
  EXPECT_DOUBLE_EQ(a.blockRotation, b.blockRotation);
  EXPECT_EQ(a.blockConnectionType, b.blockConnectionType);
  EXPECT_EQ(a.textAlignInIpe, b.textAlignInIpe);
  EXPECT_EQ(a.annotationScaleEnabled, b.annotationScaleEnabled);
  EXPECT_EQ(a.textAttachmentPoint, b.textAttachmentPoint);
  EXPECT_DOUBLE_EQ(a.scaleFactor, b.scaleFactor);
  if (f.attachments) EXPECT_EQ(a.textAttachmentDirection, b.textAttachmentDirection);
  if (f.extendedLeader) EXPECT_EQ(a.leaderExtendedToText, b.leaderExtendedToText);
  ASSERT_EQ(a.blockAttributes.length(), b.blockAttributes.length());
  for (int32_t i = 0; i < a.blockAttributes.length(); ++i) {
    EXPECT_EQ(a.blockAttributes[i].attributeDefinitionId, b.blockAttributes[i].attributeDefinitionId);
    EXPECT_EQ(a.blockAttributes[i].text, b.blockAttributes[i].text);
    EXPECT_EQ(a.blockAttributes[i].index, b.blockAttributes[i].index);
    EXPECT_DOUBLE_EQ(a.blockAttributes[i].width, b.blockAttributes[i].width);
  }
  if (f.legacyList) {
    ASSERT_EQ(a.legacyArrowheads.length(), b.legacyArrowheads.length());
    for (int32_t i = 0; i < a.legacyArrowheads.length(); ++i) {
      EXPECT_EQ(a.legacyArrowheads[i].isDefault, b.legacyArrowheads[i].isDefault);
      EXPECT_EQ(a.legacyArrowheads[i].arrowheadId, b.legacyArrowheads[i].arrowheadId);
    }
  }
  EXPECT_EQ(am.colorValue(), bm.colorValue());
}

}  // namespace kvdbmleadertestsupport

#endif  // KV_DB_MLEADER_TEST_SUPPORT_H
