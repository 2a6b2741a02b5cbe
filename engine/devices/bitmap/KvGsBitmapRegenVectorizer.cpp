#include "KvGsBitmapRegenVectorizer.h"

#include <typeinfo>

#include "KvGeExtents3d.h"
#include "KvGiDrawable.h"
#include "KvGiGeometryMetafile.h"
#include "KvGiTraitsRecorder.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvGsMtContext.h"
#include "KvRaise.h"

namespace {

// Everything is kept as it came: text, curves and lightweight polylines are broken down where
// they are played, by the view's own simplifier, as a drawing straight to the view would have
// them; images keep their adjustments for the view to apply.
constexpr uint32_t kKeepEverything = KvGiMetafilerRecordingOptions::kRecordText |
                                     KvGiMetafilerRecordingOptions::kRecordNurbs |
                                     KvGiMetafilerRecordingOptions::kRecordPlines |
                                     KvGiMetafilerRecordingOptions::kRecordImageAdjustments;

// The traits records are classes of their own, none derived from: a type test is enough.
bool setsTraits(const KvGiGeometryMetafile::Record* record) {
  const std::type_info& type = typeid(*record);
  return type == typeid(RecTraitsSub) || type == typeid(RecTraits) ||
         type == typeid(RecByLayerTraits);
}

}  // namespace

KvSmartPtr<KvGiGeometryMetafile> KvGsRegenRecorder::record(KvGsBaseVectorizer& vectorizer,
                                                           const KvGiDrawable* drawable,
                                                           const KvArray<double>& deviations) {
  if (!drawable) return {};
  if (!metafiler_) {
    metafiler_ = KvGiMetafiler::createInstance();
    metafiler_->setRecordingOptions(kKeepEverything);
    // Its input feeds its own recording: the vectorizer's output is pointed at it straight, not
    // listed among its sources, for every drawable.
    input_ = dynamic_cast<KvGiConveyorGeometry*>(metafiler_.get());
    if (!input_)
      kvrxThrowNotThatKindOfClass(metafiler_->dynamicClass(), KvGiMetafiler::staticClass());
  }
  metafiler_->setDrawContext(&vectorizer);
  metafiler_->setDeviationValues(deviations);
  const KvSmartPtr<KvGiGeometryMetafile> metafile = KvGiGeometryMetafile::createInstance();
  metafiler_->setMetafile(metafile.get());
  KvGiConveyorOutput& output = vectorizer.outputFace();
  KvGiConveyorGeometry& previous = output.destination();
  output.attachDestination(*input_);
  struct Restore {
    KvGsRegenRecorder& recorder;
    KvGiConveyorOutput& output;
    KvGiConveyorGeometry& previous;
    ~Restore() {
      recorder.recording_ = false;
      output.attachDestination(previous);
      recorder.metafiler_->setDrawContext(nullptr);
    }
  } restore{*this, output, previous};
  recording_ = true;
  try {
    vectorizer.drawNested(drawable);
    // Writes the polylines and shells still merged in its buffers.
    metafiler_->setMetafile(nullptr);
  } catch (...) {
    // What was recorded of a drawing that failed is not kept, nor is it written into the next
    // metafile.
    metafiler_->setMetafile(nullptr);
    throw;
  }
  if (!metafile->firstRecord()) return {};
  return metafile;
}

void KvGsRegenRecorder::traitsChanged() {
  if (metafiler_) metafiler_->onTraitsChanged();
}

void kvgsPlayRecordedGeometry(KvGsBaseVectorizer& vectorizer,
                              const KvGiGeometryMetafile& metafile) {
  // A node's traits never resolve against the by-block traits another node's playing left.
  vectorizer.assignByBlockTraits(nullptr);
  KvGiConveyorGeometry& destination = vectorizer.outputFace().destination();
  for (const KvGiGeometryMetafile::Record* r = metafile.firstRecord(); r; r = r->next) {
    if (vectorizer.regenAborted()) return;
    // The vectorizer flushes its traits before every primitive it hands on; the conveyor sees
    // the same when the primitive comes from the metafile.
    if (!setsTraits(r)) vectorizer.flushTraits();
    r->play(destination, &vectorizer);
  }
}

void KvGsBitmapRegenVectorizer::takeDrawingSetup(KvGsBitmapVectorizeView& view,
                                                 const KvArray<double>& deviations) {
  attachView(&view);
  KvGsBaseVectorizer& drawing = view;
  context_ = &drawing.drawContext();
  eyeToOutput_ = drawing.eyeToOutputTransform();
  vectorizerFlags_ = drawing.vectorizerFlags();
  contextFlags_ = drawing.drawContextFlags();
  regenKind_ = drawing.regenKind();
  lineweights_ = drawing.lineweightConfig();
  deviations_ = deviations;
}

KvRxObjectPtr KvGsBitmapRegenVectorizer::regenerateDrawable(const KvGiDrawable* drawable,
                                                            KvGeExtents3d& extents) {
  extents = KvGeExtents3d();
  KvSmartPtr<KvGiGeometryMetafile> metafile = recorder_.record(*this, drawable, deviations_);
  ++regenerated_;
  return KvRxObjectPtr(metafile.get());
}

void KvGsBitmapRegenVectorizer::runRegenThread(KvGsMtContext& context) {
  bindContext(context_);
  setVectorizerFlags(vectorizerFlags_);
  setRegenKind(regenKind_);
  applyLineweightConfig(lineweights_);
  beginDrawing();
  setDrawContextFlags(~uint32_t(0), false);
  setDrawContextFlags(contextFlags_, true);
  setEyeToOutputTransform(eyeToOutput_);
  struct End {
    KvGsBitmapRegenVectorizer& v;
    ~End() {
      v.endDrawing();
      v.bindContext(nullptr);
    }
  } end{*this};
  KvGsBaseVectorizer::runRegenThread(context);
}

void KvGsBitmapRegenVectorizer::flushTraits() {
  KvGsBaseVectorizer::flushTraits();
  if (recorder_.recording()) recorder_.traitsChanged();
}
