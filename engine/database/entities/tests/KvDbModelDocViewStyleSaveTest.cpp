// View styles saved where their classes cannot go, in a drawing with the I/O module loaded: DXF
// of Release 13 and 14 takes a proxy in the style's place while round-trip data is on.
#include <gtest/gtest.h>

#include <string>

#include "KvDbDimStyleTestSupport.h"
#include "KvDbFileType.h"
#include "KvDbModelDocViewStyle.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyObject.h"

namespace kvdbmodeldocviewstylesavetest {

namespace {

class ViewStyleSave : public KvDbDimStyleTest {};

TEST_F(ViewStyleSave, OlderDxfTakesAProxyWithRoundTripDataAndNothingWithout) {
  const struct {
    KvDb::DwgVersion version;
    bool roundTrip;
    const char* outcome;  // "proxy", "erased" or "kept"
  } cases[] = {
      {KvDb::kDwgAC1014, true, "proxy"},
      {KvDb::kDwgAC1012, true, "proxy"},
      {KvDb::kDwgAC1014, false, "erased"},
      {KvDb::kDwgAC1009, true, "erased"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << " round trip " << c.roundTrip);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const auto style = KvDbSectionViewStyle::createInstance();
    const KvDbObjectId id =
        style->postToDatabase(database.get(), KvString(("S" + std::to_string(n++)).c_str()));
    style->downgradeToRead();
    {
      const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(object.get())
          ->downgradeForSave(object.get(), kFileTypeAsciiDxf, c.version);
    }
    std::string outcome = "kept";
    if (id.objectErased())
      outcome = "erased";
    else if (KvDbProxyObject::cast(id.openOrThrow().get()))
      outcome = "proxy";
    EXPECT_EQ(outcome, c.outcome);
  }
  host.assignSAVEROUNDTRIP(true);
}

}  // namespace

}  // namespace kvdbmodeldocviewstylesavetest
