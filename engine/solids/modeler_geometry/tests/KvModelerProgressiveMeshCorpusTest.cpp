// Real drawings of the development corpus: the shaded mesh of every solid goes through the
// shell holder's generation; what builds gives the shell back at its finest level, with the
// normals it was given, and an oriented surface of the same Euler number at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiFaceData.h"
#include "KvGiModule.h"
#include "KvGiProgressiveMeshImpl.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "ModelerGeometryMeshCollector.h"

namespace kvmodelerprogressivecorpustest {
namespace {

namespace fs = std::filesystem;

const KvRxStaticModuleRecord kMeshCorpusModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

// Shells beyond this many triangles are left out: simplifying them takes minutes in the
// sanitized build.
constexpr size_t kLargestShell = 4000;

fs::path meshCorpusRoot() {
  const fs::path beside = fs::path(__FILE__).parent_path() / "../../../../../shared/corpus-dev";
  if (fs::is_directory(beside)) return beside;
  return "/work/shared/corpus-dev";
}

using Corner = std::tuple<double, double, double>;
using Triangle = std::array<Corner, 3>;

// Each triangle by its corner positions, rotated to start at the smallest: orientation kept.
std::multiset<Triangle> trianglesOf(const std::vector<KvGePoint3d>& v,
                                    const std::vector<int32_t>& faces) {
  std::multiset<Triangle> out;
  for (size_t i = 0; i + 3 < faces.size(); i += 4) {
    Triangle t;
    for (int k = 0; k < 3; ++k) {
      const KvGePoint3d& p = v[size_t(faces[i + 1 + k])];
      t[size_t(k)] = Corner{p.x, p.y, p.z};
    }
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.insert(t);
  }
  return out;
}

// An oriented surface: 3 corners a face, distinct and in range, no directed edge twice; unused
// receives the number of vertices on no face. Returns V - E + F.
int32_t surfaceEuler(const std::vector<KvGePoint3d>& v, const std::vector<int32_t>& faces,
                     bool& valid, size_t& unused) {
  std::set<std::pair<int32_t, int32_t>> directed, undirected;
  std::set<int32_t> used;
  valid = faces.size() % 4 == 0;
  for (size_t i = 0; valid && i < faces.size(); i += 4) {
    const int32_t c[3] = {faces[i + 1], faces[i + 2], faces[i + 3]};
    valid = faces[i] == 3 && c[0] != c[1] && c[1] != c[2] && c[0] != c[2];
    for (int k = 0; valid && k < 3; ++k) {
      const int32_t a = c[k], b = c[(k + 1) % 3];
      valid = a >= 0 && size_t(a) < v.size() && directed.insert({a, b}).second;
      undirected.insert({std::min(a, b), std::max(a, b)});
      used.insert(a);
    }
  }
  unused = v.size() - used.size();
  return int32_t(v.size()) - int32_t(undirected.size()) + int32_t(faces.size() / 4);
}

// Per vertex, the area-weighted sum of the normals of the triangles around it, made unit: a
// smooth normal computed here, not by the mesh library.
std::vector<KvGeVector3d> areaNormals(const std::vector<KvGePoint3d>& v,
                                      const std::vector<int32_t>& faces) {
  std::vector<KvGeVector3d> sum(v.size(), KvGeVector3d(0, 0, 0));
  for (size_t i = 0; i + 3 < faces.size(); i += 4) {
    const KvGePoint3d& a = v[size_t(faces[i + 1])];
    const KvGePoint3d& b = v[size_t(faces[i + 2])];
    const KvGePoint3d& c = v[size_t(faces[i + 3])];
    const KvGeVector3d cross = (b - a).cross(c - a);
    for (size_t k = 1; k < 4; ++k)
      sum[size_t(faces[i + k])] += cross;
  }
  // Where the faces around a vertex cancel, any fixed direction serves.
  for (KvGeVector3d& n : sum)
    n = n.length() > 1e-12 ? n * (1.0 / n.length()) : KvGeVector3d(0, 0, 1);
  return sum;
}

// Each vertex of a level matched, one to one, to the shell's vertex within near of it; -1 where
// none is.
std::vector<int32_t> matchToShell(const std::vector<KvGePoint3d>& v,
                                  const std::vector<KvGePoint3d>& vertices, double near) {
  std::vector<int32_t> shellIndex(v.size(), -1);
  std::vector<bool> taken(vertices.size(), false);
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t j = 0; j < vertices.size() && shellIndex[i] < 0; ++j)
      if (!taken[j] && v[i].distanceTo(vertices[j]) <= near) {
        shellIndex[i] = int32_t(j);
        taken[j] = true;
      }
  return shellIndex;
}

class ProgressiveMeshCorpus : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kMeshCorpusModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName,
                               kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
  }
  void TearDown() override {
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return db;
  }
  static std::vector<KvSmartPtr<KvDbEntity>> solidsOf(KvDbDatabase* db) {
    std::vector<KvSmartPtr<KvDbEntity>> found;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          if (e->isKindOf(KvDb3dSolid::staticClass()) || e->isKindOf(KvDbBody::staticClass()))
            found.push_back(e);
      id = space->nextEntityId(id);
    }
    return found;
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;

 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

