// The typed value: its accessors and assignments, its runtime classes and its three persistent
// forms (DWG fields by version, DXF groups, result-buffer chains).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvCodePageTable.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvObjectWithImpl.h"
#include "KvResBuf.h"
#include "KvTimeStamp.h"
#include "KvValue.h"
#include "KvValueImpl.h"

namespace kvvaluetest {

namespace {

constexpr KvDb::DwgVersion kOlder = KvDb::kDwgAC1018;        // 25
constexpr KvDb::DwgVersion kAc701a = KvDb::DwgVersion(26);   // the first newer form
constexpr KvDb::DwgVersion kNewer = KvDb::kDwgAC1032;

KvTimeStamp stampOf(int month, int day, int year, int hour, int minute, int second, int ms) {
  KvTimeStamp stamp;
  stamp.setDate(month, day, year);
  stamp.setTime(hour, minute, second, ms);
  return stamp;
}

class KvValueTest : public KvDbEntitiesTest {
 protected:
  using Writer = std::function<void(KvDbDwgFiler&)>;

  // The bytes a file stream of the version holds after the writer ran.
  KvArray<uint8_t> dwgBytes(KvDb::DwgVersion version, const Writer& write) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    write(out);
    out.finishWrite();
    return bytes;
  }
  KvValue readDwgValue(KvDb::DwgVersion version, const KvArray<uint8_t>& bytes,
                       const KvValue& start = KvValue()) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    KvValue value = start;
    value.readDwgFields(in);
    return value;
  }
  KvArray<uint8_t> dwgOf(const KvValue& value, KvDb::DwgVersion version) {
    return dwgBytes(version, [&](KvDbDwgFiler& f) { value.writeDwgFields(f); });
  }

