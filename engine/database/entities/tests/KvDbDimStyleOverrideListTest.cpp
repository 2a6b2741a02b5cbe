// The DSTYLE override list as a whole: the writer stores exactly the differences from the style
// in table order behind the "ACAD" item, the reader fills a record with the style and the
// overrides and says when a value was refused, and the lists travel through DWG and DXF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDwgFiler.h"
#include "KvDwgFileStream.h"
#include "KvResBuf.h"

namespace kvdbdimstyleoverridelisttest {

namespace {

// The items of a chain as "code:value" texts.
std::vector<std::string> itemsOf(const KvResBuf* chain) {
  std::vector<std::string> out;
  for (KvResBufPtr item(const_cast<KvResBuf*>(chain)); item; item = item->nextInChain()) {
    const int32_t code = item->groupCode();
    std::string value;
    if (code == 1000 || code == 1001 || code == 1002)
      value = item->stringValue().toAnsi();
    else if (code == 1070)
      value = std::to_string(item->int16Value());
    else if (code == 1040)
      value = std::to_string(item->doubleValue());
    else if (code == 1005)
      value = "handle";
    out.push_back(std::to_string(code) + ":" + value);
  }
  return out;
}

KvResBufPtr chain(std::initializer_list<KvResBufPtr> items) {
  KvResBufPtr first, last;
  for (const KvResBufPtr& item : items) {
    if (last) last->linkNext(item.get());
    else first = item;
    last = item;
  }
  return first;
}

KvResBufPtr text(int32_t code, const KvChar* s) { return KvResBuf::createWithString(code, s); }
KvResBufPtr int16(int16_t v) { return KvResBuf::createWithInt16(1070, v); }
KvResBufPtr real(double v) { return KvResBuf::createWithReal(1040, v); }

}  // namespace

class DimStyleOverrideList : public KvDbDimStyleTest {
 protected:
  // A rotated dimension of the drawing on the drawing's first style.
  KvSmartPtr<KvDbRotatedDimension> newDimension() {
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    const KvDbBlockTableRecordPtr space = KvDbBlockTableRecordPtr::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    d->applyDatabaseDefaults(database.get());
    d->putDimensionStyle(database->fetchDIMSTYLE());
    space->addEntity(d.get());
    return d;
  }
  KvDbDimStyleTableRecordPtr styleCopy(const KvDbObjectId& style) {
    const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::createInstance();
    record->storeDimVars(varsOf(style));
    return record;
  }
};

TEST_F(DimStyleOverrideList, WritesOnlyTheDifferencesInTableOrder) {
  const KvSmartPtr<KvDbRotatedDimension> d = newDimension();
  const KvDbObjectId style = d->fetchDimensionStyle();
  KvDbDimStyleTableRecordPtr wanted = styleCopy(style);
  KvDbDimVarSet v = wanted->storedDimVars();
  v.dimtad = 1;
  wanted->storeDimVars(v);
  kvdbWriteDimStyleOverrides(style, *d, *wanted);
  EXPECT_EQ(itemsOf(d->xDataFor(KvString(u"ACAD")).get()),
            (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:77", "1070:1",
                                      "1002:}"}));
  // DIMADEC comes before DIMSCALE; a true colour goes as its nearest index; texts differing in
  // letter case differ.
  v.dimadec = 3;
  v.dimscale = 2.5;
  v.dimclrd.assignRgb(255, 0, 0);
  v.dimpost = KvString(u"<> MM");
  wanted->storeDimVars(v);
  KvDbDimVarSet styleVars = varsOf(style);
  styleVars.dimpost = KvString(u"<> mm");
  KvDbDimStyleTableRecord::cast(style.openOrThrow(KvDb::openForWriting).get())->storeDimVars(styleVars);
  kvdbWriteDimStyleOverrides(style, *d, *wanted);
  EXPECT_EQ(itemsOf(d->xDataFor(KvString(u"ACAD")).get()),
            (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:179", "1070:3",
                                      "1070:176", "1070:1", "1070:3", "1000:<> MM", "1070:40",
                                      "1040:2.500000", "1070:77", "1070:1", "1002:}"}));
  // Equal to the style again: the list goes, the other "ACAD" items stay.
  d->setXData(chain({text(1001, u"ACAD"), text(1000, u"DSTYLE"), text(1002, u"{"), int16(77),
                     int16(1), text(1002, u"}"), text(1000, u"keep")}).get());
  kvdbWriteDimStyleOverrides(style, *d, *styleCopy(style));
  EXPECT_EQ(itemsOf(d->xDataFor(KvString(u"ACAD")).get()),
            (std::vector<std::string>{"1001:ACAD", "1000:keep"}));
  // A list without its marker is replaced as well, not left behind the new one.
  d->setXData(chain({text(1001, u"ACAD"), text(1002, u"{"), int16(77), int16(3),
                     text(1002, u"}"), text(1000, u"keep")}).get());
  v = varsOf(style);
  v.dimtad = 1;
  wanted->storeDimVars(v);
  kvdbWriteDimStyleOverrides(style, *d, *wanted);
  EXPECT_EQ(itemsOf(d->xDataFor(KvString(u"ACAD")).get()),
            (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:77", "1070:1",
                                      "1002:}", "1000:keep"}));
}