TEST_F(ProgressiveMeshCorpus, SolidShellsBecomeProgressiveMeshes) {
  const fs::path root = meshCorpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t shells = 0, built = 0, refused = 0, large = 0, whole = 0;
  for (const char* folder : {"dwg", "dxf"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      if (entry.file_size() > 20'000'000) continue;
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(name);
      KvSmartPtr<KvDbDatabase> db;
      std::vector<KvSmartPtr<KvDbEntity>> solids;
      try {
        db = read(entry.path());
        solids = solidsOf(db.get());
      } catch (...) {
        continue;  // a drawing the reader refuses is the reader suites' finding
      }
      for (const KvSmartPtr<KvDbEntity>& solid : solids) {
        const KvModelerGeometryPtr kept = KvDbModelerGeometryImpl::of(solid.get())->modeler();
        if (!kept) continue;
        const std::vector<uint8_t> bytes = kept->heldBytes();
        if (bytes.empty()) continue;
        const KvModelerGeometryPtr modeller = creator_->createGeometry();
        if (modeller->readAcis(bytes.data(), bytes.size(), nullptr, 1) != eOk) continue;
        KvArray<KvGePoint3d> meshVertices;
        KvArray<int32_t> meshFaces;
        KvGiFaceData* faceData = nullptr;
        const KvResult meshed = modeller->generateMesh(nullptr, meshVertices, meshFaces, faceData);
        ModelerGeometryUtilsVZ::releaseFaceData(faceData);
        if (meshed != eOk || meshVertices.length() == 0) continue;
        const std::vector<KvGePoint3d> vertices(meshVertices.begin(), meshVertices.end());
        const std::vector<int32_t> faces(meshFaces.begin(), meshFaces.end());
        if (faces.size() / 4 > kLargestShell) {
          ++large;
          continue;
        }
        ++shells;
        KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
            KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
        const uint8_t report = holder->setShell(int32_t(vertices.size()), vertices.data(),
                                                int32_t(faces.size()), faces.data());
        if (!holder->generate(nullptr, nullptr, nullptr)) {
          ++refused;
          continue;
        }
        ++built;
        const KvGiProgressiveMeshPtr mesh = holder->progressiveMesh();
        const uint32_t levels = mesh->levelCount();
        ASSERT_TRUE(mesh->setLevel(levels) || levels == 0);
        std::vector<KvGePoint3d> v;
        std::vector<int32_t> f;
        ASSERT_TRUE(mesh->shell(v, f));
        if (report == 0) {
          ++whole;
          // Splits restore positions by adding deltas, so a vertex comes back within rounding:
          // each is matched to the shell's vertex within 1e-9 of the box, one to one.
          const KvGeExtents3d& box = holder->extents();
          const double near = 1e-9 * std::max(1.0, (box.maxPoint - box.minPoint).length());
          ASSERT_EQ(v.size(), vertices.size());
          const std::vector<int32_t> shellIndex = matchToShell(v, vertices, near);
          ASSERT_EQ(std::count(shellIndex.begin(), shellIndex.end(), -1), 0);
          std::vector<int32_t> mapped = f;
          for (size_t i = 0; i < mapped.size(); i += 4)
            for (size_t k = 1; k < 4; ++k)
              mapped[i + k] = shellIndex[size_t(f[i + k])];
          EXPECT_EQ(trianglesOf(vertices, mapped), trianglesOf(vertices, faces))
              << "the finest level is the shell, corner for corner";

          // The shell again, with smooth normals of its own: at the finest level every vertex
          // has its normal back and every face the unit sum of its corners' normals.
          const std::vector<KvGeVector3d> normals = areaNormals(vertices, faces);
          KvGiVertexData vertexData;
          vertexData.normals = normals.data();
          KvSmartPtr<KvGiProgressiveMeshExImpl> smooth =
              KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
          smooth->setShell(int32_t(vertices.size()), vertices.data(), int32_t(faces.size()),
                           faces.data());
          ASSERT_TRUE(smooth->generate(&vertexData, nullptr, nullptr));
          smooth->setLevel(smooth->levelCount());
          std::vector<KvGePoint3d> sv;
          std::vector<int32_t> sf;
          ASSERT_TRUE(smooth->shell(sv, sf));
          const std::vector<int32_t> origin = matchToShell(sv, vertices, near);
          ASSERT_EQ(std::count(origin.begin(), origin.end(), -1), 0);
          KvGiMeshVertexAttributes corners;
          ASSERT_EQ(smooth->vertexData(corners, kKvGiVertexNormals), kKvGiVertexNormals);
          ASSERT_EQ(corners.normals.size(), sv.size());
          size_t wrongVertices = 0, wrongFaces = 0;
          for (size_t i = 0; i < sv.size(); ++i)
            if ((corners.normals[i] - normals[size_t(origin[i])]).length() > 1e-9) ++wrongVertices;
          KvGiMeshFaceAttributes faceNormals;
          ASSERT_EQ(smooth->faceData(faceNormals, kKvGiFaceNormals), kKvGiFaceNormals);
          ASSERT_EQ(faceNormals.normals.size(), sf.size() / 4);
          for (size_t n = 0; n < faceNormals.normals.size(); ++n) {
            KvGeVector3d sum(0, 0, 0);
            for (size_t k = 1; k < 4; ++k)
              sum += normals[size_t(origin[size_t(sf[4 * n + k])])];
            if (sum.length() > 1e-12) sum = sum * (1.0 / sum.length());
            if ((faceNormals.normals[n] - sum).length() > 1e-9) ++wrongFaces;
          }
          EXPECT_EQ(wrongVertices, 0u) << "vertex normals at the finest level";
          EXPECT_EQ(wrongFaces, 0u) << "face normals at the finest level";
        }
        bool valid = false;
        size_t unused = 0;
        const int32_t euler = surfaceEuler(v, f, valid, unused);
        EXPECT_TRUE(valid) << "the finest level";
        // Only the vertices of faces left out lie on no face; no collapse can reach them.
        if (report == 0) EXPECT_EQ(unused, 0u);
        // Every level, walking down from the finest.
        for (uint32_t level = levels; level-- > 0;) {
          ASSERT_TRUE(mesh->setLevel(level));
          mesh->shell(v, f);
          size_t unusedHere = 0;
          EXPECT_EQ(surfaceEuler(v, f, valid, unusedHere), euler) << "level " << level;
          EXPECT_TRUE(valid) << "level " << level;
          EXPECT_EQ(unusedHere, unused) << "level " << level;
          if (!valid) break;
        }
      }
    }
  }
  std::cout << shells << " solid shells: " << built << " progressive meshes (" << whole
            << " with every face taken), " << refused << " not manifold or without faces; " << large
            << " above " << kLargestShell << " triangles left out\n";
  if (shells == 0) GTEST_SKIP() << "no solid with a shaded mesh in the corpus";
  EXPECT_GT(built, 0);
}

}  // namespace
}  // namespace kvmodelerprogressivecorpustest
