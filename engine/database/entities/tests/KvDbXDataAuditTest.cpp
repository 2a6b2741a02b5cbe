// The audit of extended data that every object's base audit runs last, on a multiline style of
// a complete drawing (with its application table).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbMlineStyleTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegAppTable.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"

namespace kvdbxdataaudittest {

namespace {

// Items in the in-memory layout, built one by one.
class Items {
 public:
  Items& real(int32_t code, double v) { return put(code, &v, sizeof v); }
  Items& point(int32_t code, double x, double y, double z) {
    const double p[3] = {x, y, z};
    return put(code, p, sizeof p);
  }
  Items& brace(bool closing) {
    const uint8_t b = closing ? 1 : 0;
    return put(1002, &b, 1);
  }
  Items& int16(int16_t v) { return put(1070, &v, sizeof v); }
  Items& handle(uint64_t value) {
    KvXDataIteratorImpl it(bytes);
    it.seek(bytes.length());
    it.writeHandle(1005, KvDbHandle(value));
    return *this;
  }
  Items& text(const KvChar* t) {
    KvXDataIteratorImpl it(bytes);
    it.seek(bytes.length());
    it.writeText(1000, KvString(t));
    return *this;
  }
  // An item whose code has no value kind: just its code byte.
  Items& unknownCode(int32_t code) {
    bytes.pushBack(uint8_t(code - 1000));
    return *this;
  }
  KvArray<uint8_t> bytes;

 private:
  Items& put(int32_t code, const void* value, int32_t size) {
    KvXDataIteratorImpl it(bytes);
    it.seek(bytes.length());
    it.putItem(code, value, size);
    return *this;
  }
};

class XDataAudit : public KvDbMlineStyleTest {
 protected:
  KvDbObjectId styleWith(const KvChar* application, const Items& items) {
    const KvDbObjectId id = addSample(database.get());
    // A read lists every application its data names, whether the table holds its record or
    // not; so does this, so that the audit meets what files give it.
    kvdbXDataApplications(database.get())->registerApplication(KvString(application));
    const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
    style->impl()->setXDataBlock(KvString(application), items.bytes);
    return id;
  }
  KvArray<uint8_t> itemsOf(KvDbObjectId id, const KvChar* application) {
    return openStyle(id)->impl()->xDataBlock(KvString(application));
  }
  bool registered(const KvChar* name) {
    return KvDbSymbolTable::cast(database->regAppTableId().openOrThrow().get())
        ->containsName(KvString(name));
  }
  // The findings of an audit of the style, after the object's description.
  std::vector<std::string> audit(KvDbObjectId id, bool fixing, int32_t* fixes = nullptr) {
    KvMlineStyleAudit info(fixing);
    const KvDbMlineStylePtr style =
        openStyle(id, fixing ? KvDb::openForWriting : KvDb::openForReading);
    const std::string described = kvdbObjectDescription(style.get()).toAnsi();
    style->auditObject(info);
    std::vector<std::string> findings;
    for (const std::string& f : info.findings)
      findings.push_back(f.rfind(described, 0) == 0 ? f.substr(described.size()) : f);
    EXPECT_EQ(info.numErrors(), int32_t(findings.size()));
    if (fixes) *fixes = info.numFixes();
    return findings;
  }
};

TEST_F(XDataAudit, WellFormedDataOfARegisteredApplicationPasses) {
  const Items good = Items()
                         .text(u"note")
                         .brace(false)
                         .real(1040, 9.9e99)
                         .point(1010, 1, 2, 3)
                         .int16(7)
                         .handle(database->byLayerLinetypeId().handle().value())
                         .handle(0)
                         .brace(true);
  const KvDbObjectId id = styleWith(u"ACAD", good);
  EXPECT_EQ(audit(id, true), std::vector<std::string>());
  EXPECT_EQ(itemsOf(id, u"ACAD"), good.bytes);
  EXPECT_FALSE(openStyle(id)->isChanged());
}

struct ValueCase {
  const char* what;
  Items damaged;
  std::string finding;
  Items repaired;
};

TEST_F(XDataAudit, OutOfRangeValuesAndDanglingHandlesAreReportedAndZeroedWhenFixing) {
  const ValueCase cases[] = {
      {"real", Items().int16(1).real(1040, 1e100), "|XData 1040 (1e+100)|Invalid|Set to 0",
       Items().int16(1).real(1040, 0.0)},
      {"negative distance", Items().real(1041, -2e150), "|XData 1041 (-2e+150)|Invalid|Set to 0",
       Items().real(1041, 0.0)},
      {"point", Items().point(1011, 1.0, 1e101, 3.0), "|XData 1011 (1,1e+101,3)|Invalid|Set to 0",
       Items().point(1011, 1.0, 0.0, 3.0)},
      {"handle", Items().handle(0xFFFF0), "|XData handle (FFFF0)|Invalid|Set to Null",
       Items().handle(0)},
  };
  for (const ValueCase& c : cases) {
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? " fixing" : " looking"));
      const KvDbObjectId id = styleWith(u"ACAD", c.damaged);
      int32_t fixes = -1;
      EXPECT_EQ(audit(id, fixing, &fixes), std::vector<std::string>{c.finding});
      EXPECT_EQ(fixes, fixing ? 1 : 0);
      EXPECT_EQ(itemsOf(id, u"ACAD"), fixing ? c.repaired.bytes : c.damaged.bytes);
    }
  }
}

