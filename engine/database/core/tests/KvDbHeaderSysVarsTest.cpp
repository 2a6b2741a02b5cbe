#include "KvDbHeaderSysVars.h"

#include <functional>
#include <string>
#include <type_traits>

#include "KvCmColor.h"
#include "KvDbLoadedCore.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvTestSupport.h"

namespace kvdbheadersysvarstest {

namespace {

using HeaderVarCallbacks = KvDbLoadedCore;

// The callbacks go into the system-variable dictionary's entries as they are.
static_assert(std::is_same_v<decltype(&kvdbSysVarSetANGBASE), KvSysVarSetterFn>);
static_assert(std::is_same_v<decltype(&kvdbSysVarSetHPORIGIN), KvSysVarSetterFn>);

KvResBufPtr colorBuffer(const KvCmColor& color) {
  KvResBufPtr b = KvResBuf::create(KvResBufCode::kColor);
  b->storeColor(color);
  return b;
}

}  // namespace

TEST_F(HeaderVarCallbacks, EachReadsTheBufferInItsVariablesKind) {
  KvCmColor rgb;
  rgb.assignRgb(10, 20, 30);
  const struct {
    std::string what;
    std::function<void()> set;
    std::function<bool()> holds;
  } cases[] = {
      {"real",
       [&] { kvdbSysVarSetANGBASE(database.get(), KvResBuf::createWithReal(50, 0.75).get()); },
       [&] { return database->fetchANGBASE() == 0.75; }},
      {"real with its own setter",
       [&] { kvdbSysVarSetTEXTSIZE(database.get(), KvResBuf::createWithReal(40, 3.5).get()); },
       [&] { return database->fetchTEXTSIZE() == 3.5; }},
      {"int16",
       [&] { kvdbSysVarSetLUPREC(database.get(), KvResBuf::createWithInt16(70, 6).get()); },
       [&] { return database->fetchLUPREC() == 6; }},
      {"negative int16",
       [&] { kvdbSysVarSetLAYERNOTIFY(database.get(), KvResBuf::createWithInt16(70, -5).get()); },
       [&] { return database->fetchLAYERNOTIFY() == -5; }},
      {"int16 into an unsigned setter",
       [&] { kvdbSysVarSetISOLINES(database.get(), KvResBuf::createWithInt16(70, 2000).get()); },
       [&] { return database->fetchISOLINES() == 2000; }},
      {"int16 widened to int32",
       [&] { kvdbSysVarSetINSUNITS(database.get(), KvResBuf::createWithInt16(70, 24).get()); },
       [&] { return database->fetchINSUNITS() == 24; }},
      {"negative int16 widened to int32 with its sign",
       [&] { kvdbSysVarSetTIMEZONE(database.get(), KvResBuf::createWithInt16(70, -5000).get()); },
       [&] { return database->fetchTIMEZONE() == -5000; }},
      {"negative lineweight",
       [&] { kvdbSysVarSetCELWEIGHT(database.get(), KvResBuf::createWithInt16(370, -2).get()); },
       [&] { return database->fetchCELWEIGHT() == -2; }},
      {"int8",
       [&] { kvdbSysVarSetDRAWORDERCTL(database.get(), KvResBuf::createWithInt8(280, 2).get()); },
       [&] { return database->fetchDRAWORDERCTL() == 2; }},
      {"int8 widened to int32",
       [&] { kvdbSysVarSetLOFTPARAM(database.get(), KvResBuf::createWithInt8(280, 13).get()); },
       [&] { return database->fetchLOFTPARAM() == 13; }},
      {"bool on",
       [&] { kvdbSysVarSetORTHOMODE(database.get(), KvResBuf::createWithBool(290, true).get()); },
       [&] { return database->fetchORTHOMODE(); }},
      {"bool of a byte variable",
       [&] { kvdbSysVarSetDIMSHO(database.get(), KvResBuf::createWithBool(290, false).get()); },
       [&] { return database->fetchDIMSHO() == 0; }},
      {"bool last in the list",
       [&] {
         kvdbSysVarSetCENTERMARKEXE(database.get(), KvResBuf::createWithBool(290, false).get());
       },
       [&] { return !database->fetchCENTERMARKEXE(); }},
      {"point's x and y",
       [&] {
         kvdbSysVarSetHPORIGIN(database.get(),
                               KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 2, 3)).get());
       },
       [&] { return database->fetchHPORIGIN() == KvGePoint2d(1, 2); }},
      {"string",
       [&] {
         kvdbSysVarSetPROJECTNAME(database.get(), KvResBuf::createWithString(1, u"Bridge").get());
       },
       [&] { return database->fetchPROJECTNAME() == KvString(u"Bridge"); }},
      {"whole colour", [&] { kvdbSysVarSetCECOLOR(database.get(), colorBuffer(rgb).get()); },
       [&] { return database->fetchCECOLOR() == rgb; }},
      {"colour index",
       [&] { kvdbSysVarSetHPCOLOR(database.get(), KvResBuf::createWithInt16(62, 5).get()); },
       [&] {
         return database->fetchHPCOLOR().isIndexed() && database->fetchHPCOLOR().indexValue() == 5;
       }},
      // An index outside 0 to 257 is refused and the colour stays.
      {"colour index out of range",
       [&] {
         EXPECT_EQ(errorRaisedBy([&] {
                     kvdbSysVarSetINTERFERECOLOR(database.get(),
                                                 KvResBuf::newWithInt32(90, 999).get());
                   }),
                   eInvalidInput);
       },
       [&] { return database->fetchINTERFERECOLOR().followsLayer(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_TRUE(c.holds());
  }
}

TEST_F(HeaderVarCallbacks, BuffersOfTheWrongKindAreRefusedAndChangeNothing) {
  const KvDbObjectId someId = database->id();
  const struct {
    std::string what;
    std::function<void()> set;
    KvResult expected;
  } cases[] = {
      {"text for a real",
       [&] { kvdbSysVarSetANGBASE(database.get(), KvResBuf::createWithString(1, u"1").get()); },
       eInvalidResBuf},
      {"real for an int16",
       [&] { kvdbSysVarSetLUPREC(database.get(), KvResBuf::createWithReal(40, 2.0).get()); },
       eInvalidResBuf},
      {"text for an int16 widened to int32",
       [&] { kvdbSysVarSetMEASUREMENT(database.get(), KvResBuf::createWithString(1, u"1").get()); },
       eInvalidResBuf},
      {"real for an int8",
       [&] { kvdbSysVarSetSHOWHIST(database.get(), KvResBuf::createWithReal(40, 1.0).get()); },
       eInvalidResBuf},
      {"text for a bool",
       [&] { kvdbSysVarSetORTHOMODE(database.get(), KvResBuf::createWithString(1, u"1").get()); },
       eInvalidResBuf},
      {"real for a point",
       [&] { kvdbSysVarSetHPORIGIN(database.get(), KvResBuf::createWithReal(40, 1.0).get()); },
       eInvalidGroupCode},
      {"id for a string",
       [&] {
         kvdbSysVarSetHPLAYER(database.get(),
                              KvResBuf::createWithObjectId(KvResBufCode::kObjectId, someId).get());
       },
       eInvalidResBuf},
      {"id for a colour",
       [&] {
         kvdbSysVarSetCECOLOR(database.get(),
                              KvResBuf::createWithObjectId(KvResBufCode::kObjectId, someId).get());
       },
       eInvalidResBuf},
      {"real for a colour",
       [&] { kvdbSysVarSetHPCOLOR(database.get(), KvResBuf::createWithReal(40, 1.0).get()); },
       eInvalidResBuf},
      {"no buffer", [&] { kvdbSysVarSetPROJECTNAME(database.get(), nullptr); }, eInvalidResBuf},
      {"value the variable refuses",
       [&] { kvdbSysVarSetLUNITS(database.get(), KvResBuf::createWithInt16(70, 9).get()); },
       eInvalidInput},
      {"negative value of an unsigned variable",
       [&] { kvdbSysVarSetTSTACKSIZE(database.get(), KvResBuf::createWithInt16(70, -1).get()); },
       eInvalidInput},
  };
  const double angbase = database->fetchANGBASE();
  const int16_t luprec = database->fetchLUPREC();
  const int32_t measurement = database->fetchMEASUREMENT();
  const int16_t lunits = database->fetchLUNITS();
  const uint16_t stackSize = database->fetchTSTACKSIZE();
  const KvGePoint2d origin = database->fetchHPORIGIN();
  const KvCmColor cecolor = database->fetchCECOLOR();
  const KvString hplayer = database->fetchHPLAYER();
  const int8_t showhist = database->fetchSHOWHIST();
  const bool orthomode = database->fetchORTHOMODE();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorRaisedBy(c.set), c.expected);
  }
  EXPECT_EQ(database->fetchANGBASE(), angbase);
  EXPECT_EQ(database->fetchLUPREC(), luprec);
  EXPECT_EQ(database->fetchMEASUREMENT(), measurement);
  EXPECT_EQ(database->fetchLUNITS(), lunits);
  EXPECT_EQ(database->fetchTSTACKSIZE(), stackSize);
  EXPECT_EQ(database->fetchHPORIGIN(), origin);
  EXPECT_EQ(database->fetchCECOLOR(), cecolor);
  EXPECT_EQ(database->fetchHPLAYER(), hplayer);
  EXPECT_EQ(database->fetchSHOWHIST(), showhist);
  EXPECT_EQ(database->fetchORTHOMODE(), orthomode);
}

