#ifndef KVQ_OUTPUT_VERSIONS_H
#define KVQ_OUTPUT_VERSIONS_H

// The output versions the converter offers, one table for the command line, which finds an
// /OutVer name's index in it, and the conversion of a file, which takes the index's version.

#include "KvDbDwgVersion.h"

struct KvqOutputVersion {
  const char* optionName;  // lower case
  KvDb::DwgVersion version;
};

inline constexpr KvqOutputVersion kvqOutputVersions[] = {
    {"acad25", KvDb::kDwgAC1002},   {"acad26", KvDb::kDwgAC1003},   {"acad9", KvDb::kDwgAC1004},
    {"acad10", KvDb::kDwgAC1006},   {"acad12", KvDb::kDwgAC1009},   {"acad13", KvDb::kDwgAC1012},
    {"acad14", KvDb::kDwgAC1014},   {"acad2000", KvDb::kDwgAC1015}, {"acad2004", KvDb::kDwgAC1018},
    {"acad2007", KvDb::kDwgAC1021}, {"acad2010", KvDb::kDwgAC1024}, {"acad2013", KvDb::kDwgAC1027},
    {"acad2018", KvDb::kDwgAC1032},
};

// acad2000: the version of any name or index the table does not hold.
inline constexpr int kvqDefaultOutputVersionIndex = 7;

#endif  // KVQ_OUTPUT_VERSIONS_H
