#include "AcisStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"

namespace acisstreamstest {

using ACIS::ABException;

std::string text(int32_t version, double tolerance, void (*write)(ACIS::AUXStreamOut&)) {
  std::string out;
  ACIS::AUXStreamOutTextKV w(out, version, tolerance);
  write(w);
  return out;
}

TEST(AcisStreams, WritesDoublesInTheirIntegerOr17DigitForm) {
  struct Case {
    double value;
    double tolerance;
    const char* expected;
  } cases[] = {
      {3.0, 1e-6, "3 "},
      {3.5, 1e-6, "3.5 "},
      {0.1, 1e-6, "0.10000000000000001 "},
      {2000000.0, 1e-6, "2000000 "},
      {-7.0, 1e-7, "-7 "},
      // Beyond 32 bits the integer form would not hold the value; a tolerance of 0 is no
      // tolerance (1e-7 stands in), so 3e9 goes through the 17-digit form.
      {3e9, 0.0, "3000000000 "},
      {3e9, std::numeric_limits<double>::quiet_NaN(), "3000000000 "},
      {std::numeric_limits<double>::infinity(), 1e-7, "0 "},
      {std::numeric_limits<double>::quiet_NaN(), 1e-7, "0 "},
  };
  for (const Case& c : cases) {
    std::string out;
    ACIS::AUXStreamOutTextKV w(out, 700, c.tolerance);
    w.writeDouble(c.value);
    EXPECT_EQ(out, c.expected) << c.value;
  }
}

TEST(AcisStreams, EachWriterTokenInItsTextAndBinaryForm) {
  static const ACIS::EnumEntry words[] = {{"lose", 0}, {"keep", 1}};
  static const ACIS::EnumTable table = {words, 2};
  static const double p[3] = {1, 2, 3};
  using Write = void (*)(ACIS::AUXStreamOut&);
  struct Case {
    const char* what;
    int32_t version;
    Write write;
    std::string sat;
    std::string sab;
  } cases[] = {
      {"integer", 700, [](ACIS::AUXStreamOut& w) { w.writeInt32(-2); }, "-2 ",
       std::string("\x04\xFE\xFF\xFF\xFF", 5)},
      {"pointer", 700, [](ACIS::AUXStreamOut& w) { w.writePointer(-1); }, "$-1 ",
       std::string("\x0C\xFF\xFF\xFF\xFF", 5)},
      {"logical", 700, [](ACIS::AUXStreamOut& w) { w.writeLogical({"in", "out"}, false); }, "out ",
       "\x0B"},
      {"logical true", 200, [](ACIS::AUXStreamOut& w) { w.writeLogical({"in", "out"}, true); },
       "in ", "\x0A"},
      {"enumeration from 200", 200, [](ACIS::AUXStreamOut& w) { w.writeEnum(table, 1); }, "keep ",
       std::string("\x15\x01\x00\x00\x00", 5)},
      {"string below 700", 400, [](ACIS::AUXStreamOut& w) { w.writeString("abc"); }, "3 abc ",
       "\x07\x03" "abc"},
      {"string from 700", 700, [](ACIS::AUXStreamOut& w) { w.writeString("abc"); }, "@3 abc ",
       "\x07\x03" "abc"},
      {"word", 700, [](ACIS::AUXStreamOut& w) { w.writeWord("full"); }, "full ",
       std::string("\x12\x04\x00\x00\x00" "full", 9)},
      {"64-bit integer in text", 21500,
       [](ACIS::AUXStreamOut& w) { w.writeInt64Split((int64_t(1) << 32) | 9); }, "9 ",
       std::string("\x17\x09\x00\x00\x00\x01\x00\x00\x00", 9)},
      {"position", 700, [](ACIS::AUXStreamOut& w) { w.writePosition(p); }, "1 2 3 ",
       std::string(1, '\x13') + std::string("\0\0\0\0\0\0\xF0\x3F" "\0\0\0\0\0\0\0\x40" "\0\0\0\0\0\0\x08\x40", 24)},
      {"vector", 700, [](ACIS::AUXStreamOut& w) { w.writeVector(p); }, "1 2 3 ",
       std::string(1, '\x14') + std::string("\0\0\0\0\0\0\xF0\x3F" "\0\0\0\0\0\0\0\x40" "\0\0\0\0\0\0\x08\x40", 24)},
      {"pair", 700, [](ACIS::AUXStreamOut& w) { w.writeDoublePair(p); }, "1 2 ",
       std::string(1, '\x16') + std::string("\0\0\0\0\0\0\xF0\x3F" "\0\0\0\0\0\0\0\x40", 16)},
      {"record number", 700, [](ACIS::AUXStreamOut& w) { w.writeRecordNumber(5); }, "-5 ", ""},
      {"record end", 700, [](ACIS::AUXStreamOut& w) { w.writeRecordEnd(); }, "#\r\n", "\x11"},
      // Each open bracket indents the lines that follow by one tab.
      {"nested subtypes", 700,
       [](ACIS::AUXStreamOut& w) {
         w.writeSubtypeStart();
         w.newLine();
         w.writeSubtypeStart();
         w.newLine();
         w.writeSubtypeEnd();
         w.newLine();
         w.writeSubtypeEnd();
         w.newLine();
       },
       "{ \r\n\t{ \r\n\t\t} \r\n\t} \r\n", "\x0F\x0F\x10\x10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sat, sab;
    ACIS::AUXStreamOutTextKV t(sat, c.version, 1e-7);
    c.write(t);
    EXPECT_EQ(sat, c.sat);
    {
      ACIS::AUXStreamOutBinaryKV b(sab, c.version, 1e-7);
      c.write(b);
    }
    EXPECT_EQ(sab, c.sab);
  }
}

TEST(AcisStreams, TextReadersBoundTheirTokensAndSkipToABracket) {
  // A word of 256 characters is too long for any word.
  const std::string longWord = std::string(256, 'w') + " ";
  ACIS::AUXStreamInTextKV words(reinterpret_cast<const uint8_t*>(longWord.data()), longWord.size(), 700);
  try {
    words.readIdentifier();
    ADD_FAILURE() << "read";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 14);
  }
  const std::string longestWord = std::string(255, 'w') + " ";
  ACIS::AUXStreamInTextKV fits(reinterpret_cast<const uint8_t*>(longestWord.data()), longestWord.size(), 700);
  EXPECT_EQ(fits.readIdentifier().size(), 255u);
  // A double token holds at most 59 characters.
  for (size_t length : {59u, 60u}) {
    const std::string number = "1." + std::string(length - 2, '0') + " ";
    ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(number.data()), number.size(), 700);
    try {
      EXPECT_EQ(r.readDouble(), 1.0);
      EXPECT_EQ(length, 59u);
    } catch (const ABException& e) {
      EXPECT_EQ(length, 60u);
      EXPECT_EQ(e.code(), 2);
    }
  }
  // A subtype start skips whatever stands before the bracket; a 64-bit integer of text keeps
  // its low 32 bits.
  const std::string input = "ref 3 { 4294967297 ";
  ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 700);
  r.readSubtypeStart();
  EXPECT_EQ(r.readInt64(), 1);
}

