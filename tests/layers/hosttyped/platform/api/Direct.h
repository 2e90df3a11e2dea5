#pragma once
#include "platform/host/Store.h"
