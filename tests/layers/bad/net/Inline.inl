#include <platform/tools/RegTool.h>