TEST(AcisStreams, BinaryStringsPositionsAndPairsFromATextBlock) {
  const std::string block = std::string("\x12\x0E\x00\x00\x00" "@2 ab 1 2 3 4 ", 19) +
                            std::string("\x12\x04\x00\x00\x00" "5 6 ", 9);
  ACIS::AUXStreamInBinaryKV r(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  r.setVersion(700);
  EXPECT_EQ(r.readString(), "ab");
  double p[3], q[2];
  r.readPosition(p);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[2], 3.0);
  EXPECT_EQ(r.readDouble(), 4.0);
  r.readDoublePair(q);
  EXPECT_EQ(q[0], 5.0);
  EXPECT_EQ(q[1], 6.0);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(AcisStreams, WritesIdentifiersAsTaggedWords) {
  std::string out;
  ACIS::AUXStreamOutBinaryKV w(out, 700, 1e-7);
  w.writeIdentifier("plane-surface");
  const std::string expected = std::string("\x0E\x05plane\x0D\x07surface", 16);
  EXPECT_EQ(out, expected);
  out.clear();
  w.writeIdentifier("End-of-ASM-data");
  EXPECT_EQ(out, std::string("\x0E\x03" "End" "\x0E\x02" "of" "\x0E\x03" "ASM" "\x0D\x04" "data", 20));
  ACIS::AUXStreamInBinaryKV r(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  EXPECT_EQ(r.readIdentifier(), "End-of-ASM-data");
}

TEST(AcisStreams, StringTagsFollowTheLengthAndReadBack) {
  struct Case {
    size_t length;
    uint8_t tag;
  } cases[] = {{255, 7}, {256, 8}, {65535, 8}, {65536, 9}};
  for (const Case& c : cases) {
    std::string out;
    ACIS::AUXStreamOutBinaryKV w(out, 21800, 1e-7);
    const std::string value(c.length, 'x');
    w.writeString(value);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(uint8_t(out[0]), c.tag) << c.length;
    ACIS::AUXStreamInBinaryKV r(reinterpret_cast<const uint8_t*>(out.data()), out.size());
    EXPECT_EQ(r.readString(), value);
  }
}

TEST(AcisStreams, SixtyFourBitIntegersSplitBelow21500) {
  const int64_t value = (int64_t(5) << 32) | 7;
  std::string old, modern;
  ACIS::AUXStreamOutBinaryKV(old, 21200, 1e-7).writeInt64Split(value);
  ACIS::AUXStreamOutBinaryKV(modern, 21500, 1e-7).writeInt64Split(value);
  EXPECT_EQ(old, std::string("\x04\x07\x00\x00\x00\x04\x05\x00\x00\x00", 10));
  EXPECT_EQ(modern, std::string("\x17\x07\x00\x00\x00\x05\x00\x00\x00", 9));
  ACIS::AUXStreamInBinaryKV a(reinterpret_cast<const uint8_t*>(old.data()), old.size());
  EXPECT_EQ(a.readInt64Split(), 7);  // the high word of the split form is dropped
  EXPECT_EQ(a.remaining(), 0u);
  ACIS::AUXStreamInBinaryKV b(reinterpret_cast<const uint8_t*>(modern.data()), modern.size());
  EXPECT_EQ(b.readInt64(), value);
}

TEST(AcisStreams, NonFiniteBinaryDoublesReadAsZero) {
  for (double stored : {std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 5e-324}) {
    uint8_t bytes[9] = {ACIS::kTagDouble};
    std::memcpy(bytes + 1, &stored, 8);
    ACIS::AUXStreamInBinaryKV r(bytes, 9);
    EXPECT_EQ(r.readDouble(), 0.0);
  }
  std::string out;
  ACIS::AUXStreamOutBinaryKV(out, 700, 1e-7).writeDouble(std::numeric_limits<double>::infinity());
  double written;
  std::memcpy(&written, out.data() + 1, 8);
  EXPECT_EQ(written, 0.0);
}

TEST(AcisStreams, TextTokensEndAtBlanksPointersAndBrackets) {
  const std::string input = "12}$3 -0.5e-010 TRUE yes @5 hello 3 abc ";
  ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 700);
  EXPECT_EQ(r.readInt32(), 12);
  r.readSubtypeEnd();
  EXPECT_EQ(r.readPointer(), 3);
  EXPECT_DOUBLE_EQ(r.readDouble(), -0.5e-10);
  EXPECT_TRUE(r.readLogical({"True", "False"}));
  try {
    r.readLogical({"True", "False"});
    FAIL() << "yes is no logical word";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 2);
  }
  EXPECT_EQ(r.readString(), "hello");
  // The "@" is optional on reading.
  EXPECT_EQ(r.readString(), "abc");
}

