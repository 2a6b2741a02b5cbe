// Views of kinds below the database (graphics-system views) answer the view protocol through an
// extension that a library above the core provides. The core registers the protocol after it
// has loaded that library, so the library leaves its attachment here and the core runs it when
// the protocol is registered, and again (detaching) before the protocol goes.
#ifndef KV_ABSTRACT_VIEW_ATTACHMENT_H
#define KV_ABSTRACT_VIEW_ATTACHMENT_H

// Called with true to attach, false to detach; must do nothing when already in that state.
using KvAbstractViewAttachment = void (*)(bool attach);

// Null clears it. The attachment is not run by setting it.
void kvdbSetAbstractViewAttachment(KvAbstractViewAttachment attachment);
// Runs the attachment left here, if any.
void kvdbRunAbstractViewAttachment(bool attach);

#endif  // KV_ABSTRACT_VIEW_ATTACHMENT_H
