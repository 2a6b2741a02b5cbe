// Real drawings through a vectorizing device's cache file: with the graphics-system module
// loaded, a device with a view for each viewport of every layout brings each view's properties up
// to date from its viewport record (backgrounds, visual styles and render settings resolve
// whenever the drawing holds them, nothing raises), then stores its state; a fresh device over
// the same drawing restores it, its views name the same viewports and resolve the same
// properties, and it stores the very same bytes. The drawings hold no background of their own:
// one viewport is given a solid one. Every fourth drawing of the corpus in name order is taken,
// which keeps the test to a second or two.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDbBackground.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGsBackgroundProperties.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsFiler.h"
#include "KvGsModule.h"
#include "KvGsProperties.h"
#include "KvGsRenderEnvironmentProperties.h"
#include "KvGsRenderSettingsProperties.h"
#include "KvGsViewImpl.h"
#include "KvGsVisualStyleProperties.h"
#include "KvMemoryStream.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvgsdevicestatecorpustest {
namespace {

constexpr size_t kEveryNth = 4;

KvSmartPtr<KvMemoryStream> streamOver(const std::string& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

class CorpusDevice : public KvGsBaseVectorizeDevice {};

// Which kinds of properties a view resolved, as a bit each: background, visual style, render
// environment, render settings.
unsigned resolvedKinds(const KvGsViewImpl& view) {
  const auto* properties = dynamic_cast<KvGsViewportProperties*>(view.viewportProperties());
  if (!properties) return 0;
  return (properties->backgroundProperties() ? 1u : 0u) |
         (properties->visualStyleProperties() ? 2u : 0u) |
         (properties->renderEnvironmentProperties() ? 4u : 0u) |
         (properties->renderSettingsProperties() ? 8u : 0u);
}

// The id names something the drawing holds.
bool namesObject(KvGiContext& context, KvGiObjectId id) { return id && context.openDrawable(id); }

// What the drawing holds of the ids the view's viewport traits name, in the bits above.
unsigned heldKinds(KvGiContext& context, const KvGsViewImpl& view) {
  const auto* properties = dynamic_cast<KvGsViewportProperties*>(view.viewportProperties());
  if (!properties || !properties->cachedTraits()) return 0;
  const KvGiViewportTraitsData& traits = *properties->cachedTraits();
  return (namesObject(context, traits.backgroundId) ? 1u : 0u) |
         (namesObject(context, traits.visualStyleId) ? 2u : 0u) |
         (namesObject(context, traits.renderEnvironmentId) ? 4u : 0u) |
         (namesObject(context, traits.renderSettingsId) ? 8u : 0u);
}

std::vector<uint8_t> bytesOfDevice(const KvGsBaseVectorizeDevice& device, KvDbDatabase* drawing) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  const KvSmartPtr<KvGsFiler> filer = kvgsFilerCreator().createFiler(stream.get(), true, drawing);
  EXPECT_TRUE(filer);
  if (!filer) return {};
  EXPECT_TRUE(device.storeDeviceState(filer.get()));
  std::vector<uint8_t> bytes(size_t(stream->size()));
  stream->toStart();
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

struct CorpusTally {
  size_t drawings = 0, viewports = 0, resolved[4] = {0, 0, 0, 0}, bytes = 0;
  bool backgroundAdded = false;
};

// The development drawings hold no background: the first paper-space viewport met is given a
// solid one, added where a drawing keeps its backgrounds.
bool addSolidBackground(KvDbDatabase* drawing, const std::vector<KvDbObjectId>& viewports) {
  for (const KvDbObjectId& id : viewports) {
    const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(id.open(KvDb::openForWriting).get());
    if (!viewport) continue;
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        drawing->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    if (!named->hasKey(KvString(u"ACAD_BACKGROUND")))
      named->store(KvString(u"ACAD_BACKGROUND"), KvDbDictionary::createInstance().get());
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(
        named->openFor(KvString(u"ACAD_BACKGROUND"), KvDb::openForWriting).get());
    if (!dictionary) return false;
    const KvSmartPtr<KvDbSolidBackground> solid = KvDbSolidBackground::createInstance();
    dictionary->store(KvString(u"KV_TEST_DEVICE_SOLID"), solid.get());
    KvDbSolidBackgroundValues values;
    values.color.assignColorIndex(5);
    solid->setValues(values);
    viewport->putBackgroundId(solid->id());
    return true;
  }
  return false;
}

void roundTripDrawing(KvDbDatabase* drawing, CorpusTally& tally) {
  const std::vector<KvDbObjectId> viewports = layoutViewportIds(drawing);
  if (!tally.backgroundAdded) tally.backgroundAdded = addSolidBackground(drawing, viewports);
  const KvSmartPtr<KvGiContextForDbDatabase> context =
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject();
  context->attachDatabase(drawing, false);
  const KvSmartPtr<KvGiDrawable> modelSpace =
      context->openDrawable(drawing->modelSpaceBlockId().stub());
  ASSERT_TRUE(modelSpace);

  const KvSmartPtr<CorpusDevice> device = KvRxObjectImpl<CorpusDevice>::createObject();
  device->assignUserContext(context.get());
  const KvSmartPtr<KvGsModel> model = device->makeModel();
  std::vector<unsigned> kinds;
  for (const KvDbObjectId& id : viewports) {
    KvGsClientViewInfo info;
    info.viewportObjectId = id.stub();
    info.viewportId = int32_t(kinds.size());
    const KvSmartPtr<KvGsView> made = device->makeView(&info);
    device->appendView(made.get());
    auto* view = dynamic_cast<KvGsViewImpl*>(made.get());
    ASSERT_TRUE(view);
    view->addDrawable(modelSpace.get(), model.get());
    ASSERT_NO_THROW(view->update());
    const unsigned got = resolvedKinds(*view);
    // Exactly the kinds whose objects the drawing holds.
    EXPECT_EQ(got, heldKinds(*context, *view)) << "viewport " << kinds.size();
    kinds.push_back(got);
    for (int k = 0; k < 4; ++k)
      tally.resolved[k] += (got >> k) & 1u;
  }
  tally.viewports += viewports.size();
  const std::vector<uint8_t> first = bytesOfDevice(*device, drawing);
  tally.bytes += first.size();

  const KvSmartPtr<CorpusDevice> fresh = KvRxObjectImpl<CorpusDevice>::createObject();
  fresh->assignUserContext(context.get());
  for (size_t i = 0; i < viewports.size(); ++i)
    fresh->appendView(fresh->makeView(nullptr).get());
  const KvSmartPtr<KvMemoryStream> stream = streamOver(std::string(first.begin(), first.end()));
  const KvSmartPtr<KvGsFiler> reader = kvgsFilerCreator().createFiler(stream.get(), false, drawing);
  ASSERT_TRUE(reader);
  bool restored = false;
  ASSERT_NO_THROW(restored = fresh->restoreDeviceState(reader.get()));
  ASSERT_TRUE(restored);
  for (size_t i = 0; i < viewports.size(); ++i) {
    auto* view = dynamic_cast<KvGsViewImpl*>(fresh->viewByIndex(int32_t(i)));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->clientViewInfo().viewportObjectId, viewports[i].stub()) << "view " << i;
    ASSERT_EQ(view->roots().size(), 1u) << "view " << i;
    EXPECT_EQ(view->roots()[0].drawableId, drawing->modelSpaceBlockId().stub()) << "view " << i;
    ASSERT_NO_THROW(view->update()) << "view " << i;
    EXPECT_EQ(resolvedKinds(*view), kinds[i]) << "view " << i;
  }
  EXPECT_EQ(bytesOfDevice(*fresh, drawing), first);
  ++tally.drawings;
}

TEST(GsDeviceStateCorpus, ADeviceWithAViewPerViewportStoresAndRestoresByteIdentically) {
  KvqServices engine;
  engine.initializeKit();
  kvgsAcquireGsModule();
  CorpusTally tally;
  const bool corpus = forEachReadableCorpusDrawingWhere(
      engine, [](size_t place) { return place % kEveryNth == 0; },
      [&](const std::string& path, KvDbDatabase* drawing) {
        SCOPED_TRACE(path);
        roundTripDrawing(drawing, tally);
      });
  kvgsReleaseGsModule();
  if (!corpus) GTEST_SKIP() << "no development corpus";
  // The sample is worth its time only when it meets viewports that name something.
  EXPECT_GT(tally.viewports, tally.drawings);
  EXPECT_GT(tally.resolved[0], 0u);
  EXPECT_GT(tally.resolved[1], 0u);
  std::cout << "[ corpus   ] " << tally.drawings << " drawings, " << tally.viewports
            << " viewports in " << tally.bytes << " bytes of device state: " << tally.resolved[0]
            << " backgrounds, " << tally.resolved[1] << " visual styles, " << tally.resolved[2]
            << " render environments, " << tally.resolved[3] << " render settings resolved"
            << std::endl;
}

}  // namespace
}  // namespace kvgsdevicestatecorpustest
