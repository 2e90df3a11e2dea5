#include "platform/api/../host/RegistryStore.h"
