# The api headers found to hand host types on in a small tree: directly, with
# an angled include, through one header and through two; not a header that
# names a host header in comments only or one whose name begins like one, nor
# a source file.
#   cmake -DMODULE=<HostTypedHeaders.cmake> -DFIXTURE=<tree> -P HostTypedHeaders.cmake
cmake_minimum_required(VERSION 3.25)
include(${MODULE})
quarnel_host_typed_headers(${FIXTURE} platform/api platform/host/ found)
set(expected platform/api/Angled.h platform/api/Direct.h platform/api/Later.h platform/api/Through.h)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "found ${found}\ninstead of ${expected}")
endif()
