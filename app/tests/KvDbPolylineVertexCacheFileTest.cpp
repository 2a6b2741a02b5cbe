#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbObjectId.h"
#include "KvDbPolylineVertexCache.h"
#include "KvDbStubResolver.h"
#include "KvIndependentReader.h"
#include "KvResBuf.h"
#include "KvqProgramRun.h"

namespace kvdbpolylinevertexcachefiletest {

namespace {

// Where two texts first differ, by line, or empty when they are the same (a full diff of two
// drawings' texts is more than a test report can take).
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return std::string();
  size_t at = 0, line = 1;
  while (at < a.size() && at < b.size() && a[at] == b[at]) {
    if (a[at] == '\n') ++line;
    ++at;
  }
  const auto lineAround = [&](const std::string& text) {
    const size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, std::min<size_t>(120, text.find('\n', at) - from));
  };
  return "line " + std::to_string(line) + ": \"" + lineAround(a) + "\" against \"" + lineAround(b) +
         "\"";
}

struct Format {
  const char* name;
  int32_t fileType;
  KvDb::DwgVersion version;
};

const Format kFormats[] = {
    {"2018 DWG", kFileTypeDwg, KvDb::kDwgAC1032},
    {"2004 DWG", kFileTypeDwg, KvDb::kDwgAC1018},
    {"2000 DWG", kFileTypeDwg, KvDb::kDwgAC1015},
    {"Release 12 DWG", kFileTypeDwg, KvDb::kDwgAC1009},
    {"2018 DXF", kFileTypeAsciiDxf, KvDb::kDwgAC1032},
    {"2000 DXF", kFileTypeAsciiDxf, KvDb::kDwgAC1015},
    {"Release 12 DXF", kFileTypeAsciiDxf, KvDb::kDwgAC1009},
    {"2013 binary DXF", kFileTypeBinaryDxf, KvDb::kDwgAC1027},
};

bool unloaded(KvDbObjectId id) {
  return id.stub()->hasFlag(KvDbStubFlags::kPlaceholder) && !id.stub()->object() &&
         dynamic_cast<const KvDbStubResolver*>(id.stub()->objectField()) != nullptr;
}

// How the polylines of a drawing stand: caches, and vertices unloaded or in memory.
struct Census {
  int polylines = 0;
  int cached = 0;
  int vertices = 0;
  int unloaded = 0;
};

class VertexCacheFile : public KvDbDrawingEngineTest<> {
 protected:
  KvDbObjectId add(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }

  struct V2 {
    double x, y;
    double bulge = 0.0;
    double start = 0.0;
    double end = 0.0;
    uint8_t flags = 0;
    double tangent = 0.0;
    int32_t identifier = 0;
  };
  KvDbObjectId add2d(const std::vector<V2>& vertices, KvDb::Poly2dType kind, bool closed,
                     double defaultWidth = 0.0) {
    const KvDb2dPolylinePtr polyline = KvDb2dPolyline::createInstance();
    polyline->putPolyType(kind);
    polyline->putElevation(1.5);
    polyline->putDefaultStartWidth(defaultWidth);
    polyline->putDefaultEndWidth(defaultWidth);
    if (closed) polyline->makeClosed();
    const KvDbObjectId id = add(polyline.get());
    KvDbObjectId after;
    for (const V2& c : vertices) {
      const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
      v->putPosition(KvGePoint3d(c.x, c.y, 0.0));
      v->putBulge(c.bulge);
      v->putStartWidth(c.start);
      v->putEndWidth(c.end);
      v->putVertexFlags(c.flags);
      v->putTangent(c.tangent);
      v->putVertexIdentifier(c.identifier);
      after = polyline->insertVertexAt(after, v.get());
    }
    return id;
  }
  KvDbObjectId add3d(const std::vector<std::pair<KvGePoint3d, uint8_t>>& vertices, bool fit) {
    const KvDb3dPolylinePtr polyline = KvDb3dPolyline::createInstance();
    const KvDbObjectId id = add(polyline.get());
    for (const auto& [at, flags] : vertices) {
      const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
      v->copyPropertiesFrom(polyline.get());
      v->putPosition(at);
      v->putVertexFlags(flags);
      polyline->appendVertex(v.get());
    }
    if (fit) {
      // The spline-fit kind: smooth type 5 with the fit flag.
      KvPolylineBaseImpl* impl = KvPolylineBaseImpl::of(polyline.get());
      impl->flags_ |= KvDbPolylineFlags::kSplineFit;
      impl->smoothType_ = 5;
    }
    return id;
  }