TEST_F(DimStyleOverrideList, ReadsTheOverridesOverTheStyleAndReportsRefusedValues) {
  const KvSmartPtr<KvDbRotatedDimension> d = newDimension();
  const KvDbObjectId style = d->fetchDimensionStyle();
  const KvDbDimVarSet base = varsOf(style);
  struct Case {
    const char* name;
    std::vector<KvResBufPtr> items;
    KvResult result;
    double dimasz, dimscale, dimexe;
    int16_t dimtad;
  };
  const Case cases[] = {
      {"plain pairs", {text(1000, u"DSTYLE"), text(1002, u"{"), int16(41), real(0.5), int16(77),
                       int16(2), text(1002, u"}")},
       eOk, 0.5, base.dimscale, base.dimexe, 2},
      {"a text where a real belongs is skipped; later pairs apply",
       {text(1000, u"DSTYLE"), text(1002, u"{"), int16(41), text(1000, u"x"), int16(40), real(3.0),
        text(1002, u"}")},
       eInvalidDimStyleResBufData, base.dimasz, 3.0, base.dimexe, base.dimtad},
      {"a code without its value at the end", {text(1000, u"DSTYLE"), text(1002, u"{"), int16(40)},
       eInvalidDimStyleResBufData, base.dimasz, base.dimscale, base.dimexe, base.dimtad},
      {"unknown codes pass", {text(1000, u"DSTYLE"), text(1002, u"{"), int16(287), int16(5),
                              int16(44), real(0.25), text(1002, u"}")},
       eOk, base.dimasz, base.dimscale, 0.25, base.dimtad},
      // Another application's braces before the marker are not the list.
      {"the list opens behind DSTYLE", {text(1002, u"{"), int16(41), real(9.0), text(1002, u"}"),
                                        text(1000, u"DSTYLE"), text(1002, u"{"), int16(77),
                                        int16(3), text(1002, u"}")},
       eOk, base.dimasz, base.dimscale, base.dimexe, 3},
      // Without a marker the first brace group is the list.
      {"no DSTYLE marker", {text(1002, u"{"), int16(41), real(9.0), text(1002, u"}")}, eOk, 9.0,
       base.dimscale, base.dimexe, base.dimtad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KvResBufPtr> items{text(1001, u"ACAD")};
    items.insert(items.end(), c.items.begin(), c.items.end());
    for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->linkNext(items[i + 1].get());
    d->setXData(items.front().get());
    const KvDbDimStyleTableRecordPtr target = KvDbDimStyleTableRecord::createInstance();
    EXPECT_EQ(kvdbReadDimStyleOverrides(style, *d, *target), c.result);
    const KvDbDimVarSet& got = target->storedDimVars();
    EXPECT_EQ(got.dimasz, c.dimasz);
    EXPECT_EQ(got.dimscale, c.dimscale);
    EXPECT_EQ(got.dimexe, c.dimexe);
    EXPECT_EQ(got.dimtad, c.dimtad);
  }
  // The applying form reports the refused value to the host.
  d->setXData(chain({text(1001, u"ACAD"), text(1000, u"DSTYLE"), text(1002, u"{"), int16(41),
                     text(1000, u"x"), text(1002, u"}")}).get());
  host.warnings.clear();
  const KvDbDimStyleTableRecordPtr target = KvDbDimStyleTableRecord::createInstance();
  kvdbApplyDimStyleOverrides(style, *d, *target);
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(DimStyleOverrideList, FindsAnApplicationEntryOrEndsAtTheLastItem) {
  const KvResBufPtr c = chain({text(1001, u"ACAD"), text(1000, u"dstyle"), text(1000, u"DSTYLE"),
                               text(1002, u"{")});
  KvResBufPtr found, previous;
  ASSERT_TRUE(kvdbFindXDataAppEntry(c.get(), found, previous, 1000, KvString(u"DSTYLE")));
  EXPECT_EQ(found->stringValue(), KvString(u"DSTYLE"));
  EXPECT_EQ(previous->stringValue(), KvString(u"dstyle"));
  found = nullptr;
  EXPECT_FALSE(kvdbFindXDataAppEntry(c.get(), found, previous, 1000, KvString(u"none")));
  EXPECT_FALSE(found);
  EXPECT_EQ(previous->stringValue(), KvString(u"{"));
  KvResBufPtr start;
  EXPECT_TRUE(kvdbFindOverrideListStart(start, c.get()));
  EXPECT_EQ(start.get(), KvResBuf::lastInChain(c.get()).get());
  EXPECT_FALSE(kvdbFindOverrideListStart(start, nullptr));
}

// A dimension whose overrides hold every variable of the sample set reads them back field by
// field after the drawing went through DXF (text and binary).
TEST_F(DimStyleOverrideList, OverridesTravelThroughDxfFieldByField) {
  KvDbObjectId handleOfDimension;
  {
    const KvSmartPtr<KvDbRotatedDimension> d = newDimension();
    d->putXLine2Point(KvGePoint3d(10, 0, 0));
    const KvDbDimStyleTableRecordPtr wanted = KvDbDimStyleTableRecord::createInstance();
    KvDbDimVarSet sample = sampleSet(database.get());
    // Overrides hold no by-name arrow blocks nor colours beyond their index.
    wanted->storeDimVars(sample);
    kvdbWriteDimStyleOverrides(d->fetchDimensionStyle(), *d, *wanted);
    handleOfDimension = d->id();
  }
  const KvDbDimStyleTableRecordPtr before = KvDbDimStyleTableRecord::createInstance();
  KvDbDimension::cast(handleOfDimension.openOrThrow().get())->fetchEffectiveStyle(*before);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const KvSmartPtr<KvDbDatabase> back = loadDxf(saveDxf(database.get(), KvDb::kDwgAC1032, binary), binary);
    KvDbObjectId dimension;
    const KvDbBlockTableRecordPtr space =
        KvDbBlockTableRecordPtr::fromObject(back->modelSpaceBlockId().openOrThrow().get());
    for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
         id = space->nextEntityId(id))
      if (KvSmartPtr<KvDbRotatedDimension>::queryFrom(id.openOrThrow().get())) dimension = id;
    ASSERT_FALSE(dimension.isNull());
    const KvDbDimStyleTableRecordPtr after = KvDbDimStyleTableRecord::createInstance();
    KvDbDimension::cast(dimension.openOrThrow().get())->fetchEffectiveStyle(*after);
    for (const KvDimVarField& field : kvDimVarFields())
      EXPECT_EQ(field.text(after->storedDimVars()), field.text(before->storedDimVars()))
          << field.name;
  }
}

}  // namespace kvdbdimstyleoverridelisttest
