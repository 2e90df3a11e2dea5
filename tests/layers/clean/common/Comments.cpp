#include "common/Product.h"
/*
#include "platform/host/Text.h"
 */
// #include "platform/host/Text.h"
#include "platform/api/Process.h" /* #include "platform/host/Text.h" */
