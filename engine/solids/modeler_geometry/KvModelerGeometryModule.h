// The module "ModelerGeometry": on load it registers the class of the ACIS creator and stores it
// under the service "KvModelerGeometryCreator", through which the entities build the ACIS
// modeller from SAT or SAB data; on unload it takes both away again. It also keeps the
// process-wide draw settings that drawing modellers hand to their renderer. The program lists it
// in its static module table; the entities reach it by name.
#ifndef KV_MODELER_GEOMETRY_MODULE_H
#define KV_MODELER_GEOMETRY_MODULE_H

#include <cstdint>
#include <memory>

#include "KvMdBrepModelerModule.h"
#include "KvModelerGeometry.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "wrDrawContext.h"

// The draw settings of every drawing modeller, one record for the process: the renderer's own
// settings record, so that what the module keeps is what each renderer is handed and compares
// its caches with. It starts as wrDrawContext::modelerDefaults().
// The fields carry the renderer's names; its sixth is an integer spline subdivision count, and
// edgeSegmentCount is the renderer's own addition, 0 here.
using KvModelerGeometryDrawSettings = wrDrawContext;

// An options record of the module: a tolerance, then two 64-bit values and an integer.
struct KvModelerGeometryOptions {
  double tolerance = 1e-12;
  uint64_t first = 0;
  uint64_t second = 0;
  int32_t flags = 0;
};

// What every creator shares: data read into, written from and built as the modellers that
// createGeometry makes, so that it works only for a creator that makes ACIS modellers. It makes
// none itself, and builds no B-rep builder. Its runtime class is that of the creator interface.
class KvModelerGeometryCreatorImpl : public KvModelerGeometryCreator {
 public:
  // One modeller for the data when they read (with auditSetting, and pass the consistency
  // check), also when they hold no body; none otherwise. The count appended.
  int32_t createFromStream(std::vector<KvModelerGeometryPtr>& out, const uint8_t* data,
                           size_t size, KvAuditInfo* audit, bool readOption, bool auditSetting,
                           int32_t flags) override;
  // eGeneralModelingFailure for any failure but a rejected check, which raises
  // eCannotRestoreFromAcisFile after filling the audit's last message.
  KvResult readAcisBodies(std::vector<KvModelerGeometryPtr>& geometries, KvStreamBuf* stream,
                          KvAuditInfo* audit, bool readerFlag, bool auditFlag,
                          int32_t colourMode) override;
  // eInvalidInput without a stream, eOutOfMemory, eExtendedError for a document that does not
  // read back or merge; eGeneralModelingFailure for anything raised. Unit scale 1.0 for a metric
  // drawing (MEASUREMENT 1), else 25.4, when an entity is in a drawing.
  KvResult writeEntitiesAcis(const KvArray<KvDbEntity*>& entities, KvStreamBuf* stream,
                             int32_t version, bool documentFlag) override;
  // As writeEntitiesAcis; a modeller's own failed write is the result.
  KvResult writeGeometriesAcis(const std::vector<KvModelerGeometryPtr>& geometries,
                               KvStreamBuf* stream, int32_t version, bool documentFlag) override;
  // eInvalidInput when the curves make no closed planar loop or a loop no region; the
  // geometries made before stay appended.
  KvResult createRegionsFromCurves(const KvArray<KvDbEntity*>& curves,
                                   std::vector<KvModelerGeometryPtr>& out) override;
  // One complex of one shell holding the faces in their order, through createBrepBuilder; what
  // the builder raises is its answer (eGeneralModelingFailure for anything but a KvError).
  KvResult buildBody(const std::vector<const KvGeSurface*>* surfaces,
                     const std::vector<const KvGeCurve3d*>* edgeCurves,
                     const std::vector<const KvGeCurve2d*>* parameterCurves,
                     const KvModelerBuildOptions* options,
                     const std::vector<KvModelerBuiltFace>* faces,
                     const std::vector<KvModelerBuiltLoop>* loops, bool solid,
                     KvModelerGeometryPtr& built) override;
};

