#include "./platform/host/Text.h"
#include "platform/api/../host/RegistryStore.h"
#include "../platform/host/Text.h"
/* Not an include:
#include "platform/host/Text.h"
*/
#include "platform/api/Process.h" /* a comment */ // and another
