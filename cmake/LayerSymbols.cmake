# The layers by symbol: an include path keeps a header out of sight, but a
# declaration written by hand still links, since the lower archives are on
# every link line. After the libraries are built, cmake/CheckLayerSymbols.sh
# fails the build where a layer's objects use what a layer it must not reach
# defines.
set(QUARNEL_LAYER_SYMBOLS ${PROJECT_SOURCE_DIR}/cmake/CheckLayerSymbols.sh)
find_program(QUARNEL_CXXFILT NAMES c++filt llvm-cxxfilt)
if(QUARNEL_CXXFILT)
  set(QUARNEL_LAYER_SYMBOLS_TOOLS --nm ${CMAKE_NM} --demangle ${QUARNEL_CXXFILT})
else()
  set(QUARNEL_LAYER_SYMBOLS_TOOLS --nm ${CMAKE_NM})
endif()

# The check's items of targets built from one source folder: "<folder>=<archive>"
# for a static library, "<folder>=<object>" for each object of any other target.
function(quarnel_symbol_items folder result)
  set(items)
  foreach(target IN LISTS ARGN)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      list(APPEND items "${folder}=$<TARGET_FILE:${target}>")
    else()
      list(APPEND items "${folder}=$<JOIN:$<TARGET_OBJECTS:${target}>,$<SEMICOLON>${folder}=>")
    endif()
  endforeach()
  set(${result} ${items} PARENT_SCOPE)
endfunction()

# The check over the whole build, part of every build.
function(quarnel_check_layer_symbols)
  # A layer's Qt-free part (its core) is what the static console tools link
  # alone, so it must not use the layer's Qt part either.
  foreach(layer host api tools)
    quarnel_symbol_items(platform/${layer} ${layer}_core quarnel_${layer}_core)
    quarnel_symbol_items(platform/${layer} ${layer}_qt quarnel_${layer})
    set(${layer} ${${layer}_core} ${${layer}_qt})
  endforeach()
  set(product)
  set(product_libraries)
  foreach(folder IN LISTS QUARNEL_PRODUCT_FOLDERS ITEMS resources)
    quarnel_symbol_items(${folder} items quarnel_${folder})
    list(APPEND product ${items})
    list(APPEND product_libraries quarnel_${folder})
  endforeach()
  # The programs of app/: a tool program links the tools, the others are product code.
  quarnel_targets_of_kind(${PROJECT_SOURCE_DIR}/app "^EXECUTABLE$" programs)
  set(product_programs)
  set(tool_programs)
  foreach(program IN LISTS programs)
    get_target_property(links ${program} LINK_LIBRARIES)
    if("${links}" MATCHES "quarnel_tools")
      list(APPEND tool_programs ${program})
    else()
      list(APPEND product_programs ${program})
    endif()
  endforeach()
  quarnel_symbol_items(app items ${product_programs})
  list(APPEND product ${items})
  quarnel_symbol_items(app tool_program_items ${tool_programs})

  set(stamp ${CMAKE_BINARY_DIR}/layer-symbols.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND sh ${QUARNEL_LAYER_SYMBOLS} ${QUARNEL_LAYER_SYMBOLS_TOOLS} --stamp ${stamp}
      --layer "Product code" --stands-on platform/api ${product}
        --must-not-use platform/host ${host} --must-not-use platform/tools ${tools}
      --layer "A tool program" --stands-on "platform/tools and platform/api" ${tool_program_items} --must-not-use platform/host ${host}
      --layer platform/api --stands-on platform/host ${api} --must-not-use platform/tools ${tools}
      --layer platform/host ${host} --must-not-use platform/api ${api} --must-not-use platform/tools ${tools}
      --layer "The Qt-free part of platform/host" ${host_core} --must-not-use "its Qt part" ${host_qt}
      --layer "The Qt-free part of platform/api" ${api_core} --must-not-use "its Qt part" ${api_qt}
      --layer "The Qt-free part of platform/tools" ${tools_core} --must-not-use "its Qt part" ${tools_qt}
    DEPENDS ${QUARNEL_LAYER_SYMBOLS} quarnel_host_core quarnel_host quarnel_api_core quarnel_api quarnel_tools_core
            quarnel_tools ${product_libraries} ${product_programs} ${tool_programs}
    COMMENT "Checking the symbols the layers use"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(quarnel_layer_symbols ALL DEPENDS ${stamp})
endfunction()