TEST(AcisStreams, TextTokensAndWordsEndWhereTheScannerSays) {
  enum Op { Int, Word };
  struct Case {
    const char* what;
    std::string input;
    Op op;
    std::string first, second;  // the two tokens read, or "code N"
  } cases[] = {
      {"29 characters", std::string(27, '0') + "12 7 ", Int, "12", "7"},
      {"byte 127 ends a token and is no part of the next", "12\x7f" "5 ", Int, "12", "5"},
      {"bytes 127 and below 33 are blanks", "\x7f\x01\x1f 3 4 ", Int, "3", "4"},
      {"a dollar and a bracket stay in a word", "a$b}c next ", Word, "a$b}c", "next"},
      {"a byte with the high bit is part of a word", "\xa0x\xff next ", Word, "\xa0x\xff", "next"},
      {"the end of the input ends a word", "last", Word, "last", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), 700);
    std::vector<std::string> got;
    for (int k = 0; k < 2; ++k) {
      try {
        if (c.op == Int) {
          got.push_back(std::to_string(r.readInt32()));
        } else {
          got.push_back(r.readIdentifier());
        }
      } catch (const ABException& e) {
        got.push_back("code " + std::to_string(e.code()));
      } catch (const KvError&) {
        got.push_back("code end");
      }
    }
    EXPECT_EQ(got[0], c.first);
    EXPECT_EQ(got[1], c.second);
  }
}

