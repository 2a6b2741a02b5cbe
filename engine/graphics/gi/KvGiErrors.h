#pragma once

// The graphics variants raise the runtime variant's type error.
#include "KvVariant.h"
