#include "platform/host/Store.h"