TEST(AcisStreams, DamagedLengthsAndTokensFailClearly) {
  struct Case {
    std::string input;
    bool binary;
    int code;  // 0: the end of the input
  } cases[] = {
      {"@99999 abc ", false, 2},
      {"-5 abc ", false, 2},
      {std::string("\x09\xFF\xFF\xFF\x7F" "abc", 8), true, 2},
      {std::string("\x08\xFF\x7F" "abc", 6), true, 2},
      {std::string(30, '1') + " ", false, 2},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const uint8_t*>(c.input.data());
    std::unique_ptr<ACIS::AUXStreamIn> r;
    if (c.binary)
      r = std::make_unique<ACIS::AUXStreamInBinaryKV>(data, c.input.size());
    else
      r = std::make_unique<ACIS::AUXStreamInTextKV>(data, c.input.size(), 700);
    int code = -1;
    try {
      if (c.input[0] == '1')
        r->readInt32();
      else
        r->readString();
    } catch (const ABException& e) {
      code = e.code();
    } catch (const KvError& e) {
      code = e.resultCode() == eEndOfFile ? 0 : -2;
    }
    EXPECT_EQ(code, c.code) << c.input.substr(0, 12);
  }
}

TEST(AcisStreams, EnumerationsAndLogicalsFollowTheVersion) {
  static const ACIS::EnumEntry words[] = {{"lose", 0}, {"keep", 1}};
  const ACIS::EnumTable table = {words, 2};
  std::string old, modern, binary150;
  ACIS::AUXStreamOutTextKV(old, 105, 1e-7).writeEnum(table, 1);
  ACIS::AUXStreamOutTextKV(modern, 106, 1e-7).writeEnum(table, 1);
  EXPECT_EQ(old, "1 ");
  EXPECT_EQ(modern, "keep ");
  ACIS::AUXStreamOutBinaryKV(binary150, 150, 1e-7).writeEnum(table, 1);
  EXPECT_EQ(uint8_t(binary150[0]), ACIS::kTagInt32);
  ACIS::AUXStreamInBinaryKV at150(reinterpret_cast<const uint8_t*>(binary150.data()), binary150.size());
  at150.setVersion(150);
  EXPECT_EQ(at150.readEnum(table), 1);
  ACIS::AUXStreamInBinaryKV at200(reinterpret_cast<const uint8_t*>(binary150.data()), binary150.size());
  at200.setVersion(200);
  EXPECT_THROW(at200.readEnum(table), ABException);

  const std::string word = "KEEP 7 1 ";
  ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(word.data()), word.size(), 700);
  EXPECT_EQ(r.readEnum(table), 1);
  EXPECT_THROW(r.readEnum(table), ABException);  // 7 is out of range
  EXPECT_EQ(r.readEnum(table), 1);

  std::string logicals;
  ACIS::AUXStreamOutTextKV(logicals, 150, 1e-7).writeLogical({"in", "out"}, true);
  EXPECT_EQ(logicals, "1 ");
}

TEST(AcisStreams, LogicalWordsReadAlikeAtEveryVersion) {
  // Old files write 1 and 0, yet a reader takes the field's words there too, and refuses any
  // other word rather than reading it as false.
  static const ACIS::LogicalWords kInOut = {"in", "out"};
  static const ACIS::LogicalWords kVDir = {"reverse_v", "forward_v", true};
  struct Case {
    int32_t version;
    const char* word;
    const ACIS::LogicalWords* words;
    int expected;  // 1 true, 0 false, otherwise the exception's code
  } cases[] = {
      {700, "IN", &kInOut, 1},       {700, "Out", &kInOut, 0},   {700, "1", &kInOut, 1},
      {700, "0", &kInOut, 0},        {700, "yes", &kInOut, 2},   {700, "reverse", &kVDir, 1},
      {700, "forward", &kVDir, 0},   {700, "reverse", &kInOut, 2}, {150, "1", &kInOut, 1},
      {150, "0", &kInOut, 0},        {150, "in", &kInOut, 1},    {150, "2", &kInOut, 2},
      {105, "T", &ACIS::kLogicalTF, 1},
  };
  for (const Case& c : cases) {
    const std::string input = std::string(c.word) + " ";
    ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(input.data()), input.size(), c.version);
    int got;
    try {
      got = r.readLogical(*c.words) ? 1 : 0;
    } catch (const ABException& e) {
      got = e.code();
    }
    EXPECT_EQ(got, c.expected) << c.word << " at " << c.version;
  }
}

// The tag of a double and its 8 bytes.
std::string taggedDouble(double value) {
  std::string out(1, char(ACIS::kTagDouble));
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  return out.append(bytes, 8);
}

