#include "KvGsViewVisibility.h"

KvGsViewVisibility::~KvGsViewVisibility() = default;
