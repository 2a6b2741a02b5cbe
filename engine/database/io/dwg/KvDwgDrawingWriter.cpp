#include "KvDwgDrawingWriter.h"

const char* kvdbDwgVersionText(KvDb::DwgVersion version) {
  switch (version) {
    case KvDb::kDwgAC1009:
      return "AC1009";
    case KvDb::kDwgAC1012:
      return "AC1012";
    case KvDb::kDwgAC1014:
      return "AC1014";
    case KvDb::kDwgAC1015:
      return "AC1015";
    case KvDb::kDwgAC1018:
      return "AC1018";
    case KvDb::kDwgAC1021:
      return "AC1021";
    case KvDb::kDwgAC1024:
      return "AC1024";
    case KvDb::kDwgAC1027:
      return "AC1027";
    case KvDb::kDwgAC1032:
      return "AC1032";
    default:
      return nullptr;
  }
}
