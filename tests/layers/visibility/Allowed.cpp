#include "common/clsOpSys.h"
#include "platform/api/ProfileIni.h"
