#pragma once
#  include <platform/host/Text.h>
