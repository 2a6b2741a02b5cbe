#include "KvDbUnusedHeaderValues.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "KvDbFakeFilers.h"

namespace kvdbunusedheadervaluestest {

namespace {

using Kind = KvFakeDwgField::Kind;
using Fields = std::vector<std::pair<Kind, int64_t>>;

Fields fieldsOf(const KvFakeDwgFiler& filer) {
  Fields out;
  for (const KvFakeDwgField& f : filer.fields)
    out.emplace_back(f.kind, f.integer);
  return out;
}

const Fields kNone;
const Fields kFour16 = {
    {Kind::kInt16, -1}, {Kind::kInt16, -1}, {Kind::kInt16, -1}, {Kind::kInt16, -1}};
Fields withR2004Tail(Fields fields) {
  fields.insert(fields.end(), {{Kind::kInt32, 0}, {Kind::kInt32, 0}, {Kind::kBool, 0}});
  return fields;
}

struct VersionCase {
  KvDb::DwgVersion version;
  Fields written;
};

const VersionCase kVersionCases[] = {
    {KvDb::kDwgAC1009, kNone},
    {KvDb::kDwgAC1012, kNone},
    {KvDb::kDwgAC1013, kFour16},
    {KvDb::kDwgAC1014, kFour16},
    {KvDb::kDwgAC1015, kFour16},
    {KvDb::kDwgAC1018Early, withR2004Tail(kFour16)},
    {KvDb::kDwgAC1018, withR2004Tail(kFour16)},
    {KvDb::kDwgAC1032, withR2004Tail(kFour16)},
};

}  // namespace

TEST(KvDbUnusedHeaderValues, WrittenByVersion) {
  for (const VersionCase& c : kVersionCases) {
    KvFakeDwgFiler filer(c.version);
    kvdbWriteUnusedHeaderValues(filer);
    EXPECT_EQ(fieldsOf(filer), c.written) << int(c.version);
  }
}

TEST(KvDbUnusedHeaderValues, ReadSkipsExactlyWhatTheVersionWrites) {
  for (const VersionCase& c : kVersionCases) {
    KvFakeDwgFiler filer(c.version);
    kvdbWriteUnusedHeaderValues(filer);
    filer.writeDouble(2.5);  // the next header value
    kvdbReadUnusedHeaderValues(filer);
    EXPECT_EQ(filer.readPos, c.written.size()) << int(c.version);
    EXPECT_EQ(filer.readDouble(), 2.5) << int(c.version);
  }
}

TEST(KvDbUnusedHeaderValues, AHeaderThatEndsAmongThemIsReadWithoutError) {
  for (const VersionCase& c : kVersionCases) {
    for (size_t kept = 0; kept < c.written.size(); ++kept) {
      KvFakeDwgFiler filer(c.version);
      kvdbWriteUnusedHeaderValues(filer);
      filer.fields.erase(filer.fields.begin() + std::ptrdiff_t(kept), filer.fields.end());
      EXPECT_NO_THROW(kvdbReadUnusedHeaderValues(filer)) << int(c.version) << " kept " << kept;
      EXPECT_EQ(filer.readPos, kept);
    }
  }
}

}  // namespace kvdbunusedheadervaluestest