  // Open and closed chains with every value a vertex keeps, a long plain chain of one width, a
  // spline-fit 2D polyline with its frame, a plain and a spline-fit 3D polyline, and a chain one of
  // whose vertices carries extended data.
  void buildDrawing() {
    add2d({{0, 0, 0.5, 0.25, 0.75},
           {4, 0, 0.0, 0.75, 0.25, 2, 1.25},
           {4, 3, -0.3, 0.0, 0.0, 0, 0.0, 11},
           {0, 3, 1.0, 1.0, 1.0}},
          KvDb::k2dSimplePoly, false);
    std::vector<V2> plain;
    for (int i = 0; i < 60; ++i)
      plain.push_back({double(i), double((i * i) % 5), i % 7 == 3 ? 0.4 : 0.0, 0.5, 0.5});
    add2d(plain, KvDb::k2dSimplePoly, true, 0.5);
    add2d({{0, 10, 0, 0, 0, 16},
           {2, 12, 0, 0, 0, 16},
           {4, 10, 0, 0, 0, 16},
           {0, 10, 0, 0, 0, 8},
           {2, 11, 0, 0, 0, 8},
           {4, 10, 0, 0, 0, 8}},
          KvDb::k2dQuadSplinePoly, false);
    std::vector<std::pair<KvGePoint3d, uint8_t>> spatial;
    for (int i = 0; i < 40; ++i)
      spatial.push_back({KvGePoint3d(i, i % 3, 0.25 * i), 32});
    add3d(spatial, false);
    add3d({{KvGePoint3d(0, 0, 0), 16},
           {KvGePoint3d(1, 2, 1), 16},
           {KvGePoint3d(3, 2, 0), 16},
           {KvGePoint3d(0, 0, 0), 8},
           {KvGePoint3d(1, 1.5, 0.6), 8},
           {KvGePoint3d(3, 2, 0), 8}},
          true);
    const KvDbObjectId marked = add2d({{0, -5}, {3, -5, 0.2}, {6, -4}}, KvDb::k2dSimplePoly, false);
    database->ensureRegApp(KvString(u"KEEP"));
    const KvDbObjectPtr open = marked.openOrThrow();
    KvDbObjectIteratorPtr it = KvDb2dPolyline::cast(open.get())->vertexIterator();
    it->step();
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"KEEP");
    chain->linkNext(KvResBuf::createWithInt16(1070, 5).get());
    it->entity(KvDb::openForWriting)->setXData(chain.get());
  }

  // Every value of every vertex of the drawing's polylines, in order, as text.
  static std::string verticesOf(KvDbDatabase* drawing) {
    std::string text;
    char line[200];
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (id.objectErased()) return;
      const KvDbObjectPtr object = id.openOrThrow();
      const auto polyline = KvDbEntity::cast(object.get());
      if (!KvDb2dPolyline::query(object.get()) && !KvDb3dPolyline::query(object.get())) return;
      text += "polyline\n";
      for (KvDbObjectIteratorPtr it =
               KvPolylineBaseImpl::of(polyline.get())->newIterator(true, true);
           !it->done(); it->step(true, true)) {
        const KvDbObjectPtr v = it->entity();
        if (const auto flat = KvDb2dVertex::query(v.get())) {
          const KvGePoint3d p = flat->fetchPosition();
          std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d\n", p.x,
                        p.y, p.z, flat->fetchBulge(), flat->fetchStartWidth(),
                        flat->fetchEndWidth(), flat->fetchTangent(), int(flat->fetchVertexFlags()),
                        int(flat->fetchVertexIdentifier()));
        } else if (const auto spatial = KvDb3dPolylineVertex::query(v.get())) {
          const KvGePoint3d p = spatial->fetchPosition();
          std::snprintf(line, sizeof line, "%.17g %.17g %.17g %d\n", p.x, p.y, p.z,
                        int(spatial->fetchVertexFlags()));
        } else {
          std::snprintf(line, sizeof line, "other\n");
        }
        text += line;
      }
    });
    return text;
  }

  // The file as ASCII DXF text of its version (a DWG or binary DXF file read and written so)
  // with its dates masked: the save's time is all that two saves of one drawing may differ in.
  std::string comparable(KvMemoryStream* file, const Format& format) {
    std::string text;
    if (format.fileType == kFileTypeAsciiDxf) {
      text = contentsOf(file);
    } else {
      host.assignPLINECACHE(false);
      file->moveTo(0, KvStreamBuf::kBegin);
      const KvSmartPtr<KvDbDatabase> read = loadDrawing(file);
      if (!read) return std::string();
      text = contentsOf(saveDrawing(read.get(), kFileTypeAsciiDxf, format.version).get());
    }
    // Dates are Julian day numbers (codes 40 and 42: the header's and the drawing properties').
    std::string out, code;
    bool value = false;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      std::string line = text.substr(at, end - at);
      at = end;
      if (value) {
        const double number = std::atof(line.c_str());
        if ((code == "40" || code == "42") && number >= 2400000.0 && number < 2600000.0)
          line = "date\n";
        // A drawing of a version without one gets a new fingerprint at every read.
        if (code == "2" && out.ends_with("$FINGERPRINTGUID\r\n  2\r\n")) line = "guid\n";
      } else {
        code = line.substr(0, line.find_last_not_of(" \r\n") + 1);
        code.erase(0, code.find_first_not_of(' '));
      }
      value = !value;
      out += line;
    }
    return out;
  }

  static Census censusOf(KvDbDatabase* drawing) {
    Census census;
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (id.objectErased()) return;
      const KvDbObjectPtr object = id.openOrThrow();
      const auto flat = KvDb2dPolyline::query(object.get());
      const auto spatial = KvDb3dPolyline::query(object.get());
      if (!flat && !spatial) return;
      ++census.polylines;
      if (flat ? flat->polylineImpl()->cache_ != nullptr
               : spatial->polylineImpl()->cache_ != nullptr)
        ++census.cached;
      for (KvDbObjectIteratorPtr it = KvPolylineBaseImpl::of(KvDbEntity::cast(object.get()).get())
                                          ->newIterator(true, true);
           !it->done(); it->step(true, true)) {
        ++census.vertices;
        if (unloaded(it->objectId())) ++census.unloaded;
      }
    });
    return census;
  }
};

