// The text that stands in the block of an external reference whose drawing is missing; the
// objects module's resolution finds it through its runtime class.
#pragma once

void kvdbRegisterXrefPlaceholderText();
void kvdbUnregisterXrefPlaceholderText();