TEST(AcisStreams, BinaryReadersTakeTheirOwnTagsATextBlockOrCode2) {
  enum Op { Logical, Int32, Double, Position, Pointer, SubStart, SubEnd, Ident, Pair, Split, IntLogical };
  const std::string int7("\x04\x07\x00\x00\x00", 5);
  struct Case {
    const char* what;
    Op op;
    std::string bytes;
    std::string expected;  // the value read, or "code N"
  } cases[] = {
      {"true tag", Logical, "\x0A", "1"},
      {"false tag", Logical, "\x0B", "0"},
      {"integer 0 as a logical", Logical, std::string("\x04\x00\x00\x00\x00", 5), "0"},
      {"integer 5 as a logical", Logical, std::string("\x04\x05\x00\x00\x00", 5), "1"},
      {"double as a logical", Logical, taggedDouble(1), "code 2"},
      {"integer from a text block", Int32, std::string("\x12\x02\x00\x00\x00" "7 ", 7), "7"},
      {"double as an integer", Int32, taggedDouble(1), "code 2"},
      {"integer as a double", Double, int7, "code 2"},
      {"three tagged doubles as a position", Position,
       taggedDouble(1) + taggedDouble(2) + taggedDouble(3), "1 2 3"},
      {"a position broken by an integer", Position, taggedDouble(1) + int7, "code 2"},
      {"integer as a pointer", Pointer, int7, "code 2"},
      {"subtype end for a start", SubStart, "\x10", "code 2"},
      {"subtype start for an end", SubEnd, "\x0F", "code 2"},
      {"an identifier word followed by no word", Ident, std::string("\x0E\x01" "a", 3) + int7,
       "code 2"},
      {"a double for a pair", Pair, taggedDouble(1), "code 2"},
      {"a split integer's high word not an integer", Split, int7 + taggedDouble(1), "code 2"},
      // A logical continues a block that is open already.
      {"a logical word in an open block", IntLogical,
       std::string("\x12\x07\x00\x00\x00" "5 TRUE ", 12), "5 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::AUXStreamInBinaryKV r(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    r.setVersion(700);
    std::string got;
    try {
      double p[3];
      switch (c.op) {
        case Logical: got = r.readLogical({"True", "False"}) ? "1" : "0"; break;
        case Int32: got = std::to_string(r.readInt32()); break;
        case Double: got = std::to_string(r.readDouble()); break;
        case Position:
          r.readPosition(p);
          got = std::to_string(int(p[0])) + " " + std::to_string(int(p[1])) + " " +
                std::to_string(int(p[2]));
          break;
        case Pointer: got = std::to_string(r.readPointer()); break;
        case SubStart: r.readSubtypeStart(); got = "start"; break;
        case SubEnd: r.readSubtypeEnd(); got = "end"; break;
        case Ident: got = r.readIdentifier(); break;
        case Pair: r.readDoublePair(p); got = "pair"; break;
        case Split: got = std::to_string(r.readInt64Split()); break;
        case IntLogical:
          got = std::to_string(r.readInt32());
          got += r.readLogical({"True", "False"}) ? " 1" : " 0";
          break;
      }
    } catch (const ABException& e) {
      got = "code " + std::to_string(e.code());
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(AcisStreams, IntervalsByVersion) {
  ACIS::Interval unit;
  unit.lower = 0;
  unit.upper = 1;
  unit.boundedBelow = unit.boundedAbove = true;
  ACIS::Interval half;
  half.upper = 2.5;
  half.boundedAbove = true;
  std::string v105, v700;
  ACIS::AUXStreamOutTextKV(v105, 105, 1e-7).writeInterval(unit);
  ACIS::AUXStreamOutTextKV(v700, 700, 1e-7).writeInterval(half);
  EXPECT_EQ(v105, "0 1 ");
  EXPECT_EQ(v700, "I F 2.5 ");
  ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(v700.data()), v700.size(), 700);
  const ACIS::Interval back = r.readInterval();
  EXPECT_FALSE(back.boundedBelow);
  EXPECT_TRUE(back.boundedAbove);
  EXPECT_EQ(back.upper, 2.5);
}

TEST(AcisStreams, RecordNumbers) {
  const std::string input = "-7 body -x ";
  ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 700);
  EXPECT_EQ(r.readRecordNumber(), 7);
  EXPECT_EQ(r.readRecordNumber(), -1);
  EXPECT_EQ(r.readIdentifier(), "body");
  // A "-" before no number is taken; what follows it is read next.
  EXPECT_EQ(r.readRecordNumber(), -1);
  EXPECT_EQ(r.readIdentifier(), "x");
  // A "-" with nothing after it before a blank or the end names no record.
  for (const std::string bare : {"- body ", "  -"}) {
    ACIS::AUXStreamInTextKV b(reinterpret_cast<const uint8_t*>(bare.data()), bare.size(), 700);
    try {
      b.readRecordNumber();
      ADD_FAILURE() << "no code 2 for '" << bare << "'";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 2) << bare;
    }
  }
}

TEST(AcisStreams, TheHistoryEndMarkerIsReadByteByByte) {
  const std::string good = "End-of-ACIS-History-Section x";
  ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(good.data()), good.size(), 700);
  r.readHistoryEnd();
  EXPECT_EQ(r.position(), 27u);
  ACIS::AUXStreamInBinaryKV b(reinterpret_cast<const uint8_t*>(good.data()), good.size());
  b.readHistoryEnd();
  EXPECT_EQ(b.position(), 27u);
  for (const std::string bad : {"End-of-ACIS-History-Sectiom", " End-of-ACIS-History-Section",
                                "end-of-ACIS-History-Section"}) {
    ACIS::AUXStreamInTextKV w(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), 700);
    try {
      w.readHistoryEnd();
      ADD_FAILURE() << bad;
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 2) << bad;
    }
  }
  const std::string cut = "End-of-ACIS";
  ACIS::AUXStreamInTextKV c(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), 700);
  EXPECT_THROW(c.readHistoryEnd(), KvError);
}