struct CutCase {
  const char* what;
  Items damaged;
  std::vector<std::string> findings;
  Items kept;  // empty: the block is removed
};

TEST_F(XDataAudit, BadItemsAndUnpairedBracesCutTheBlockBackWhenFixing) {
  const std::string unpaired = "|XData contains unpaired \"{\" \"}\" brackets|Invalid|Removed";
  const CutCase cases[] = {
      {"unmatched opening brace",
       Items().int16(1).brace(false).int16(2),
       {unpaired},
       Items().int16(1)},
      {"closing brace first", Items().brace(true).int16(2), {unpaired}, Items()},
      {"inner pair closed, outer open",
       Items().text(u"a").brace(false).brace(false).brace(true).int16(3),
       {unpaired},
       Items().text(u"a")},
      {"unknown group code",
       Items().real(1040, 1.0).unknownCode(1006).int16(4),
       {"|XData contains invalid groupcode (1006)|Invalid|Removed"},
       Items().real(1040, 1.0)},
      {"a bad value before a bad item",
       Items().real(1040, 1e300).unknownCode(1006),
       {"|XData 1040 (1e+300)|Invalid|Set to 0",
        "|XData contains invalid groupcode (1006)|Invalid|Removed"},
       Items().real(1040, 0.0)},
  };
  for (const CutCase& c : cases) {
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? " fixing" : " looking"));
      const KvDbObjectId id = styleWith(u"ACAD", c.damaged);
      // A second application after the damaged one is left as it is.
      const Items other = Items().int16(99);
      database->ensureRegApp(KvString(u"ACAD_MLINE"));
      openStyle(id, KvDb::openForWriting)
          ->impl()
          ->setXDataBlock(KvString(u"ACAD_MLINE"), other.bytes);
      EXPECT_EQ(audit(id, fixing), c.findings);
      EXPECT_EQ(itemsOf(id, u"ACAD"), fixing ? c.kept.bytes : c.damaged.bytes);
      EXPECT_EQ(itemsOf(id, u"ACAD_MLINE"), other.bytes);
      EXPECT_EQ(openStyle(id)->impl()->hasXDataApp(KvString(u"ACAD")),
                !fixing || !c.kept.bytes.isEmpty());
    }
  }
}

TEST_F(XDataAudit, UnregisteredApplicationsAreRegisteredWhenFixing) {
  const KvDbObjectId id = styleWith(u"QM_NOTES", Items().int16(5));
  ASSERT_FALSE(registered(u"QM_NOTES"));
  const std::string finding = "|XData item RegApp \"QM_NOTES\"|Invalid|Created";
  EXPECT_EQ(audit(id, false), std::vector<std::string>{finding});
  EXPECT_FALSE(registered(u"QM_NOTES"));
  EXPECT_EQ(audit(id, true), std::vector<std::string>{finding});
  EXPECT_TRUE(registered(u"QM_NOTES"));
  EXPECT_EQ(itemsOf(id, u"QM_NOTES"), Items().int16(5).bytes);
  EXPECT_EQ(audit(id, true), std::vector<std::string>());
}

}  // namespace

}  // namespace kvdbxdataaudittest
