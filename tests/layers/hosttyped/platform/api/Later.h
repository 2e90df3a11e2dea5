#pragma once
#include "platform/api/Through.h"