TEST_F(VertexCacheFile, ASaveWithTheCacheOnGivesTheFileTheCacheOffGives) {
  buildDrawing();
  // Older files read back with their 2D polylines, which are what the cache keeps.
  host.assignPLINETYPE(0);
  KvDxfAuditBatch batch("vertex-cache");
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const KvSmartPtr<KvMemoryStream> source =
        saveDrawing(database.get(), format.fileType, format.version);
    ASSERT_TRUE(source);

    host.assignPLINECACHE(false);
    const KvSmartPtr<KvDbDatabase> off = loadDrawing(source.get());
    ASSERT_TRUE(off);
    const Census plain = censusOf(off.get());
    EXPECT_EQ(plain.polylines, 6);
    EXPECT_EQ(plain.cached, 0);
    EXPECT_EQ(plain.unloaded, 0);
    const KvSmartPtr<KvMemoryStream> fromOff =
        saveDrawing(off.get(), format.fileType, format.version);

    host.assignPLINECACHE(true);
    source->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> on = loadDrawing(source.get());
    ASSERT_TRUE(on);
    const Census cached = censusOf(on.get());
    EXPECT_EQ(cached.polylines, 6);
    EXPECT_EQ(cached.cached, 6);
    EXPECT_EQ(cached.vertices, plain.vertices);
    // Only the vertex with extended data (and any a round-trip record gave a dictionary) stays.
    EXPECT_GE(cached.unloaded, cached.vertices - 3);
    const KvSmartPtr<KvMemoryStream> fromOn =
        saveDrawing(on.get(), format.fileType, format.version);
    ASSERT_TRUE(fromOff && fromOn);
    // A date's decimal text is not of one length; the binary forms keep every length.
    if (format.fileType != kFileTypeAsciiDxf) EXPECT_EQ(fromOn->size(), fromOff->size());
    // Rebuilt on demand by the save, the vertices hold what the file gave and, where the format
    // keeps every value, what the drawing held.
    EXPECT_EQ(verticesOf(on.get()), verticesOf(off.get()));
    if (format.fileType == kFileTypeDwg && format.version == KvDb::kDwgAC1032)
      EXPECT_EQ(verticesOf(on.get()), verticesOf(database.get()));
    const std::string expected = comparable(fromOff.get(), format);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(firstDifference(comparable(fromOn.get(), format), expected), "");
    if (format.fileType == kFileTypeAsciiDxf) batch.add(format.name, contentsOf(fromOn.get()));
  }
  batch.check();
}