// The ACIS creator: one KvModelerGeometryImpl per document of the data, and the ACIS builder.
class KvModelerGeometryCreatorABImpl : public KvModelerGeometryCreatorImpl {
  KV_RX_DECLARE_MEMBERS(KvModelerGeometryCreatorABImpl)
 public:
  // The creator's createModelerGeometry, under the name every caller of the creator already uses.
  // A new object of the registered class "KvModelerGeometryImpl"; raises eNotInitializedYet
  // while that class is not registered (the module is not loaded).
  KvModelerGeometryPtr createGeometry() override;
  // A new AcisBrepBuilderVZ with the flag; eOk.
  KvResult createBrepBuilder(AcisBrepBuilderVZ*& builder, int32_t constructionFlag) override;

 private:
  // Keeps the class object alive while this object lives, past the module's unload.
  const KvSmartPtr<KvRxClass> ownClass_{staticClass()};
};

// The tools the module publishes: no function of their own. Threads are taken note of by
// nobody, tasks are not run, and no thread is ever ready, so callers keep to their own thread.
class KvDummyModelerTools : public KvModelerTools {
  KV_RX_DECLARE_MEMBERS(KvDummyModelerTools)
 public:
  int32_t unprovidedOperationA() override { return 0; }
  void threadsStarted(uint32_t, const uint32_t*) override {}
  void threadsStopped(uint32_t, const uint32_t*) override {}
  bool threadRunBegins() override { return false; }
  bool threadRunEnds() override { return false; }
  bool unprovidedOperationB() override { return false; }
  KvResult runTask(TaskFunction, void*) override { return eNotImplementedYet; }
  void unprovidedOperationC() override {}
  KvResult unprovidedOperationD() override { return eNotImplementedYet; }
  bool isInitializedForThread() override { return false; }
  bool initializeForThread() override { return false; }
  int32_t unprovidedOperationE() override { return 0; }
  KvResult unprovidedOperationF() override { return eNotImplementedYet; }
  KvResult unprovidedOperationG() override { return eNotImplementedYet; }
  KvResult unprovidedOperationH() override { return eNotImplementedYet; }
  KvResult unprovidedOperationI() override { return eNotImplementedYet; }
  KvResult unprovidedOperationJ() override { return eNotImplementedYet; }
  KvResult unprovidedOperationK() override { return eNotImplementedYet; }
  KvResult unprovidedOperationL() override { return eNotImplementedYet; }

 private:
  // Keeps the class object alive while this object lives, past the module's unload.
  const KvSmartPtr<KvRxClass> ownClass_{staticClass()};
};

class KvModelerGeometryModule : public KvRxModule {
 public:
  // Registers the modeller's, the creator's and the tools' classes and publishes the creator and
  // the tools as services; a second load raises eExtendedError.
  void onLoad() override;
  // Takes the services and the classes away, in the reverse order; unloading twice raises
  // eNotInitializedYet.
  void onUnload() override;

  // Copies the record in (null changes nothing); 0.
  static int32_t setDrawSettings(const KvModelerGeometryDrawSettings* settings);
  static void getDrawSettings(KvModelerGeometryDrawSettings& settings);
  // The record itself, which every drawing modeller reads and setDrawDeviation rewrites.
  static KvModelerGeometryDrawSettings& drawSettingsRecord();
  // A new record with its initial values; null when memory runs out.
  static std::unique_ptr<KvModelerGeometryOptions> createOptionsRecord();
};

// The entry function of the module table. It and the module class carry the module's full name
// (kvModelerGeometry..., KvModelerGeometryModule), as every entry of the program's table does,
// rather than a short modeller prefix.
KvRxModule* kvModelerGeometryModuleEntry(const KvString& name);

#endif  // KV_MODELER_GEOMETRY_MODULE_H
