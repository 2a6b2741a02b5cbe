// The multileader's audit: the references it needs to be drawn and written.
#include "KvAuditInfo.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbDatabase.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMTextImpl.h"
#include "KvDbMessageText.h"
#include "KvDbOpensAs.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"

namespace {

// Message table entries of the audit reports.
constexpr int32_t kMsgInvalid = 546;            // "Invalid"
constexpr int32_t kMsgSetToDefaultLinetype = 557;  // "Set to default LineType \"%ls\""
constexpr int32_t kMsgSetToDefault = 563;       // "Set to Default"
constexpr int32_t kMsgLinetypeId = 581;         // "LineType Id %ls"
constexpr int32_t kMsgTextStyle = 713;          // "TextStyle (%ls)"

}  // namespace

void KvDbMLeaderImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  const bool fixing = info.isFixing();
  KvDbDatabase* database = self->owningDatabase();

  if (!kvdbOpensAs<KvDbLinetypeTableRecord>(leaderLinetypeId)) {
    info.addErrorsFound(1);
    info.printError(self,
                    kvdbMessageText(self, kMsgLinetypeId, leaderLinetypeId.handleText().c_str()),
                    kvdbMessageText(self, kMsgInvalid),
                    kvdbMessageText(self, kMsgSetToDefaultLinetype, u"ByLayer"));
    if (fixing && database) {
      leaderLinetypeId = database->byLayerLinetypeId();
      info.addErrorsFixed(1);
    }
  }

  // Beyond the linetype and the text style: a style that is missing or of another class is
  // replaced by the drawing's current one, since every property not overridden is read from it
  // when the multileader is drawn, laid out and written.
  if (database && !kvdbOpensAs<KvDbMLeaderStyle>(styleId)) {
    const KvDbObjectId current = database->fetchCMLEADERSTYLE();
    info.addErrorsFound(1);
    info.printError(self, KvString(u"MLeaderStyle Id ") + styleId.handleText(),
                    kvdbMessageText(self, kMsgInvalid),
                    kvdbMessageText(self, kMsgSetToDefault));
    if (fixing && kvdbOpensAs<KvDbMLeaderStyle>(current)) {
      styleId = current;
      info.addErrorsFixed(1);
    }
  }

  // Attribute records whose ids are no attribute definitions are dropped: a writer would file a
  // reference to nothing, which readers of the file reject.
  for (int32_t i = 0; i < blockAttributes.length();) {
    if (kvdbOpensAs<KvDbAttributeDefinition>(blockAttributes[i].attributeDefinitionId)) {
      ++i;
      continue;
    }
    info.addErrorsFound(1);
    info.printError(self,
                    KvString(u"Attribute definition Id ") +
                        blockAttributes[i].attributeDefinitionId.handleText(),
                    kvdbMessageText(self, kMsgInvalid), KvString(u"Removed"));
    if (!fixing) {
      ++i;
      continue;
    }
    blockAttributes.removeAt(i);
    info.addErrorsFixed(1);
  }

  if (contentType != 2) return;
  KvDbMLeaderAnnotContextImpl& context = contextInUse();
  if (MLContent_Text* text = context.textContent()) {
    if (kvdbOpensAs<KvDbTextStyleTableRecord>(text->textStyleId)) return;
    info.addErrorsFound(1);
    // The message has its own parentheses: the handle goes in as bare digits.
    const KvString handle = self->id().handle().toHexText();
    info.printError(self, kvdbMessageText(self, kMsgTextStyle, handle.c_str()),
                    kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToDefault));
    if (fixing) {
      text->textStyleId = KvDbMTextImpl::firstTextStyleOf(database);
      info.addErrorsFixed(1);
    }
    return;
  }
  info.addErrorsFound(1);
  if (fixing) {
    contentType = 0;
    info.addErrorsFixed(1);
  }
}
