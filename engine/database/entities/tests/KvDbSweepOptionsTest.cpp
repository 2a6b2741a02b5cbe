// The sweep options of swept and extruded surfaces: defaults, copies, and the DWG and DXF forms
// that the surfaces file them in.
#include <gtest/gtest.h>

#include <string>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbSweepOptions.h"

namespace kvdbsweepoptionstest {

namespace {

class SweepOptions : public KvDbEntitiesTest {
 protected:
  // The options' DXF groups as an ASCII file filer writes them, ended by "0 EOF".
  std::string writeDxfText(const KvDbSweepOptions& options) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(writer.get());
    options.writeDxfSweepOptions(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }

  // The options read from DXF text, which must end at a group 0.
  KvResult readDxfText(const std::string& text, KvDbSweepOptions& options) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    return options.readDxfSweepOptions(*filer);
  }

  KvArray<uint8_t> writeDwgBytes(const KvDbSweepOptions& options, KvDb::DwgVersion version) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    options.writeDwgSweepOptions(out);
    out.finishWrite();
    return bytes;
  }

  void readDwgBytes(const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                    KvDbSweepOptions& options) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    options.readDwgSweepOptions(in);
  }

  static KvDbSweepOptions withValues() {
    KvDbSweepOptions o;
    o.setDraftAngle(0.1);
    o.setStartDraftDist(0.2);
    o.setEndDraftDist(0.3);
    o.setTwistAngle(0.4);
    o.setScaleFactor(2.5);
    o.setAlignAngle(0.6);
    o.setAlign(KvDbSweepOptions::kTranslatePathToSweepEntity);
    o.setMiterOption(2);
    o.setTwistRefVec(KvGeVector3d(0, 1, 0));
    o.setFlag(290, true);
    o.setFlag(292, false);
    o.setFlag(293, true);
    o.setFlag(294, true);
    KvGeMatrix3d sweep = KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1));
    sweep.entry[0][3] = 7.0;
    o.putSweepEntityTransform(sweep);
    o.putPathEntityTransform(KvGeMatrix3d::uniformScaleMatrix(3.0));
    return o;
  }

  static void expectSame(const KvDbSweepOptions& a, const KvDbSweepOptions& b) {
    EXPECT_EQ(a.draftAngle(), b.draftAngle());
    EXPECT_EQ(a.startDraftDist(), b.startDraftDist());
    EXPECT_EQ(a.endDraftDist(), b.endDraftDist());
    EXPECT_EQ(a.twistAngle(), b.twistAngle());
    EXPECT_EQ(a.scaleFactor(), b.scaleFactor());
    EXPECT_EQ(a.alignAngle(), b.alignAngle());
    EXPECT_EQ(a.align(), b.align());
    EXPECT_EQ(a.miterOption(), b.miterOption());
    expectVector(a.twistRefVec(), b.twistRefVec());
    for (const int32_t code : {290, 292, 293, 294}) EXPECT_EQ(a.flag(code), b.flag(code)) << code;
    KvGeMatrix3d ma, mb;
    EXPECT_EQ(a.sweepEntityTransform(ma), b.sweepEntityTransform(mb));
    EXPECT_TRUE(ma.isEqualTo(mb, 1e-15));
    EXPECT_EQ(a.pathEntityTransform(ma), b.pathEntityTransform(mb));
    EXPECT_TRUE(ma.isEqualTo(mb, 1e-15));
  }
};

}  // namespace

TEST_F(SweepOptions, DefaultsWriteScaleOneOptionOneFlagAndTwoIdentityMatrices) {
  const Groups groups = dxfGroups(writeDxfText(KvDbSweepOptions()));
  EXPECT_EQ(std::stod(groupValue(groups, 48)), 1.0);
  EXPECT_EQ(std::stoi(groupValue(groups, 71)), 1);
  EXPECT_EQ(std::stoi(groupValue(groups, 292)), 1);
  EXPECT_EQ(std::stoi(groupValue(groups, 295)), 0);
  for (const int code : {46, 47}) {
    std::vector<double> values;
    for (const auto& g : groups)
      if (g.first == code) values.push_back(std::stod(g.second));
    ASSERT_EQ(values.size(), 16u) << code;
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(values[i], i % 5 == 0 ? 1.0 : 0.0) << code << " " << i;
  }
  // The order the surfaces' readers expect: the reals, both matrices, then the flags.
  std::vector<int> order;
  for (const auto& g : groups)
    if (order.empty() || order.back() != g.first) order.push_back(g.first);
  EXPECT_EQ(order, (std::vector<int>{42, 43, 44, 45, 48, 49, 46, 47, 290, 70, 71, 292, 293, 294,
                                     295, 296, 11, 21, 31}));
}