  std::string dxfOf(const KvValue& value, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(writer.get());
    value.writeDxfFields(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }
  // Reads the value from the groups; rest gets the groups the reader left.
  KvValue readDxfValue(const std::string& text, KvDb::DwgVersion version, KvResult* result = nullptr,
                       Groups* rest = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    KvValue value;
    const KvResult r = value.readDxfFields(*filer);
    if (result) *result = r;
    if (rest) {
      for (int code = filer->nextGroupCode(); code != 0; code = filer->nextGroupCode()) {
        KvString s;
        filer->readString(s);
        rest->emplace_back(code, std::string(s.toAnsi()));
      }
    }
    return value;
  }

  // A value of each data type with flags, unit type, format and value string set.
  static std::vector<std::pair<std::string, KvValue>> samples() {
    std::vector<std::pair<std::string, KvValue>> out;
    KvValue base;
    base.impl()->flags = KvValue::kNewValue | 0x100;
    base.impl()->unitType = KvValue::utAngle;
    base.impl()->formatString = KvString(u"%au0");
    base.impl()->valueString = KvString(u"cached");
    KvValue v = base;
    v.impl()->dataType = KvValue::dtLong;
    v.impl()->assignInt32(-77);
    out.emplace_back("long", v);
    v = base;
    v.impl()->dataType = KvValue::dtDouble;
    v.impl()->assignDouble(2.5e-3);
    out.emplace_back("double", v);
    v = base;
    v.impl()->dataType = KvValue::dtString;
    v.impl()->assignString(KvString(u"plan \u00e9tage \u4e2d"));
    out.emplace_back("string", v);
    v = base;
    v.impl()->dataType = KvValue::dtDate;
    v.impl()->assignInt64(kvValueStoreDate(stampOf(12, 24, 2026, 13, 45, 10, 250)));
    out.emplace_back("date", v);
    v = base;
    v.impl()->dataType = KvValue::dtPoint2d;
    v.impl()->putPoint2d(KvGePoint2d(1.5, -2.0));
    out.emplace_back("point2d", v);
    v = base;
    v.impl()->dataType = KvValue::dtPoint3d;
    v.impl()->putPoint3d(KvGePoint3d(1.5, -2.0, 3.25));
    out.emplace_back("point3d", v);
    v = base;
    v.impl()->dataType = KvValue::dtGeneral;
    {
      KvArray<uint8_t> bytes;
      for (uint8_t b : {1, 0, 255, 7})
        bytes.pushBack(b);
      v.impl()->putBuffer(bytes);
    }
    out.emplace_back("general", v);
    return out;
  }
};

TEST_F(KvValueTest, NewValueAndTypedAssignmentsFollowTheStateRules) {
  KvValue v;
  EXPECT_FALSE(v.hasData());
  EXPECT_EQ(v.impl()->flags, 3u);
  EXPECT_TRUE(v.valueString(nullptr).isEmpty());
  v.putFormat(KvString(u"%.3f"));
  EXPECT_EQ(v.impl()->flags, 0u);

  v.assignLong(5);
  EXPECT_TRUE(v.impl()->formatString.isEmpty());  // the data type changed
  v.putFormat(KvString(u"%.3f"));
  v.assignDouble(1.0);
  EXPECT_TRUE(v.impl()->formatString.isEmpty());
  v.putFormat(KvString(u"%.3f"));
  v.assignDouble(2.0);
  EXPECT_EQ(v.impl()->formatString, KvString(u"%.3f"));
  v.assignObjectId(KvDbObjectId());
  EXPECT_TRUE(v.impl()->formatString.isEmpty());

  KvValue text;
  text.assignString(KvString(u"abc"));
  EXPECT_EQ(text.impl()->flags, uint32_t(KvValue::kNewValue));
  int32_t n = 9;
  EXPECT_FALSE(text.fetchLong(n));
  EXPECT_EQ(n, 9);
  KvString s;
  EXPECT_TRUE(text.fetchString(s));
  EXPECT_EQ(s, KvString(u"abc"));
  EXPECT_EQ(text.impl()->doublePayload(), 0.0);

  // reset keeps payload, value string and flags.
  text.impl()->valueString = KvString(u"shown");
  text.reset();
  EXPECT_EQ(text.impl()->dataType, KvValue::dtUnknown);
  EXPECT_EQ(text.impl()->textPayload(), KvString(u"abc"));
  EXPECT_EQ(text.impl()->valueString, KvString(u"shown"));

  KvValue date;
  date.assignDateSeconds(86400 + 3600);
  KvTimeStamp stamp;
  ASSERT_TRUE(date.fetchDate(stamp));
  EXPECT_EQ(stamp.year(), 1970);
  EXPECT_EQ(stamp.day(), 2);
  EXPECT_EQ(stamp.hour(), 1);
}

TEST_F(KvValueTest, FieldValueIsAValueUnderItsOwnClass) {
  KvValue source;
  source.assignString(KvString(u"fixed"));
  source.impl()->formatString = KvString(u"%tc1");
  source.impl()->valueString = KvString(u"FIXED!");
  source.impl()->flags |= KvValue::kFixedValueString;
  const KvFieldValue copy(source);
  EXPECT_TRUE(static_cast<const KvValue&>(copy) == source);
  EXPECT_EQ(const_cast<KvFieldValue&>(copy).valueString(nullptr), KvString(u"FIXED!"));

  const KvSmartPtr<KvFieldValue> heap = KvFieldValue::createInstance();
  EXPECT_EQ(heap->dynamicClass(), KvFieldValue::staticClass());
  EXPECT_TRUE(heap->isKindOf(KvValue::staticClass()));
  EXPECT_EQ(heap->flags(), 3u);
  EXPECT_EQ(KvSmartPtr<KvValue>::queryFrom(heap.get()).get(), heap.get());
  EXPECT_EQ(KvValue::createInstance()->dynamicClass(), KvValue::staticClass());
  EXPECT_EQ(KvValue::staticClass()->newInstance()->dynamicClass(), KvValue::staticClass());
  try {
    KvFieldValue::registerClass();
    ADD_FAILURE() << "registered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
}

// A heap value holds its data inside its own allocation, and behaves as any value: it is filled,
// copied both ways, and its last reference frees everything (the sanitizer sees a second delete
// or a leak).
TEST_F(KvValueTest, HeapValuesHoldTheirDataInTheirOwnAllocation) {
  const auto inside = [](const KvValue& value, size_t size) {
    const auto* begin = static_cast<const char*>(dynamic_cast<const void*>(&value));
    const auto* data = reinterpret_cast<const char*>(value.impl());
    return data >= begin && data + sizeof(KvValueImpl) <= begin + size;
  };
  KvSmartPtr<KvValue> heap = KvValue::createInstance();
  EXPECT_TRUE(inside(*heap, sizeof(KvRxObjectImpl<KvObjectWithImpl<KvValue, KvValueImpl>>)));
  const KvSmartPtr<KvFieldValue> field = KvFieldValue::createInstance();
  EXPECT_TRUE(
      inside(*field, sizeof(KvRxObjectImpl<KvObjectWithImpl<KvFieldValue, KvValueImpl>>)));
  const KvValue local;
  EXPECT_FALSE(inside(local, sizeof(KvValue)));  // a value by ownership allocates its data

  EXPECT_EQ(heap->dataType(), KvValue::dtUnknown);
  EXPECT_EQ(heap->flags(), 3u);
  heap->assignString(KvString(u"kept in place"));
  heap->putFormat(KvString(u"%tc1"));
  const KvValue copy(*heap);
  EXPECT_TRUE(copy == *heap);
  EXPECT_NE(copy.impl(), heap->impl());
  field->assignFrom(copy);
  EXPECT_TRUE(static_cast<const KvValue&>(*field) == copy);
  EXPECT_EQ(field->valueString(nullptr), KvString(u"KEPT IN PLACE"));
  const KvRxObjectPtr made = KvValue::staticClass()->newInstance();
  ASSERT_TRUE(KvValue::cast(made.get()));
  EXPECT_TRUE(inside(*KvValue::cast(made.get()),
                     sizeof(KvRxObjectImpl<KvObjectWithImpl<KvValue, KvValueImpl>>)));
  const KvSmartPtr<KvValue> second = heap;
  heap = nullptr;
  EXPECT_EQ(second->referenceCount(), 1);
  EXPECT_TRUE(*second == copy);
}

TEST_F(KvValueTest, DwgFieldsComeBackFromBothFormsOfEveryDataType) {
  for (const auto& [what, value] : samples()) {
    SCOPED_TRACE(what);
    const KvArray<uint8_t> newer = dwgOf(value, kNewer);
    const KvValue back = readDwgValue(kNewer, newer);
    EXPECT_TRUE(back == value);
    EXPECT_EQ(dwgOf(back, kNewer), newer);

    // The older form: data type and payload only; the rest keeps what the value held.
    const KvValue old = readDwgValue(kOlder, dwgOf(value, kOlder));
    if (value.impl()->dataType == KvValue::dtGeneral) {
      EXPECT_EQ(old.impl()->dataType, KvValue::dtUnknown);
      EXPECT_EQ(old.impl()->flags, 3u);
      continue;
    }
    EXPECT_EQ(old.impl()->dataType, value.impl()->dataType);
    EXPECT_EQ(old.impl()->flags, 0u);
    EXPECT_EQ(old.impl()->unitType, 0);
    EXPECT_TRUE(old.impl()->formatString.isEmpty());
    EXPECT_EQ(old.impl()->longPayload(), value.impl()->longPayload());
    EXPECT_EQ(old.impl()->doublePayload(), value.impl()->doublePayload());
    EXPECT_EQ(old.impl()->textPayload(), value.impl()->textPayload());
    EXPECT_EQ(old.impl()->pointPayload().x, value.impl()->pointPayload().x);
    EXPECT_EQ(old.impl()->pointPayload().z, value.impl()->pointPayload().z);
    if (value.impl()->dataType == KvValue::dtDate) {
      // Whole seconds only.
      EXPECT_EQ(old.impl()->datePayload(), kvValueStoreDate(stampOf(12, 24, 2026, 13, 45, 10, 0)));
    }
  }
}

TEST_F(KvValueTest, DwgFieldsStandInTheOrderOfTheirForm) {
  KvValue v;
  v.assignLong(42);
  v.impl()->flags = KvValue::kNewValue;
  v.impl()->unitType = 2;
  v.impl()->formatString = KvString(u"%d");
  v.impl()->valueString = KvString(u"42");
  // From version 26: flags, data type, payload, unit type, format, value string.
  EXPECT_EQ(dwgOf(v, kAc701a), dwgBytes(kAc701a, [](KvDbDwgFiler& f) {
              f.writeInt32(2);
              f.writeInt32(KvValue::dtLong);
              f.writeInt32(42);
              f.writeInt32(2);
              f.writeString(KvString(u"%d"));
              f.writeString(KvString(u"42"));
            }));
  // No payload while flag 0x1 is set; reading it resets the payload.
  v.impl()->flags |= KvValue::kNoValue;
  const KvArray<uint8_t> none = dwgOf(v, kAc701a);
  EXPECT_EQ(none, dwgBytes(kAc701a, [](KvDbDwgFiler& f) {
              f.writeInt32(3);
              f.writeInt32(KvValue::dtLong);
              f.writeInt32(2);
              f.writeString(KvString(u"%d"));
              f.writeString(KvString(u"42"));
            }));
  KvValue start;
  start.impl()->assignInt32(99);
  EXPECT_EQ(readDwgValue(kAc701a, none, start).impl()->longPayload(), 0);
  // Version 25: data type and payload only; dtGeneral as 0 with the payload int32 0.
  EXPECT_EQ(dwgOf(v, kOlder), dwgBytes(kOlder, [](KvDbDwgFiler& f) {
              f.writeInt32(KvValue::dtLong);
              f.writeInt32(42);
            }));
  KvValue general;
  general.impl()->dataType = KvValue::dtGeneral;
  general.impl()->flags = 0;
  EXPECT_EQ(dwgOf(general, kOlder), dwgBytes(kOlder, [](KvDbDwgFiler& f) {
              f.writeInt32(0);
              f.writeInt32(0);
            }));
}

TEST_F(KvValueTest, DatesTakeTheRecordFromVersion26AndSecondsBefore) {
  KvValue v;
  v.assignDate(stampOf(3, 7, 2021, 23, 59, 58, 999));
  const KvArray<uint8_t> record = dwgOf(v, kAc701a);
  const uint16_t fields[8] = {2021, 3, 0, 7, 23, 59, 58, 999};
  uint8_t expected[16];
  for (int i = 0; i < 8; ++i) {
    expected[2 * i] = uint8_t(fields[i] & 0xFF);
    expected[2 * i + 1] = uint8_t(fields[i] >> 8);
  }
  EXPECT_EQ(record, dwgBytes(kAc701a, [&](KvDbDwgFiler& f) {
              f.writeInt32(2);
              f.writeInt32(KvValue::dtDate);
              f.writeInt32(16);
              f.writeBytes(expected, 16);
              f.writeInt32(0);
              f.writeString(KvString());
              f.writeString(KvString());
            }));
  EXPECT_EQ(readDwgValue(kAc701a, record).impl()->datePayload(), v.impl()->datePayload());

  // 1969-12-31 is -1 seconds in the older form and comes back as day 0, time 0.
  KvValue early;
  early.assignDate(stampOf(12, 31, 1969, 12, 0, 0, 0));
  const KvArray<uint8_t> older = dwgOf(early, kOlder);
  EXPECT_EQ(older, dwgBytes(kOlder, [](KvDbDwgFiler& f) {
              const uint8_t minusOne[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
              f.writeInt32(KvValue::dtDate);
              f.writeInt32(8);
              f.writeBytes(minusOne, 8);
            }));
  EXPECT_EQ(readDwgValue(kOlder, older).impl()->datePayload(), 0);
  const std::string dxf = dxfOf(early, kOlder);
  EXPECT_EQ(readDxfValue(dxf, kOlder).impl()->datePayload(), 0);
}

TEST_F(KvValueTest, OlderStringsAreInTheDrawingsCodePage) {
  KvCodePage cyrillic = kvCodePageUndefined;
  for (int32_t i = 0; i < kvCodePageCount; ++i)
    if (KvString(kvrxCodePageName(KvCodePage(i))) == KvString(u"ansi_1251")) cyrillic = KvCodePage(i);
  ASSERT_NE(cyrillic, kvCodePageUndefined);
  database->databaseImpl()->header_.vars.DWGCODEPAGE = cyrillic;
  KvValue v;
  v.assignString(KvString(u"\u041f\u043b\u0430\u043d"));  // "План"
  const KvArray<uint8_t> bytes = dwgOf(v, kOlder);
  // Windows-1251 bytes of the word and a zero, whatever the system code page.
  EXPECT_EQ(bytes, dwgBytes(kOlder, [](KvDbDwgFiler& f) {
              const uint8_t narrow[5] = {0xCF, 0xEB, 0xE0, 0xED, 0};
              f.writeInt32(KvValue::dtString);
              f.writeInt32(5);
              f.writeBytes(narrow, 5);
            }));
  EXPECT_EQ(readDwgValue(kOlder, bytes).impl()->textPayload(), v.impl()->textPayload());
}

// A stream that files like a file stream but counts as an in-memory copy.
class CopyKindStream : public KvDwgFileStream {
 public:
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
};

// Copies and undo keep a value's text as UTF-16 whatever version they run at: the text comes
// back unchanged, also where the drawing's code page has no form for it.
TEST_F(KvValueTest, InMemoryFilersCarryWideStringsInEveryVersion) {
  struct Case {
    const char* what;
    KvDb::DwgVersion version;
    const char16_t* text;
  };
  const Case cases[] = {
      {"older, latin", kOlder, u"plan"},
      {"older, outside any narrow code page", kOlder, u"plan \u00e9tage \u4e2d"},
      {"older, empty", kOlder, u""},
      {"newer", kAc701a, u"plan \u00e9tage \u4e2d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(c.version, 0);
    KvValue value;
    value.assignString(KvString(c.text));
    KvArray<uint8_t> bytes;
    {
      KvStaticRxObject<CopyKindStream> out;
      out.setController(controller.get());
      out.attachForWrite(bytes);
      value.writeDwgFields(out);
      out.finishWrite();
    }
    KvStaticRxObject<CopyKindStream> in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    KvValue back;
    back.readDwgFields(in);
    EXPECT_EQ(back.dataType(), int32_t(KvValue::dtString));
    EXPECT_EQ(back.impl()->textPayload(), KvString(c.text));
  }
}

TEST_F(KvValueTest, CountsFromTheFileSizeNothingBeyondItsBytes) {
  for (const int32_t type : {int32_t(KvValue::dtString), int32_t(KvValue::dtPoint3d),
                             int32_t(KvValue::dtDate), int32_t(KvValue::dtGeneral)}) {
    SCOPED_TRACE(type);
    const KvArray<uint8_t> bytes = dwgBytes(kNewer, [&](KvDbDwgFiler& f) {
      f.writeInt32(0);
      f.writeInt32(type);
      f.writeInt32(0x7FFFFFFF);
      f.writeInt32(1);
    });
    EXPECT_THROW(readDwgValue(kNewer, bytes), KvError);
  }
  // Counts shorter than the payload: strings of 0 and 2 bytes are empty, points and dates zero.
  for (const int32_t count : {0, 2}) {
    const KvArray<uint8_t> bytes = dwgBytes(kNewer, [&](KvDbDwgFiler& f) {
      f.writeInt32(0);
      f.writeInt32(KvValue::dtString);
      f.writeInt32(count);
      if (count) f.writeBytes("\0\0", 2);
      f.writeInt32(0);
      f.writeString(KvString());
      f.writeString(KvString());
    });
    KvValue start;
    start.impl()->assignString(KvString(u"old"));
    EXPECT_TRUE(readDwgValue(kNewer, bytes, start).impl()->textPayload().isEmpty());
  }
}

TEST_F(KvValueTest, DxfTextsUpTo249CharactersAreOneGroupLongerOnesArePieces) {
  for (const int length : {249, 250, 600}) {
    SCOPED_TRACE(length);
    KvValue v;
    v.assignString(KvString(std::u16string(size_t(length), u'x')));
    const std::string dxf = dxfOf(v, kNewer);
    std::vector<int> pieces;
    for (const auto& g : dxfGroups(dxf))
      if (g.first == 1 || g.first == 2) pieces.push_back(g.first);
    const std::vector<int> expected =
        length < 500 ? std::vector<int>{1} : std::vector<int>{2, 2, 1};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(groupValue(dxfGroups(dxf), 304), "ACVALUE_END");
    EXPECT_TRUE(readDxfValue(dxf, kNewer) == v);
  }
}

TEST_F(KvValueTest, DxfGroupsComeBackFromBothForms) {
  for (const auto& [what, value] : samples()) {
    SCOPED_TRACE(what);
    const std::string newer = dxfOf(value, kNewer);
    KvValue back = readDxfValue(newer, kNewer);
    if (value.impl()->dataType == KvValue::dtGeneral) {
      // No payload group: 93, 90, 94, 300, 302, 304 only.
      std::vector<int> codes;
      for (const auto& g : dxfGroups(newer))
        codes.push_back(g.first);
      EXPECT_EQ(codes, (std::vector<int>{93, 90, 94, 300, 302, 304}));
      back.impl()->putBuffer(value.impl()->bufferPayload());
    }
    EXPECT_TRUE(back == value);
    EXPECT_EQ(dxfOf(back, kNewer), newer);
    // The older form stops after the first payload group, leaving the rest to the caller.
    Groups rest;
    const KvValue old = readDxfValue(dxfOf(value, kOlder) + "  0\nEOF\n", kOlder, nullptr, &rest);
    if (value.impl()->dataType != KvValue::dtGeneral) {
      EXPECT_EQ(old.impl()->dataType, value.impl()->dataType);
    }
  }
  // A 2D point stays 2D.
  KvValue flat;
  flat.impl()->dataType = KvValue::dtPoint2d;
  flat.impl()->flags = 0;
  flat.impl()->putPoint2d(KvGePoint2d(4, 5));
  const KvValue back = readDxfValue(dxfOf(flat, kNewer), kNewer);
  EXPECT_EQ(back.impl()->dataType, KvValue::dtPoint2d);
  EXPECT_EQ(back.impl()->pointPayload().y, 5.0);
}

TEST_F(KvValueTest, DxfReaderStopsAtTheEndMarkerOrAfterTheFirstOlderPayload) {
  Groups rest;
  readDxfValue(" 93\n0\n 90\n1\n 91\n7\n 94\n0\n300\n\n302\n\n304\nACVALUE_END\n 94\n3\n  0\nEOF\n",
               kNewer, nullptr, &rest);
  EXPECT_EQ(rest, (Groups{{94, "3"}}));
  rest.clear();
  const KvValue old = readDxfValue(" 90\n1\n 91\n7\n 94\n5\n  0\nEOF\n", kOlder, nullptr, &rest);
  EXPECT_EQ(old.impl()->longPayload(), 7);
  EXPECT_EQ(old.impl()->unitType, 0);
  EXPECT_EQ(rest, (Groups{{94, "5"}}));
}

TEST_F(KvValueTest, DxfBinaryChunksThatHoldNoDateGiveInvalidResBuf) {
  struct Case {
    const char* what;
    const char* groups;
    KvDb::DwgVersion version;
  };
  const Case cases[] = {
      {"chunk for a number", " 93\n0\n 90\n1\n310\n0102\n 94\n0\n304\nACVALUE_END\n", kNewer},
      {"empty date chunk", " 93\n0\n 90\n8\n 92\n0\n310\n\n 94\n0\n304\nACVALUE_END\n", kNewer},
      {"short date chunk", " 93\n0\n 90\n8\n 92\n4\n310\n01020304\n304\nACVALUE_END\n", kNewer},
      {"short older date", " 90\n8\n 92\n2\n310\n0102\n", kOlder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvResult result = eOk;
    const KvValue v = readDxfValue(std::string(c.groups) + "  0\nEOF\n", c.version, &result);
    EXPECT_EQ(result, eInvalidResBuf);
    EXPECT_EQ(v.impl()->datePayload(), 0);
  }
}

TEST_F(KvValueTest, ResultBufferChainsCarryTheValue) {
  for (const auto& [what, value] : samples()) {
    SCOPED_TRACE(what);
    KvResBufPtr chain;
    ASSERT_TRUE(value.writeResBuf(chain));
    std::vector<int> codes;
    for (KvResBufPtr b = chain; b; b = b->nextInChain())
      codes.push_back(b->groupCode());
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(codes[0], 93);
    EXPECT_EQ(codes[1], 90);
    EXPECT_EQ((std::vector<int>(codes.end() - 3, codes.end())), (std::vector<int>{94, 300, 302}));
    // A date comes back only into a value that is already a date.
    KvValue back;
    if (value.impl()->dataType == KvValue::dtDate) back.impl()->dataType = KvValue::dtDate;
    ASSERT_TRUE(back.readResBuf(chain.get()));
    EXPECT_EQ(back.impl()->flags, value.impl()->flags & ~(KvValue::kNoValue | KvValue::kFixedValueString));
    EXPECT_EQ(back.impl()->unitType, value.impl()->unitType);
    EXPECT_EQ(back.impl()->formatString, value.impl()->formatString);
    EXPECT_EQ(back.impl()->valueString, value.impl()->valueString);
    switch (value.impl()->dataType) {
      case KvValue::dtLong:
        EXPECT_EQ(back.impl()->longPayload(), value.impl()->longPayload());
        break;
      case KvValue::dtDouble:
        EXPECT_EQ(back.impl()->doublePayload(), value.impl()->doublePayload());
        break;
      case KvValue::dtString:
        EXPECT_EQ(back.impl()->textPayload(), value.impl()->textPayload());
        break;
      case KvValue::dtDate:
        EXPECT_EQ(back.impl()->datePayload(), value.impl()->datePayload());
        break;
      case KvValue::dtPoint2d:
      case KvValue::dtPoint3d:
        // Group 11 always reads as a 3D point.
        EXPECT_EQ(back.impl()->dataType, KvValue::dtPoint3d);
        EXPECT_EQ(back.impl()->pointPayload().y, value.impl()->pointPayload().y);
        EXPECT_EQ(back.impl()->pointPayload().z, value.impl()->pointPayload().z);
        break;
      default:
        break;
    }
  }
  // Flag 0x1 leaves the payload out.
  KvValue none;
  none.impl()->dataType = KvValue::dtLong;
  KvResBufPtr chain;
  none.writeResBuf(chain);
  std::vector<int> codes;
  for (KvResBufPtr b = chain; b; b = b->nextInChain())
    codes.push_back(b->groupCode());
  EXPECT_EQ(codes, (std::vector<int>{93, 90, 94, 300, 302}));
}

}  // namespace

}  // namespace kvvaluetest