TEST(AcisStreams, ReadersSeekFromTheStartTheCurrentPlaceOrTheEnd) {
  const std::string input = "12 34 56 ";
  ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 700);
  r.seek(int64_t(3), 0);
  EXPECT_EQ(r.readInt32(), 34);
  r.seek(int64_t(-6), 1);
  EXPECT_EQ(r.readInt32(), 12);
  r.seek(int64_t(-3), 2);
  EXPECT_EQ(r.readInt32(), 56);
  r.seek(int64_t(0), 2);
  EXPECT_EQ(r.position(), input.size());
  const struct {
    int64_t offset;
    int32_t origin;
    KvResult code;
  } refused[] = {{-1, 0, eEndOfFile}, {1, 2, eEndOfFile}, {-10, 1, eEndOfFile},
                 {0, 3, eInvalidInput}, {0, -1, eInvalidInput}};
  for (const auto& c : refused) {
    r.seek(int64_t(4), 0);
    try {
      r.seek(c.offset, c.origin);
      ADD_FAILURE() << c.offset << " from " << c.origin;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), c.code) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(r.position(), 4u) << "a refused move leaves the reader where it was";
  }
}

TEST(AcisStreams, WritersTellWhetherTheyWriteTextAndWhereTheyStand) {
  std::string text, binary;
  ACIS::AUXStreamOutTextKV t(text, 700, 1e-7);
  ACIS::AUXStreamOutBinaryKV b(binary, 700, 1e-7);
  EXPECT_TRUE(t.writesText());
  EXPECT_FALSE(b.writesText());
  t.writeInt32(5);
  b.writeInt32(5);
  EXPECT_EQ(t.position(), text.size());
  EXPECT_EQ(b.position(), binary.size());
  b.beginTextBlock();
  EXPECT_TRUE(b.writesText());
  b.writeInt32(7);
  b.endTextBlock();
  EXPECT_FALSE(b.writesText());
  EXPECT_EQ(b.position(), binary.size());
  for (ACIS::AUXStreamOut* w : {static_cast<ACIS::AUXStreamOut*>(&t), static_cast<ACIS::AUXStreamOut*>(&b)}) {
    const size_t at = w->position();
    w->seek(int64_t(0), 1);
    w->seek(int64_t(0), 2);
    w->seek(int64_t(at), 0);
    try {
      w->seek(int64_t(-1), 1);
      ADD_FAILURE() << "an append-only writer moved back";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotApplicable);
    }
    EXPECT_EQ(w->position(), at);
  }
}

TEST(AcisStreams, ATextBlockIsWrittenOnlyWhenItCollectedText) {
  std::string empty, full;
  ACIS::AUXStreamOutBinaryKV e(empty, 700, 1e-7);
  e.beginTextBlock();
  e.endTextBlock();
  e.writeRecordEnd();
  EXPECT_EQ(empty, std::string(1, char(ACIS::kTagRecordEnd)));
  ACIS::AUXStreamOutBinaryKV f(full, 700, 1e-7);
  f.beginTextBlock();
  f.writeInt32(7);
  f.writeRecordEnd();
  EXPECT_EQ(full, std::string("\x12\x02\x00\x00\x00" "7 \x11", 8));
}