// Real drawings with 2D and 3D polylines (in model space or in blocks), read with the cache on and
// off: each save, to 2018 DWG and to Release 12 DXF, gives the file the other gives.
TEST_F(VertexCacheFile, CorpusDrawingsSaveAlikeWithTheCacheOnAndOff) {
  const std::filesystem::path folder = projectRoot() / ".." / "shared" / "corpus-dev" / "dwg";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const char* names[] = {
      "AC1009_tb-Autolisp-CHR11.dwg",        "AC1009_tb-Autolisp-SOF07.dwg",
      "AC1009_tb-Autolisp-SOF11.dwg",        "AC1009_tb-Autolisp-D60A-D.dwg",
      "AC1012_CAD-Support-Files-Tree8.dwg",  "AC1012_CAD-Support-Files-Porsche2.dwg",
      "AC1012_CAD-Support-Files-Porsche.dwg"};
  const Format saves[] = {{"2018 DWG", kFileTypeDwg, KvDb::kDwgAC1032},
                          {"Release 12 DXF", kFileTypeAsciiDxf, KvDb::kDwgAC1009}};
  int cachedPolylines = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(folder / name, std::ios::binary);
    ASSERT_TRUE(in) << "missing from the corpus";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto streamOf = [&] {
      const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
      stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
      stream->moveTo(0, KvStreamBuf::kBegin);
      return stream;
    };
    host.assignPLINECACHE(false);
    const KvSmartPtr<KvDbDatabase> off = loadDrawing(streamOf().get());
    host.assignPLINECACHE(true);
    const KvSmartPtr<KvDbDatabase> on = loadDrawing(streamOf().get());
    ASSERT_TRUE(off && on);
    const Census cached = censusOf(on.get());
    cachedPolylines += cached.cached;
    EXPECT_EQ(cached.cached, cached.polylines);
    for (const Format& save : saves) {
      SCOPED_TRACE(save.name);
      const KvSmartPtr<KvMemoryStream> fromOff =
          saveDrawing(off.get(), save.fileType, save.version);
      const KvSmartPtr<KvMemoryStream> fromOn = saveDrawing(on.get(), save.fileType, save.version);
      ASSERT_TRUE(fromOff && fromOn);
      const std::string expected = comparable(fromOff.get(), save);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(firstDifference(comparable(fromOn.get(), save), expected), "");
    }
    EXPECT_EQ(firstDifference(verticesOf(on.get()), verticesOf(off.get())), "");
  }
  // The drawings hold such polylines in model space, and their caches were built.
  EXPECT_GT(cachedPolylines, 0);
}

}  // namespace

}  // namespace kvdbpolylinevertexcachefiletest
