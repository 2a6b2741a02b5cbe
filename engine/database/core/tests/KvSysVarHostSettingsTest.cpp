#include "KvSysVarHostSettings.h"

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "KvDbHeaderSetterFixture.h"
#include "KvDbRecordingHost.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvSysVarTranslators.h"

namespace kvsysvarhostsettingstest {

namespace {

using Value = std::variant<int64_t, double, KvString>;

// A buffer of the code holding the value; a bool code gets the value's low byte as it is, so
// that a bool buffer can hold 2.
KvResBufPtr bufferOf(int32_t code, const Value& value) {
  if (const KvString* text = std::get_if<KvString>(&value))
    return KvResBuf::createWithString(code, *text);
  if (const double* real = std::get_if<double>(&value))
    return KvResBuf::createWithReal(code, *real);
  const int64_t whole = std::get<int64_t>(value);
  if (code == 290) {
    KvResBufPtr b = KvResBuf::createWithInt16(KvResBufCode::kInt16, int16_t(whole));
    b->changeTypeCode(290);  // the bits are kept
    return b;
  }
  if (code == 280) return KvResBuf::createWithInt8(280, int8_t(whole));
  if (code == KvResBufCode::kInt32) return KvResBuf::newWithInt32(code, int32_t(whole));
  return KvResBuf::createWithInt16(code, int16_t(whole));
}

Value valueOf(const KvResBuf& b) {
  switch (b.groupCode()) {
    case KvResBufCode::kString:
      return b.stringValue();
    case KvResBufCode::kReal:
      return b.doubleValue();
    case 290:
      return int64_t(b.boolValue());
    case 280:
      return int64_t(int8_t(b.int8Value()));
    default:
      return int64_t(b.intValue());
  }
}

class HostSettings : public HeaderSetters {
 protected:
  void SetUp() override {
    HeaderSetters::SetUp();
    db()->hostServices_ = &host;
  }
  static KvSysVarInfoPtr entry(const char16_t* name) {
    KvSysVarInfoPtr e = kvdbLookupSysVar(KvString(name));
    EXPECT_TRUE(e) << KvString(name).toAnsi();
    return e;
  }
  KvDbRecordingHost host;
};

}  // namespace

TEST_F(HostSettings, FreshHostValuesByName) {
  const struct {
    const char16_t* name;
    int32_t code;
    Value value;
  } cases[] = {
      {u"PLOTTRANSPARENCYOVERRIDE", 5003, int64_t(1)},
      {u"ATTREQ", 5003, int64_t(1)},
      {u"ATTDIA", 5003, int64_t(0)},
      {u"OSMODE", 5003, int64_t(37)},
      {u"SILHWIDTH", 5003, int64_t(-4)},
      {u"LWDISPSCALE", 5001, 0.55},
      {u"LWDEFAULT", 5003, int64_t(25)},
      {u"PROXYSHOW", 5003, int64_t(1)},
      {u"FONTALT", 5005, KvString(u"simplex.shx")},
      {u"LOCALROOTPREFIX", 5005, KvString()},
      {u"MAXHATCHDENSITY", 5010, int64_t(100000)},
      {u"POINTCLOUDPOINTMAXLEGACY", 5010, int64_t(1500000)},
      {u"HPSMOOTHEVALUATE", 290, int64_t(0)},
      {u"OLEQUALITY", 280, int64_t(3)},
      {u"GRIPCONTOUR", 5003, int64_t(251)},
      {u"TEXTALIGNMODE", 5003, int64_t(9)},
      {u"IMAGEHLT", 5003, int64_t(0)},
      {u"SAVEROUNDTRIP", 290, int64_t(1)},
      {u"r12savedeviation", 5001, 0.0},
      {u"R12SaveAccuracy", 5003, int64_t(8)},
      {u"ACISPROXYMODE", 280, int64_t(1)},
      {u"PLINECACHE", 5003, int64_t(0)},
      {u"RecomputeDimBlocksRequired", 290, int64_t(1)},
      {u"MtMode", 5003, int64_t(1)},
      {u"VerticalApplicationsMode", 5010, int64_t(-5)},
      {u"TableIndicatorColor", 5010, int64_t(int32_t(0xC2ADADADu))},
      {u"PDFIMPORTIMAGEPATH", 5005, KvString()},
      {u"XREFREGAPPCTL", 5003, int64_t(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvResBufPtr b = database->readSysVar(KvString(c.name));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->groupCode(), c.code);
    EXPECT_EQ(valueOf(*b), c.value);
  }
}

TEST_F(HostSettings, AcceptedAndRefusedValues) {
  const std::string oneOrTwo = "Requires 0 or 1 only.";
  const struct {
    const char16_t* name;
    int32_t code;
    Value value;
    std::string refusal;  // empty: accepted
    Value readBack;
  } cases[] = {
      {u"ATTREQ", 290, int64_t(2), oneOrTwo, {}},
      {u"ATTREQ", 5003, int64_t(2), "", int64_t(1)},
      {u"ATTREQ", 290, int64_t(0), "", int64_t(0)},
      {u"APERTURE", 5003, int64_t(1), "", int64_t(1)},
      {u"APERTURE", 5003, int64_t(50), "", int64_t(50)},
      {u"APERTURE", 5003, int64_t(0), "Requires an integer between 1 and 50.", {}},
      {u"APERTURE", 5003, int64_t(51), "Requires an integer between 1 and 50.", {}},
      {u"SILHWIDTH", 5003, int64_t(-4), "", int64_t(-4)},
      {u"SILHWIDTH", 5003, int64_t(211), "", int64_t(211)},
      {u"SILHWIDTH", 5003, int64_t(-5), "Requires an integer between -4 and 211.", {}},
      {u"SILHWIDTH", 5003, int64_t(212), "Requires an integer between -4 and 211.", {}},
      {u"LAYLOCKFADECTL", 5003, int64_t(-90), "", int64_t(-90)},
      {u"OSMODE", 5003, int64_t(-1), "Requires an integer between 0 and 32767.", {}},
      {u"OSMODE", 5003, int64_t(32767), "", int64_t(32767)},
      // The whole value is tested: 65539 is not taken as its low 16 bits, 3.
      {u"COORDS", 5010, int64_t(65539), "Requires an integer between 0 and 3.", {}},
      {u"COORDS", 5010, int64_t(3), "", int64_t(3)},
      {u"OLEHIDE", 5003, int64_t(259), "Requires an integer between 0 and 3.", {}},
      {u"OLEHIDE", 5003, int64_t(3), "", int64_t(3)},
      {u"OLEHIDE", 280, int64_t(-1), "Requires an integer between 0 and 3.", {}},
      {u"PROXYSHOW", 5010, int64_t(65538), "Requires an integer between 0 and 2.", {}},
      {u"PROXYSHOW", 5003, int64_t(2), "", int64_t(2)},
      {u"LWDEFAULT", 5003, int64_t(211), "", int64_t(211)},
      {u"LWDEFAULT", 5003, int64_t(24), "Cannot set LWDEFAULT to that value.", {}},
      {u"LWDEFAULT", 5003, int64_t(-1), "Cannot set LWDEFAULT to that value.", {}},
      {u"LWDEFAULT", 5010, int64_t(65536 + 25), "Cannot set LWDEFAULT to that value.", {}},
      {u"LWDISPSCALE", 5001, 0.1, "", 0.1},
      {u"LWDISPSCALE", 5001, 1.0, "", 1.0},
      {u"LWDISPSCALE", 5001, 0.09, "Requires a real between 0.1 and 1.", {}},
      {u"LWDISPSCALE", 5001, 1.01, "Requires a real between 0.1 and 1.", {}},
      {u"LWDISPSCALE", 5001, std::nan(""), "Requires a real between 0.1 and 1.", {}},
      {u"POINTCLOUDPOINTMAXLEGACY",
       5010,
       int64_t(1499999),
       "Requires an integer between 1500000 and 10000000.",
       {}},
      {u"POINTCLOUDPOINTMAXLEGACY", 5010, int64_t(10000000), "", int64_t(10000000)},
      {u"POINTCLOUDPOINTMAX", 5010, int64_t(-1), "", int64_t(-1)},
      {u"FONTALT", 5005, KvString(), "", KvString()},
      {u"SAVEROUNDTRIP", 290, int64_t(2), oneOrTwo, {}},
      {u"SAVEROUNDTRIP", 5003, int64_t(2), "", int64_t(1)},
      {u"AcisSaveAsMode", 5003, int64_t(-1), oneOrTwo, {}},
      {u"AcisSaveAsMode", 5003, int64_t(2), oneOrTwo, {}},
      {u"AcisSaveAsMode", 5003, int64_t(1), "", int64_t(1)},
      {u"XREFREGAPPCTL", 5003, int64_t(2), oneOrTwo, {}},
      {u"AcisProxyMode", 280, int64_t(-1), oneOrTwo, {}},
      {u"AcisProxyMode", 5003, int64_t(257), oneOrTwo, {}},
      {u"AcisProxyMode", 5003, int64_t(0), "", int64_t(0)},
      {u"R12SaveAccuracy", 5003, int64_t(-7), "", int64_t(-7)},
      {u"R12SaveAccuracy",
       5010,
       int64_t(40000),
       "Requires an integer between -32768 and 32767.",
       {}},
      {u"R12SaveDeviation", 5001, -2.5, "", -2.5},
      {u"VerticalApplicationsMode", 5010, int64_t(-100), "", int64_t(-100)},
      {u"PDFIMPORTIMAGEPATH", 5005, KvString(u"C:/images"), "", KvString(u"C:/images")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi() + std::string(" ") + std::to_string(c.code));
    const KvSysVarInfoPtr e = entry(c.name);
    ASSERT_TRUE(e && e->setter);
    const KvResBufPtr before = e->getter(database.get());
    notes.clear();
    const KvResBufPtr b = bufferOf(c.code, c.value);
    EXPECT_EQ(refusal([&] { e->setter(database.get(), b.get()); }), c.refusal);
    const KvResBufPtr after = e->getter(database.get());
    if (c.refusal.empty()) {
      EXPECT_EQ(valueOf(*after), c.readBack);
      EXPECT_EQ(notes.size(), 2u);
    } else {
      EXPECT_EQ(valueOf(*after), valueOf(*before));
      EXPECT_TRUE(notes.empty());
    }
  }
}

TEST_F(HostSettings, EveryWriteIsToldToTheApplicationOnly) {
  const KvSysVarInfoPtr gripSize = entry(u"GRIPSIZE");
  const KvResBufPtr five = KvResBuf::createWithInt16(5003, 5);
  gripSize->setter(database.get(), five.get());  // the value it has already
  EXPECT_EQ(notes, (Log{"event changing GRIPSIZE", "event changed GRIPSIZE"}));
  notes.clear();
  entry(u"R12SaveDeviation")->setter(database.get(), KvResBuf::createWithReal(5001, 0.5).get());
  EXPECT_EQ(notes, (Log{"event changing R12SAVEDEVIATION", "event changed R12SAVEDEVIATION"}));
  EXPECT_EQ(host.fetchR12SaveDeviation(), 0.5);
  EXPECT_FALSE(database->hasUndoData());
  // A buffer of the wrong kind is refused before anything is told.
  notes.clear();
  const KvResBufPtr text = KvResBuf::createWithString(5005, KvString(u"1"));
  EXPECT_EQ(errorRaisedBy([&] { entry(u"ATTREQ")->setter(database.get(), text.get()); }),
            eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] { entry(u"SAVEROUNDTRIP")->setter(database.get(), text.get()); }),
            eInvalidResBuf);
  EXPECT_TRUE(notes.empty());
}

