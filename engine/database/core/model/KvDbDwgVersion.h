#ifndef KV_DB_DWG_VERSION_H
#define KV_DB_DWG_VERSION_H

#include <cstdint>

namespace KvDb {

// The engine's numbers of DWG file versions. Each file begins with a six-character version
// string; the names below are those strings, and the release names are those the converter
// offers as output versions.
enum DwgVersion : int32_t {
  kDwgAC1_2 = 0,  // also "AC1.40" and "AC1.50"
  kDwgAC2_10 = 5,
  kDwgAC2_21 = 6,
  kDwgAC2_22 = 7,
  kDwgAC1001 = 8,
  kDwgAC1002 = 9,
  kDwgAC1003 = 10,
  kDwgAC1004 = 11,
  kDwgAC1005 = 12,
  kDwgAC1006 = 13,
  kDwgAC1007 = 14,
  kDwgAC1008 = 15,
  kDwgAC1009 = 16,
  kDwgAC1010 = 17,
  kDwgAC1011 = 18,
  kDwgAC1012 = 19,
  kDwgAC1013 = 20,
  kDwgAC1014 = 21,
  kDwgAC1500 = 22,
  kDwgAC1015 = 23,
  kDwgAC1018Early = 24,  // an earlier number of the 2004 format, written as "AC1018" too
  kDwgAC1018 = 25,       // also read from "AC402b"
  kDwgAC701a = 26,
  kDwgAC1021 = 27,
  kDwgAC1024 = 29,
  kDwgAC1027 = 31,
  kDwgAC1032 = 33,
  kDwgUnknown = 32766,

  kDwgR2_5 = kDwgAC1002,
  kDwgR2_6 = kDwgAC1003,
  kDwgR9 = kDwgAC1004,
  kDwgR10 = kDwgAC1006,
  kDwgR12 = kDwgAC1009,
  kDwgR13 = kDwgAC1012,
  kDwgR14 = kDwgAC1014,
  kDwgR2000 = kDwgAC1015,
  kDwgR2004 = kDwgAC1018,
  kDwgR2007 = kDwgAC1021,
  kDwgR2010 = kDwgAC1024,
  kDwgR2013 = kDwgAC1027,
  kDwgR2018 = kDwgAC1032,
};

}  // namespace KvDb

// The version a file's version string stands for, compared exactly and case-sensitively;
// kDwgUnknown for any other text and for null.
KvDb::DwgVersion kvdbDwgVersionFromString(const char* text);

// The version string written for a version; "" for a number no writer puts into a file.
const char* kvdbDwgVersionString(int32_t version);

#endif  // KV_DB_DWG_VERSION_H
