// The texts of the small named sections as each DWG controller reads and writes them on its
// stream: the 2004 form in the drawing's code page, the UTF-16 form of 2007 and later.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbRawHeader.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18FileWriter.h"
#include "KvDwgR21FileLoader.h"
#include "KvDwgR21FileWriter.h"
#include "KvDwgR24FileLoader.h"
#include "KvDwgR24FileWriter.h"
#include "KvDwgTestDatabase.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvdwgsectionstringstest {

namespace {

using Bytes = std::vector<uint8_t>;

// The code page table's row of Windows code page 1251 (Cyrillic), as DWGCODEPAGE stores it.
constexpr int32_t kAnsi1251 = 29;

KvSmartPtr<KvMemoryStreamImpl<>> streamOf(const Bytes& b) {
  auto s = KvMemoryStreamImpl<>::createNew();
  if (!b.empty()) s->writeBytes(b.data(), uint32_t(b.size()));
  s->toStart();
  return s;
}

Bytes contentOf(KvStreamBuf& s) {
  Bytes b(size_t(s.size()));
  s.toStart();
  if (!b.empty()) s.readBytes(b.data(), uint32_t(b.size()));
  return b;
}

using Make = std::function<KvSmartPtr<KvDwgFileController>()>;

template <class T>
Make maker() {
  return [] { return KvSmartPtr<KvDwgFileController>(T::createInstance()); };
}

// The loaders read the texts of their format, the writers write them.
struct Form {
  const char* name;
  Make loader;
  Make writer;
  bool wide;
};

const Form kForms[] = {
    {"2004", maker<KvDwgR18FileLoader>(), maker<KvDwgR18FileWriter>(), false},
    {"2007", maker<KvDwgR21FileLoader>(), maker<KvDwgR21FileWriter>(), true},
    {"2010", maker<KvDwgR24FileLoader>(), maker<KvDwgR24FileWriter>(), true},
    {"2013", maker<KvDwgR24FileLoader>(), maker<KvDwgR27FileWriter>(), true},
};

class SectionStrings : public KvDwgDatabaseTest {
 protected:
  // The controller working on the drawing, its stream holding the bytes.
  KvSmartPtr<KvDwgFileController> controllerOn(const Make& make, const Bytes& bytes) {
    KvSmartPtr<KvDwgFileController> c = make();
    c->KvDbFilerController::attachDatabase(database.get(), nullptr);
    stream = streamOf(bytes);
    c->setStream(stream.get());
    return c;
  }
  // The drawing given back to the fixture's controller before the controller goes.
  void release(KvDwgFileController& c) {
    c.forgetDatabase();
    database->setFilerController(controller.get());
  }
  // What the controller writes.
  Bytes written(const Form& form, const std::function<void(KvDwgFileController&)>& write) {
    const KvSmartPtr<KvDwgFileController> c = controllerOn(form.writer, {});
    write(*c);
    const Bytes out = contentOf(*stream);
    release(*c);
    return out;
  }
  uint64_t left() const { return stream->size() - stream->position(); }

  KvSmartPtr<KvMemoryStreamImpl<>> stream;
};

}  // namespace

