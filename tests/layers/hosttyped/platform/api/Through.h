#pragma once
#include "platform/api/Direct.h"
