#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisSubtype.h"

namespace acisproceduralnamestest {

// The name each class writes at a version, from any name it is read under: one row per class,
// each (version, name) pair at and around its thresholds.
TEST(AcisProceduralSurfaceNames, NamesByVersion) {
  struct Row {
    const char* readAs;
    std::vector<std::pair<int32_t, const char*>> written;
  } rows[] = {
      {"TUBE_SPL_SUR", {{400, "tubesur"}, {21200, "tubesur"}, {22300, "tubesur"}}},
      {"pipesur", {{400, "pipesur"}, {21100, "pipesur"}, {21200, "pipe_spl_sur"}}},
      {"netsur", {{700, "netsur"}, {21100, "netsur"}, {21200, "net_spl_sur"}}},
      {"cl_loft_spl_sur", {{21200, "exactsur"}, {21400, "exactsur"}, {21500, "cl_loft_spl_sur"}}},
      {"loft_spl_sur", {{20800, "exactsur"}, {21100, "exactsur"}, {21200, "loft_spl_sur"}}},
      {"sweepsur",
       {{300, "exactsur"},
        {399, "exactsur"},
        {400, "sweepsur"},
        {21100, "sweepsur"},
        {21200, "sweep_spl_sur"}}},
      {"sweep_sur", {{21100, "exactsur"}, {21200, "sweep_sur"}, {22300, "sweep_sur"}}},
      {"cylsur",
       {{700, "sumsur"},
        {20700, "sumsur"},
        {20800, "cylsur"},
        {21100, "cylsur"},
        {21200, "cyl_spl_sur"}}},
      {"law_spl_sur", {{300, "exactsur"}, {400, "lawsur"}, {22300, "lawsur"}}},
      {"defm_spl_sur", {{21100, "exactsur"}, {21200, "defm_spl_sur"}}},
      {"T_SPL_SUR", {{21800, "exactsur"}, {22299, "exactsur"}, {22300, "t_spl_sur"}}},
      {"t_spl_subtrans_object", {{700, "t_spl_subtrans_object"}, {22300, "t_spl_subtrans_object"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.readAs);
    ACIS::File file;
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, row.readAs);
    ASSERT_TRUE(subtype);
    ASSERT_EQ(dynamic_cast<ACIS::SubUnknown*>(subtype.get()), nullptr);
    for (const auto& [version, name] : row.written)
      EXPECT_EQ(subtype->subtypeName(version), name) << version;
  }
}

}  // namespace acisproceduralnamestest