TEST_F(SectionStrings, ReadsEachFormsCountsAndLeavesTheStreamBehindTheText) {
  struct Case {
    bool wide;
    bool text32;
    Bytes bytes;
    const char16_t* text;
    uint64_t left;
  };
  const Case cases[] = {
      // 2007 and later: UTF-16, a unit count with the terminator, or a byte count.
      {true, false, {3, 0, 'A', 0, 'B', 0, 0, 0}, u"AB", 0},
      {true, false, {3, 0, 'A', 0, 'B', 0, 0, 0, 'z'}, u"AB", 1},
      {true, false, {0, 0, 'z', 0}, u"", 2},
      {true, false, {1, 0, 0, 0}, u"", 0},
      {true, true, {4, 0, 0, 0, 'a', 0, 0x2D, 0x4E, 'z'}, u"a\u4e2d", 1},
      // An odd byte count takes its last byte with it: what follows is read in place.
      {true, true, {3, 0, 0, 0, 'a', 0, 'b', 'z'}, u"a", 1},
      {true, true, {1, 0, 0, 0, 'q', 'z'}, u"", 1},
      {true, true, {0, 0, 0, 0, 'z'}, u"", 1},
      // 2004: narrow text in the drawing's code page (here 1251).
      {false, false, {3, 0, 0xC0, 0xE1, 0, 'z'}, u"\u0410\u0431", 1},
      {false, true, {2, 0, 0, 0, 0xC0, 0xE1, 'z'}, u"\u0410\u0431", 1},
      {false, false, {4, 0, 'a', '\\', 'U', 0}, u"a\\U", 0},
  };
  kvdbRawHeader(database.get()).vars.DWGCODEPAGE = kAnsi1251;
  for (const Form& form : kForms) {
    for (const Case& c : cases) {
      if (c.wide != form.wide) continue;
      SCOPED_TRACE(testing::Message() << form.name << ", " << c.bytes.size() << " bytes");
      const KvSmartPtr<KvDwgFileController> reader = controllerOn(form.loader, c.bytes);
      EXPECT_EQ(c.text32 ? reader->readString32() : reader->readString16(), KvString(c.text));
      EXPECT_EQ(left(), c.left);
      release(*reader);
    }
  }
}

TEST_F(SectionStrings, CountsBeyondTheStreamAreDamageNotReads) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const Bytes& bad : {Bytes{5, 0, 'a', 0}, Bytes{1}, Bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a'}}) {
      const KvSmartPtr<KvDwgFileController> c = controllerOn(form.loader, bad);
      EXPECT_EQ(errorRaisedBy([&] {
                  if (bad.size() == 5) c->readString32();
                  else c->readString16();
                }),
                eDwgObjectImproperlyRead);
      release(*c);
    }
  }
}

// 2004 texts are written in the drawing's code page (DWGCODEPAGE), not the system's; what it
// cannot hold is written as an escape and comes back as the character.
TEST_F(SectionStrings, WritesEachFormAndReadsItBack) {
  kvdbRawHeader(database.get()).vars.DWGCODEPAGE = kAnsi1251;
  const KvString cyrillic(u"\u0427\u0435\u0440\u0442\u0451\u0436");
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const Bytes b16 = written(form, [&](KvDwgFileController& c) { c.writeString16(cyrillic); });
    const Bytes b32 = written(form, [&](KvDwgFileController& c) { c.writeString32(cyrillic); });
    if (form.wide) {
      ASSERT_EQ(b16.size(), 2u + 2 * 7);
      EXPECT_EQ(b16[0], 7);
      EXPECT_EQ(b16[2], 0x27);
      EXPECT_EQ(b16[3], 0x04);
      ASSERT_EQ(b32.size(), 4u + 2 * 6);
      EXPECT_EQ(b32[0], 12);
    } else {
      EXPECT_EQ(b16, (Bytes{7, 0, 0xD7, 0xE5, 0xF0, 0xF2, 0xB8, 0xE6, 0}));
      EXPECT_EQ(b32, (Bytes{6, 0, 0, 0, 0xD7, 0xE5, 0xF0, 0xF2, 0xB8, 0xE6}));
    }
    for (const KvString& text : {KvString(), cyrillic, KvString(u"mixed \u4e8c \u00e9")}) {
      const Bytes b = written(form, [&](KvDwgFileController& c) {
        c.writeString16(text);
        c.writeString32(text);
      });
      const KvSmartPtr<KvDwgFileController> c = controllerOn(form.loader, b);
      EXPECT_EQ(c->readString16(), text);
      EXPECT_EQ(c->readString32(), text);
      EXPECT_EQ(left(), 0u);
      release(*c);
    }
  }
}

}  // namespace kvdwgsectionstringstest
