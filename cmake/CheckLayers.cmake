# Fails when a file includes a layer it must not see: product code (common,
# monitor, net, config, explorerbar, stop) sees platform/api only, platform/host
# sees neither platform/api nor platform/tools, platform/api does not see
# platform/tools. Each such include is printed as
#   <file>:<line>: <folder> includes <header>
# Product code also names no call of the layer's own namespace: a call is
# Windows' (win::), the run time's (vb::), zlib's (zlib::) or the program's own
# (own::, built on the layer in common/OwnHelpers alone). Each such call is
#   <file>:<line>: <folder> calls platform::<name>
# Without one, the stamp file is written.
#   cmake -DQUARNEL_SOURCE_DIR=<tree> -DQUARNEL_LAYER_STAMP=<file> -P CheckLayers.cmake
cmake_policy(SET CMP0057 NEW)
if(NOT QUARNEL_SOURCE_DIR OR NOT QUARNEL_LAYER_STAMP)
  message(FATAL_ERROR "usage: cmake -DQUARNEL_SOURCE_DIR=<tree> -DQUARNEL_LAYER_STAMP=<file> -P CheckLayers.cmake")
endif()

set(product_folders common monitor net config explorerbar stop)
set(forbidden_for_product platform/host/ platform/tools/)
set(forbidden_for_platform/host platform/api/ platform/tools/)
set(forbidden_for_platform/api platform/tools/)
# Where product code names the layer's own namespace: the program's helpers.
set(platform_namespace_allowed common/OwnHelpers.h common/OwnHelpers.cpp)

# The headers an include line may name, as paths from the tree's root with
# "." and ".." resolved: the name beside the including file (where the
# compiler looks first) and the name on the include path.
function(included_paths file header result)
  get_filename_component(folder ${file} DIRECTORY)
  cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE beside)
  file(RELATIVE_PATH beside ${QUARNEL_SOURCE_DIR} ${beside})
  cmake_path(NORMAL_PATH header)
  set(${result} ${beside} ${header} PARENT_SCOPE)
endfunction()

# The offending include lines of one file, each "<file>:<line>: ...", and
# with NAMESPACE its lines that name platform::.
function(check_file file folder forbidden namespace result)
  file(READ ${file} text)
  # Characters that would end or join list elements are set aside first.
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  # A comment's include lines are text, not includes; its lines stay counted.
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "/\\*([^*]|\\*+[^*/])*\\*+/" comments "${text}")
  foreach(comment IN LISTS comments)
    string(REGEX REPLACE "[^\n]" " " blank "${comment}")
    string(REPLACE "${comment}" "${blank}" text "${text}")
  endforeach()
  string(REPLACE "\n" ";" lines "${text}")
  file(RELATIVE_PATH shown ${QUARNEL_SOURCE_DIR} ${file})
  set(found)
  set(number 0)
  set(namespace_checked ${namespace})
  if(shown IN_LIST platform_namespace_allowed)
    set(namespace_checked OFF)
  endif()
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(namespace_checked AND line MATCHES "(^|[^A-Za-z0-9_:])(::)?[ \t]*platform[ \t]*::[ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND found "${shown}:${number}: ${folder} calls platform::${CMAKE_MATCH_3}")
    endif()
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]+)[\">]")
      continue()
    endif()
    included_paths(${file} ${CMAKE_MATCH_1} headers)
    foreach(layer IN LISTS forbidden)
      foreach(header IN LISTS headers)
        string(FIND "${header}" "${layer}" at)
        if(at EQUAL 0)
          list(APPEND found "${shown}:${number}: ${folder} includes ${header}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(check_folder folder forbidden namespace result)
  # Every kind of file: a .hpp, .inl or .cc includes as a .h does.
  file(GLOB_RECURSE files ${QUARNEL_SOURCE_DIR}/${folder}/*)
  list(FILTER files EXCLUDE REGEX "/CMakeLists\\.txt$")
  list(SORT files)
  set(found)
  foreach(file IN LISTS files)
    check_file(${file} ${folder} "${forbidden}" ${namespace} in_file)
    list(APPEND found ${in_file})
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

set(violations)
foreach(folder IN LISTS product_folders)
  check_folder(${folder} "${forbidden_for_product}" ON found)
  list(APPEND violations ${found})
endforeach()
# The two programs' main() are product code too; app/ also holds the
# platform's console tools, which are not.
foreach(program app/Quarnel.cpp app/Quarnel_Stop.cpp)
  if(EXISTS ${QUARNEL_SOURCE_DIR}/${program})
    check_file(${QUARNEL_SOURCE_DIR}/${program} app "${forbidden_for_product}" ON found)
    list(APPEND violations ${found})
  endif()
endforeach()
foreach(folder platform/host platform/api)
  check_folder(${folder} "${forbidden_for_${folder}}" OFF found)
  list(APPEND violations ${found})
endforeach()

if(violations)
  list(JOIN violations "\n" report)
  message("${report}")
  message(FATAL_ERROR "Includes against the direction of the layers (tools -> api -> host; product code -> api), "
                      "or product code naming the layer's own namespace (its calls are win::, vb::, zlib:: or own::).")
endif()
file(TOUCH ${QUARNEL_LAYER_STAMP})