TEST_F(SweepOptions, ComeBackEqualFromDxfAndDwg) {
  const KvDbSweepOptions original = withValues();
  KvDbSweepOptions copy(original);
  expectSame(original, copy);
  KvDbSweepOptions fromDxf;
  ASSERT_EQ(readDxfText(writeDxfText(original), fromDxf), eOk);
  expectSame(original, fromDxf);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    KvDbSweepOptions fromDwg;
    readDwgBytes(writeDwgBytes(original, version), version, fromDwg);
    expectSame(original, fromDwg);
  }
  // A path transform put on defaults is filed as set.
  KvDbSweepOptions path;
  path.putPathEntityTransform(KvGeMatrix3d::uniformScaleMatrix(2.0));
  KvDbSweepOptions pathBack;
  readDwgBytes(writeDwgBytes(path, KvDb::kDwgAC1032), KvDb::kDwgAC1032, pathBack);
  KvGeMatrix3d m;
  EXPECT_TRUE(pathBack.pathEntityTransform(m));
  EXPECT_FALSE(pathBack.sweepEntityTransform(m));
}

// The DWG block field by field: six reals, the solid flag, the two options, three flags, the
// reference vector, the two transform-computed flags and the two matrices.
TEST_F(SweepOptions, DwgBlockHoldsItsFieldsInTheirOrder) {
  const KvDbSweepOptions original = withValues();
  const KvArray<uint8_t> bytes = writeDwgBytes(original, KvDb::kDwgAC1032);
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  for (const double value : {0.1, 0.2, 0.3, 0.4, 2.5, 0.6})
    EXPECT_EQ(in.readDouble(), value);
  EXPECT_TRUE(in.readBool()) << "solid";
  EXPECT_EQ(in.readInt16(), int16_t(KvDbSweepOptions::kTranslatePathToSweepEntity));
  EXPECT_EQ(in.readInt16(), 2);
  EXPECT_FALSE(in.readBool()) << "align start";
  EXPECT_TRUE(in.readBool()) << "bank";
  EXPECT_TRUE(in.readBool()) << "base point set";
  const KvGeVector3d reference = in.readVector3d();
  EXPECT_EQ(reference.y, 1.0);
  EXPECT_TRUE(in.readBool()) << "profile transform computed";
  EXPECT_TRUE(in.readBool()) << "path transform computed";
  KvGeMatrix3d sweep, path;
  original.sweepEntityTransform(sweep);
  original.pathEntityTransform(path);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(in.readDouble(), sweep.entry[i / 4][i % 4]) << i;
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(in.readDouble(), path.entry[i / 4][i % 4]) << i;
}

TEST_F(SweepOptions, AMatrixBrokenByAnotherGroupIsABadSequence) {
  std::string text;
  for (int i = 0; i < 15; ++i) text += " 46\n1.0\n";
  text += " 47\n1.0\n  0\nEOF\n";
  KvDbSweepOptions options;
  EXPECT_EQ(readDxfText(text, options), eBadDxfSequence);
  KvGeMatrix3d m;
  options.sweepEntityTransform(m);
  EXPECT_TRUE(m == KvGeMatrix3d());
  // Sixteen values read whole; groups the options do not know are passed over.
  std::string whole = " 91\n5\n";
  for (int i = 0; i < 16; ++i) whole += " 46\n" + std::to_string(i) + "\n";
  whole += "  0\nEOF\n";
  ASSERT_EQ(readDxfText(whole, options), eOk);
  options.sweepEntityTransform(m);
  EXPECT_EQ(m.entry[2][3], 11.0);
}

}  // namespace kvdbsweepoptionstest
