#include "KvDbLayoutEntityClasses.h"

#include "KvDbAbstractPlotDataForDbViewport.h"
#include "KvDbAbstractViewportDataForDbViewport.h"
#include "KvDbOleFrame.h"
#include "KvDbViewport.h"

namespace {

// The order the objects module registered them in before they moved here: parents first.
constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbViewport>(),
    {kvdbRegisterViewportViewportData, kvdbUnregisterViewportViewportData},
    {kvdbRegisterViewportPlotData, kvdbUnregisterViewportPlotData},
    kvrxRegistrationOf<KvDbFrame>(),
    kvrxRegistrationOf<KvDbOleFrame>(),
    kvrxRegistrationOf<KvDbOle2Frame>(),
};

}  // namespace

std::span<const KvRxClassRegistration> kvdbLayoutEntityClasses() { return kClasses; }
