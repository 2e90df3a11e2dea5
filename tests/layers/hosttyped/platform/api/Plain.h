#pragma once
// Kept apart from platform/host/Store.h:
// #include "platform/host/Store.h"
#include "platform/api/DirectTypes.h"
