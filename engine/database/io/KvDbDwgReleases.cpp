#include "KvDbDwgReleases.h"

#include <iterator>

#include "KvDwgFileLoader.h"
#include "KvDwgFileWriter.h"
#include "KvDwgR12FileLoader.h"
#include "KvDwgR12FileWriter.h"
#include "KvDwgR12Recover.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18FileWriter.h"
#include "KvDwgR18Recover.h"
#include "KvDwgR21FileLoader.h"
#include "KvDwgR21FileWriter.h"
#include "KvDwgR21Recover.h"
#include "KvDwgR24FileLoader.h"
#include "KvDwgR24FileWriter.h"
#include "KvDwgRecover.h"

namespace {

using namespace KvDb;

// Oldest first. The class names carry the formats' own release numbers, not the years: R18 is the
// paged container of 2004 (folder r18), R21 the container of 2007 (folder r21), R24 the 2010
// records in the 2004 container and R27 the 2013 ones, which 2018 keeps. So an AC1032 file is
// 2018, read by KvDwgR24FileLoader and written by KvDwgR27FileWriter, and every file in the 2004
// container is recovered by KvDwgR18Recover.
constexpr KvDbDwgRelease kReleases[] = {
    // Release 12 and older, AC1.2 to AC1009 (0 to 16), folder dwg12; only AC1009 is written.
    {kDwgAC1009, KvDwgR12Loader::staticClass, KvDwgR12Recover::staticClass,
     KvDwgR12FileWriter::staticClass},
    // Release 13, AC1010 to AC1012 (17 to 19), folder r13 (the recovering loader in recover).
    {kDwgAC1012, KvDwgFileLoader::staticClass, KvDwgRecover::staticClass,
     KvDwgFileWriter::staticClass},
    // Release 14, AC1013 and AC1014 (20, 21), folder r13.
    {kDwgAC1014, KvDwgFileLoader::staticClass, KvDwgRecover::staticClass,
     KvDwgFileWriter::staticClass},
    // 2000, AC1500 and AC1015 (22, 23), folder r13.
    {kDwgAC1015, KvDwgFileLoader::staticClass, KvDwgRecover::staticClass,
     KvDwgFileWriter::staticClass},
    // 2004, both AC1018 numbers (24, 25, also "AC402b"), folder r18.
    {kDwgAC1018, KvDwgR18FileLoader::staticClass, KvDwgR18Recover::staticClass,
     KvDwgR18FileWriter::staticClass},
    // 2007, AC701a and AC1021 (26, 27), folder r21.
    {kDwgAC1021, KvDwgR21FileLoader::staticClass, KvDwgR21Recover::staticClass,
     KvDwgR21FileWriter::staticClass},
    // 2010, AC1024 (28, 29), folder r18: the 2010 loader reads every version from 28 on.
    {kDwgAC1024, KvDwgR24FileLoader::staticClass, KvDwgR18Recover::staticClass,
     KvDwgR24FileWriter::staticClass},
    // 2013, AC1027 (30, 31), folder r18.
    {kDwgAC1027, KvDwgR24FileLoader::staticClass, KvDwgR18Recover::staticClass,
     KvDwgR27FileWriter::staticClass},
    // 2018, AC1032 (32, 33 and later), folder r18.
    {kDwgAC1032, KvDwgR24FileLoader::staticClass, KvDwgR18Recover::staticClass,
     KvDwgR27FileWriter::staticClass},
};

}  // namespace

const KvDbDwgRelease* kvdbDwgReleaseReading(DwgVersion version) {
  if (version < 0 || version == kDwgUnknown) return nullptr;
  for (const KvDbDwgRelease& row : kReleases)
    if (version <= row.version) return &row;
  return &kReleases[std::size(kReleases) - 1];
}

const KvDbDwgRelease* kvdbDwgReleaseWriting(DwgVersion version) {
  for (const KvDbDwgRelease& row : kReleases)
    if (version == row.version) return &row;
  return nullptr;
}

const char* kvdbDwgVersionText(DwgVersion version) {
  return kvdbDwgReleaseWriting(version) ? kvdbDwgVersionString(version) : nullptr;
}