TEST(AcisStreams, RawTokensRoundTripBetweenTheForms) {
  // Binary tokens of every kind keep their values through text and back.
  std::string binary;
  {
    ACIS::AUXStreamOutBinaryKV w(binary, 21800, 1e-7);
    w.writeInt32(-4);
    w.writeDouble(0.25);
    w.writeString("name");
    w.writeLogical({"T", "F"}, true);
    w.writePointer(3);
    const double p[3] = {1, 2.5, -3};
    w.writePosition(p);
    w.writeVector(p);
    const double pair[2] = {0.5, 7};
    w.writeDoublePair(pair);
    w.writeInt64Split(int64_t(1) << 40);
    w.writeRecordEnd();
  }
  ACIS::RawTokenList tokens;
  ACIS::AUXStreamInBinaryKV r(reinterpret_cast<const uint8_t*>(binary.data()), binary.size());
  r.setVersion(21800);
  r.readRawTokens(tokens);
  ASSERT_EQ(tokens.tokens.size(), 9u);
  EXPECT_EQ(tokens.stop, ACIS::kTagRecordEnd);
  std::string again;
  ACIS::AUXStreamOutBinaryKV w(again, 21800, 1e-7);
  w.writeRawTokens(tokens);
  w.writeRecordEnd();
  EXPECT_EQ(again, binary);

  std::string sat;
  ACIS::AUXStreamOutTextKV t(sat, 21800, 1e-7);
  t.writeRawTokens(tokens);
  EXPECT_EQ(sat, "-4 0.25 @4 name 1 $3 1 2.5 -3 1 2.5 -3 0.5 7 0 ");
}

