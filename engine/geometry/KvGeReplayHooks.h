#pragma once

// Whether the operation of that family (and qualifier, or null) is to be recorded for replay.
// Recording is not built into this engine yet, so the answer is always false and recording
// methods behave as plain forwarding methods.
bool kvReplayShouldRecord(const char* family, const char* qualifier);
