#===- OSTRELAddLibrary.cmake - How the project's libraries are built -------===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# ostrel_add_library(<name> EXPORT_NAME <name> SOURCES <files>...
#                    [PUBLIC <libs>...] [PRIVATE <libs>...] [DEPENDS <targets>...])
#
# Adds the shared library <name> (say OSTRELReport) with the alias
# OSTREL::<EXPORT_NAME>, the project's include directories, versioned
# file names (libOSTRELReport.so.0 -> .so.0.1.0) and links it with MLIR's
# and LLVM's dylibs besides <libs>. Every library links the dylibs, never the
# static MLIR libraries: a client, a tool and the mlir-opt plugin then share
# one copy of MLIR, whose registries and TypeIDs must be unique in a process.
#
#===-----------------------------------------------------------------------===#

function(ostrel_add_library name)
  cmake_parse_arguments(ARG "" "EXPORT_NAME" "SOURCES;PUBLIC;PRIVATE;DEPENDS"
    ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(OSTREL::${ARG_EXPORT_NAME} ALIAS ${name})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  target_link_libraries(${name}
    PUBLIC ${ARG_PUBLIC} MLIR LLVM
    PRIVATE ${ARG_PRIVATE})
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()