TEST_F(HeaderVarCallbacks, NoDatabaseReadsNothing) {
  EXPECT_EQ(errorRaisedBy([] { kvdbSysVarSetANGBASE(nullptr, nullptr); }), eOk);
  EXPECT_EQ(errorRaisedBy(
                [] { kvdbSysVarSetHPORIGIN(nullptr, KvResBuf::createWithReal(40, 1.0).get()); }),
            eOk);
}

namespace {

// A buffer of the callback's kind holding the value the variable has.
KvResBufPtr bufferOf(double v) { return KvResBuf::createWithReal(40, v); }
KvResBufPtr bufferOf(const KvString& v) { return KvResBuf::createWithString(1, v); }
KvResBufPtr bufferOf(const KvCmColor& v) { return colorBuffer(v); }
KvResBufPtr bufferOf(const KvGePoint2d& v) {
  return KvResBuf::createWithPoint3d(10, KvGePoint3d(v.x, v.y, 0));
}
template <class T>
KvResBufPtr integerBufferOf(const char* kind, T v) {
  const std::string k(kind);
  if (k == "Flag") return KvResBuf::createWithBool(290, v != 0);
  if (k == "Int8") return KvResBuf::createWithInt8(280, int8_t(v));
  return KvResBuf::createWithInt16(70, int16_t(v));
}
template <class T>
KvResBufPtr bufferFor(const char* kind, const T& v) {
  if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, double>)
    return integerBufferOf(kind, v);
  else
    return bufferOf(v);
}

}  // namespace

TEST_F(HeaderVarCallbacks, EveryCallbackTakesABufferOfItsKind) {
  int called = 0;
#define KV_HV_CALLBACK(NAME, KIND)                                                               \
  {                                                                                              \
    SCOPED_TRACE(#NAME);                                                                         \
    const auto before = database->fetch##NAME();                                                 \
    EXPECT_EQ(errorRaisedBy(                                                                     \
                  [&] { kvdbSysVarSet##NAME(database.get(), bufferFor(#KIND, before).get()); }), \
              eOk);                                                                              \
    EXPECT_TRUE(database->fetch##NAME() == before);                                              \
    ++called;                                                                                    \
  }
#include "KvDbHeaderSysVarList.inc"
  EXPECT_EQ(called, 169);
}

}  // namespace kvdbheadersysvarstest