TEST_F(HostSettings, OneHostSeenThroughEveryDatabase) {
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->databaseImpl()->hostServices_ = &host;
  entry(u"PICKBOX")->setter(database.get(), KvResBuf::createWithInt16(5003, 12).get());
  EXPECT_EQ(other->readSysVar(KvString(u"PICKBOX"))->int16Value(), 12);
  EXPECT_EQ(host.fetchPICKBOX(), 12);
  entry(u"HonourLockedLayer")->setter(other.get(), KvResBuf::createWithBool(290, true).get());
  EXPECT_TRUE(host.fetchHonourLockedLayer());
  EXPECT_TRUE(database->readSysVar(KvString(u"HONOURLOCKEDLAYER"))->boolValue());
}

TEST_F(HostSettings, WithoutADatabaseNothingIsReadOrWritten) {
  const KvResBufPtr one = KvResBuf::createWithInt16(5003, 1);
  for (const KvSysVarRow& row : kvdbHostSettingRows()) {
    SCOPED_TRACE(KvString(row.name).toAnsi());
    EXPECT_FALSE(row.getter(nullptr));
    row.setter(nullptr, one.get());
    row.setter(nullptr, nullptr);  // the buffer is not even read
  }
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(host.fetchGRIPSIZE(), 5);
}

TEST_F(HostSettings, EntriesCarryTheirTranslators) {
  EXPECT_EQ(entry(u"HPSMOOTHEVALUATE")->translator, kvdbSysVarBoolTranslator);
  EXPECT_EQ(entry(u"OLEHIDE")->translator, kvdbSysVarInt8Translator);
  EXPECT_EQ(entry(u"AcisProxyMode")->translator, kvdbSysVarInt8Translator);
  EXPECT_EQ(entry(u"TableLinkIndicator")->translator, kvdbSysVarBoolTranslator);
  EXPECT_EQ(entry(u"PLINECACHE")->translator, nullptr);
  EXPECT_EQ(entry(u"MtMode")->translator, nullptr);
  // Shown and typed through the translator, an 8-bit setting keeps its byte.
  const KvResBufPtr shown = KvResBuf::createWithInt16(5003, 2);
  kvdbSysVarInt8Translator(database.get(), shown.get(), kSysVarToStored);
  entry(u"OLEQUALITY")->setter(database.get(), shown.get());
  EXPECT_EQ(host.fetchOLEQUALITY(), 2);
}

}  // namespace kvsysvarhostsettingstest