TEST(AcisStreams, TextRawTokensTakeTheirKindFromTheirFirstCharacter) {
  struct Case {
    int32_t version;
    std::string input;
    std::vector<std::pair<int32_t, std::string>> tokens;
    int32_t stop;
    char next;  // the stopper, left in the input
  } cases[] = {
      // A "$" that starts no pointer is a word.
      {700, "$abc 1.5 @2 xy $3 { 1 } #",
       {{ACIS::kTagTextBlock, "$abc"}, {ACIS::kTagTextBlock, "1.5"}, {ACIS::kTagString8, "xy"},
        {ACIS::kTagPointer, "3"}},
       ACIS::kTagSubtypeStart, '{'},
      // Before 7.0 a "$" inside a word is read as "_".
      {400, "$abc a$b $3 #",
       {{ACIS::kTagTextBlock, "_abc"}, {ACIS::kTagTextBlock, "a_b"}, {ACIS::kTagPointer, "3"}},
       ACIS::kTagRecordEnd, '#'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ACIS::AUXStreamInTextKV r(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(),
                              c.version);
    ACIS::RawTokenList list;
    r.readRawTokens(list);
    ASSERT_EQ(list.tokens.size(), c.tokens.size());
    for (size_t k = 0; k < c.tokens.size(); ++k) {
      EXPECT_EQ(list.tokens[k].kind, c.tokens[k].first) << k;
      EXPECT_EQ(list.tokens[k].text, c.tokens[k].second) << k;
    }
    EXPECT_EQ(list.stop, c.stop);
    const size_t at = r.position();
    ASSERT_LT(at, c.input.size());
    EXPECT_EQ(c.input[at], c.next);
  }
  // Text pointers and subtype ends need their marks.
  for (const char* input : {"3 ", "x "}) {
    SCOPED_TRACE(input);
    const std::string text = input;
    ACIS::AUXStreamInTextKV pointer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
    ACIS::AUXStreamInTextKV end(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
    for (ACIS::AUXStreamInTextKV* r : {&pointer, &end}) {
      try {
        if (r == &pointer)
          r->readPointer();
        else
          r->readSubtypeEnd();
        ADD_FAILURE() << "read";
      } catch (const ABException& e) {
        EXPECT_EQ(e.code(), 2);
      }
    }
  }
}

TEST(AcisStreams, KeptTokensThatTextCannotHoldRefuseTheWrite) {
  struct Case {
    int32_t version;
    uint8_t kind;
    const char* text;
    const char* written;  // null: code 10
  } cases[] = {
      {400, ACIS::kTagString8, "}ab", nullptr},
      {400, ACIS::kTagString8, "a#b", nullptr},
      {400, ACIS::kTagString8, "{", nullptr},
      {400, ACIS::kTagString8, "a b", nullptr},
      {400, ACIS::kTagString8, "", nullptr},
      {400, ACIS::kTagString8, "a$b", "3 a_b "},
      {700, ACIS::kTagString8, "}a b", "@4 }a b "},
      {700, ACIS::kTagTextBlock, "x}y", nullptr},
      {400, ACIS::kTagTextBlock, "x#", nullptr},
      {700, ACIS::kTagTextBlock, "7 8", "7 8 "},
      // A word of older text that newer text would read as a counted string.
      {700, ACIS::kTagTextBlock, "@33", nullptr},
      {21800, ACIS::kTagTextBlock, "@", nullptr},
      {500, ACIS::kTagTextBlock, "@33", "@33 "},
      {700, ACIS::kTagTextBlock, "a@b", "a@b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.text);
    ACIS::RawTokenList tokens;
    tokens.tokens.push_back({c.kind, c.text});
    std::string sat;
    ACIS::AUXStreamOutTextKV t(sat, c.version, 1e-7);
    if (!c.written) {
      try {
        t.writeRawTokens(tokens);
        ADD_FAILURE() << "written as " << sat;
      } catch (const ACIS::ABException& e) {
        EXPECT_EQ(e.code(), 10);
      }
      // Binary files hold any of them.
      std::string sab;
      ACIS::AUXStreamOutBinaryKV b(sab, c.version, 1e-7);
      b.writeRawTokens(tokens);
      b.writeRecordEnd();
      EXPECT_FALSE(sab.empty());
      continue;
    }
    t.writeRawTokens(tokens);
    EXPECT_EQ(sat, c.written);
  }
}

TEST(AcisStreams, AnEnumerationWordNamingNoEntryCanTakeADefault) {
  static const ACIS::EnumEntry words[] = {{"OPEN", 0}, {"CLOSED", 1}, {"PERIODIC", 2}};
  const ACIS::EnumTable table = {words, 3};
  struct Case {
    const char* text;
    int32_t version;
    int32_t expected;  // -2: code 2
  };
  const Case cases[] = {
      {"closed ", 700, 1}, {"LOOPED ", 700, 2}, {"1 ", 700, 1},
      {"01 ", 700, 2},  // a number in the table that does not print back: code 3, the default
      {"7 ", 700, -2},  {"-1 ", 700, -2},      {"2 ", 105, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string input = std::string(c.text) + "$3 ";
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                               c.version);
    if (c.expected == -2) {
      try {
        in.readEnumWithDefault(table, 2);
        ADD_FAILURE() << "read";
      } catch (const ABException& e) {
        EXPECT_EQ(e.code(), 2);
      }
      continue;
    }
    EXPECT_EQ(in.readEnumWithDefault(table, 2), c.expected);
    // The word is consumed either way.
    EXPECT_EQ(in.readPointer(), 3);
  }
  // Without a default the same word fails.
  const std::string looped = "LOOPED ";
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(looped.data()), looped.size(), 700);
  try {
    in.readEnum(table);
    ADD_FAILURE() << "read";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 3);
  }
  // Binary values stand as they are.
  const uint8_t binary[] = {21, 1, 0, 0, 0};
  ACIS::AUXStreamInBinaryKV sab(binary, sizeof binary);
  sab.setVersion(700);
  EXPECT_EQ(sab.readEnumWithDefault(table, 2), 1);
}

TEST(AcisStreams, AnUnsupportedSubtypeIsLeftAtItsEnd) {
  const std::string sat = "1 2 } #";
  ACIS::AUXStreamInTextKV text(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), 700);
  try {
    text.skipUnsupportedSubtype();
    ADD_FAILURE() << "skipped";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 3);
  }
  EXPECT_EQ(text.position(), 0u);

  // An integer, a double, then the subtype's end and the record's.
  const uint8_t sab[] = {4, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 16, 17};
  ACIS::AUXStreamInBinaryKV binary(sab, sizeof sab);
  binary.setVersion(700);
  try {
    binary.skipUnsupportedSubtype();
    ADD_FAILURE() << "skipped";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 3);
  }
  EXPECT_EQ(binary.position(), 14u);
  binary.readSubtypeEnd();
  EXPECT_EQ(binary.position(), 15u);

  // No end at all: the end of the input is reported.
  const uint8_t open[] = {4, 1, 0, 0, 0};
  ACIS::AUXStreamInBinaryKV endless(open, sizeof open);
  EXPECT_THROW(endless.skipUnsupportedSubtype(), KvError);
}

}  // namespace acisstreamstest
