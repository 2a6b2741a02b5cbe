#include "KvDbDwgVersion.h"

#include <cstring>

namespace {

struct VersionText {
  const char* text;
  KvDb::DwgVersion version;
};

// In the order of comparison: "AC1018" and "AC402b" both stand for the 2004 format.
constexpr VersionText kReadable[] = {
    {"AC1009", KvDb::kDwgAC1009}, {"AC1010", KvDb::kDwgAC1010}, {"AC1011", KvDb::kDwgAC1011},
    {"AC1012", KvDb::kDwgAC1012}, {"AC1013", KvDb::kDwgAC1013}, {"AC1014", KvDb::kDwgAC1014},
    {"AC1015", KvDb::kDwgAC1015}, {"AC1500", KvDb::kDwgAC1500}, {"AC402b", KvDb::kDwgAC1018},
    {"AC1018", KvDb::kDwgAC1018}, {"AC701a", KvDb::kDwgAC701a}, {"AC1021", KvDb::kDwgAC1021},
    {"AC1024", KvDb::kDwgAC1024}, {"AC1027", KvDb::kDwgAC1027}, {"AC1032", KvDb::kDwgAC1032},
    {"AC1.2", KvDb::kDwgAC1_2},   {"AC1.40", KvDb::kDwgAC1_2},  {"AC1.50", KvDb::kDwgAC1_2},
    {"AC2.10", KvDb::kDwgAC2_10}, {"AC2.21", KvDb::kDwgAC2_21}, {"AC2.22", KvDb::kDwgAC2_22},
    {"AC1001", KvDb::kDwgAC1001}, {"AC1002", KvDb::kDwgAC1002}, {"AC1003", KvDb::kDwgAC1003},
    {"AC1004", KvDb::kDwgAC1004}, {"AC1005", KvDb::kDwgAC1005}, {"AC1006", KvDb::kDwgAC1006},
    {"AC1007", KvDb::kDwgAC1007}, {"AC1008", KvDb::kDwgAC1008},
};

}  // namespace

KvDb::DwgVersion kvdbDwgVersionFromString(const char* text) {
  if (!text) return KvDb::kDwgUnknown;
  for (const VersionText& v : kReadable)
    if (std::strcmp(text, v.text) == 0) return v.version;
  return KvDb::kDwgUnknown;
}

const char* kvdbDwgVersionString(int32_t version) {
  switch (version) {
    case KvDb::kDwgAC1002:
      return "AC1002";
    case KvDb::kDwgAC1003:
      return "AC1003";
    case KvDb::kDwgAC1004:
      return "AC1004";
    case KvDb::kDwgAC1006:
      return "AC1006";
    case KvDb::kDwgAC1009:
      return "AC1009";
    case KvDb::kDwgAC1012:
      return "AC1012";
    case KvDb::kDwgAC1013:
      return "AC1013";
    case KvDb::kDwgAC1014:
      return "AC1014";
    case KvDb::kDwgAC1500:
      return "AC1500";
    case KvDb::kDwgAC1015:
      return "AC1015";
    case KvDb::kDwgAC1018Early:
    case KvDb::kDwgAC1018:
      return "AC1018";
    case KvDb::kDwgAC701a:
      return "AC701a";
    case KvDb::kDwgAC1021:
      return "AC1021";
    case KvDb::kDwgAC1024:
      return "AC1024";
    case KvDb::kDwgAC1027:
      return "AC1027";
    case KvDb::kDwgAC1032:
      return "AC1032";
    default:
      return "";
  }
}
