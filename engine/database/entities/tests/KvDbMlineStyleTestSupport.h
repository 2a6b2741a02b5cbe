// A drawing with the modules loaded (the dimension style fixture's), and the ways to make,
// inspect and move multiline styles in tests.
#ifndef KV_DB_MLINE_STYLE_TEST_SUPPORT_H
#define KV_DB_MLINE_STYLE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbMlineStyle.h"
#include "KvDbMlineStyleImpl.h"

// Every report as "name|value|validation|default".
class KvMlineStyleAudit : public KvDbAuditInfo {
 public:
  explicit KvMlineStyleAudit(bool fix) { setFixErrors(fix); }
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    findings.push_back((name + u"|" + value + u"|" + validation + u"|" + defaultValue).toAnsi());
  }
  std::vector<std::string> findings;
};

class KvDbMlineStyleTest : public KvDbDimStyleTest {
 protected:
  KvDbObjectId stylesOf(KvDbDatabase* db) { return db->mlineStyleDictionaryId(false); }
  static KvDbDictionaryPtr openDictionary(KvDbObjectId id,
                                          KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionary::cast(id.openOrThrow(mode).get());
  }
  static KvDbMlineStylePtr openStyle(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbMlineStyle::cast(id.openOrThrow(mode).get());
  }
  // A new style stored under the key in the drawing's multiline style dictionary; its name is
  // set directly, so that invalid names can be tested.
  KvDbObjectId addStyle(KvDbDatabase* db, const KvString& key, const KvString& name) {
    const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
    style->mlineStyleImpl()->name = name;
    return openDictionary(stylesOf(db), KvDb::openForWriting)->store(key, style.get());
  }
  KvDbObjectId linetype(KvDbDatabase* db, const KvChar* name) {
    return recordOf(db->linetypeTableId(), name);
  }
  // A style with every field away from its default: three elements with ByLayer, ByBlock and a
  // named linetype, true and index colours.
  KvDbObjectId addSample(KvDbDatabase* db, const KvChar* key = u"Sample") {
    const KvDbObjectId id = addStyle(db, KvString(key), KvString(key));
    const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
    style->putDescription(KvString(u"Three lines, {braced} & long"));
    KvCmColor fill;
    fill.assignRgb(10, 20, 30);
    style->putFillColor(fill);
    style->putStartAngle(0.75);
    style->putEndAngle(2.25);
    style->putFlags(0x1 | 0x2 | 0x10 | 0x40 | 0x200);
    KvCmColor red;
    red.setIndexColor(1);
    KvCmColor rgb;
    rgb.assignRgb(200, 100, 50);
    style->insertElementByOffset(1.25, red, db->byBlockLinetypeId());
    style->insertElementByOffset(-2.5, rgb, linetype(db, KvDimStyleNames::kLinetypes[0]));
    style->insertElementByOffset(0.0, KvCmColor(KvCmEntityColor::kByBlock),
                                 db->byLayerLinetypeId());
    return id;
  }

  // Field-by-field comparison of two styles that may live in different drawings; linetypes
  // compare by their names.
  static void expectSameStyle(KvDbObjectId a, KvDbObjectId b) {
    const KvDbMlineStyleImpl* x = openStyle(a)->mlineStyleImpl();
    const KvDbMlineStyleImpl* y = openStyle(b)->mlineStyleImpl();
    EXPECT_EQ(x->name, y->name);
    EXPECT_EQ(x->description, y->description);
    EXPECT_EQ(x->fillColor, y->fillColor);
    EXPECT_NEAR(x->startAngle, y->startAngle, 1e-12);
    EXPECT_NEAR(x->endAngle, y->endAngle, 1e-12);
    EXPECT_EQ(x->flags, y->flags);
    ASSERT_EQ(x->elements.length(), y->elements.length());
    for (int32_t i = 0; i < x->elements.length(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(x->elements[i].offset, y->elements[i].offset);
      EXPECT_EQ(x->elements[i].color, y->elements[i].color);
      EXPECT_EQ(kvDimVarText(x->elements[i].linetype), kvDimVarText(y->elements[i].linetype));
    }
  }
};

#endif  // KV_DB_MLINE_STYLE_TEST_SUPPORT_H
