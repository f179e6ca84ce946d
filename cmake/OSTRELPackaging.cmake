#===- OSTRELPackaging.cmake - Install rules and the CMake package ---------===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# `cmake --install` puts the headers, the libraries, the mlir-opt plugin,
# ostrel-deps and ostrel-opt under the prefix, with the CMake package
# OSTRELDependenceAnalysis, which exports OSTREL::DependenceAnalysis and the
# other libraries and finds MLIR itself. Included by the top-level
# CMakeLists.txt once every target exists.
#
#===-----------------------------------------------------------------------===#

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(OSTREL_INSTALL_PACKAGE_DIR
  "${CMAKE_INSTALL_LIBDIR}/cmake/OSTRELDependenceAnalysis")

# Exported libraries: build target, then its name after OSTREL::.
set(OSTREL_EXPORTED_LIBRARIES
  OSTRELDependenceAnalysis DependenceAnalysis
  OSTRELReport Report
  OSTRELTransforms Transforms)

# Installed binaries find our libraries next to them (or in ../lib) and keep
# the directories of the MLIR and LLVM libraries they were linked against.
file(RELATIVE_PATH _ostrel_bin_to_lib
  "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
  "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")

set(_ostrel_installed_targets)
set(_ostrel_pending ${OSTREL_EXPORTED_LIBRARIES})
while(_ostrel_pending)
  list(POP_FRONT _ostrel_pending _ostrel_target _ostrel_export_name)
  if(NOT TARGET ${_ostrel_target})
    continue()
  endif()
  set_target_properties(${_ostrel_target} PROPERTIES
    EXPORT_NAME ${_ostrel_export_name}
    INSTALL_RPATH "$ORIGIN"
    INSTALL_RPATH_USE_LINK_PATH ON)
  target_compile_features(${_ostrel_target} INTERFACE cxx_std_17)
  list(APPEND _ostrel_installed_targets ${_ostrel_target})
endwhile()

if(TARGET OSTRELDependencePlugin)
  set_target_properties(OSTRELDependencePlugin PROPERTIES
    EXPORT_NAME DependencePlugin
    INSTALL_RPATH "$ORIGIN"
    INSTALL_RPATH_USE_LINK_PATH ON)
  list(APPEND _ostrel_installed_targets OSTRELDependencePlugin)
endif()

foreach(_ostrel_tool ostrel-deps ostrel-opt)
  set_target_properties(${_ostrel_tool} PROPERTIES
    INSTALL_RPATH "$ORIGIN/${_ostrel_bin_to_lib}"
    INSTALL_RPATH_USE_LINK_PATH ON)
  list(APPEND _ostrel_installed_targets ${_ostrel_tool})
endforeach()

install(TARGETS ${_ostrel_installed_targets}
  EXPORT OSTRELDependenceAnalysisTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")

# The public headers, and those that tablegen writes into the build tree.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/ostrel"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY "${PROJECT_BINARY_DIR}/include/ostrel"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  OPTIONAL
  FILES_MATCHING PATTERN "*.h.inc")

install(EXPORT OSTRELDependenceAnalysisTargets
  NAMESPACE OSTREL::
  DESTINATION "${OSTREL_INSTALL_PACKAGE_DIR}")

configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/OSTRELDependenceAnalysisConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/cmake/OSTRELDependenceAnalysisConfig.cmake"
  INSTALL_DESTINATION "${OSTREL_INSTALL_PACKAGE_DIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/cmake/OSTRELDependenceAnalysisConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/cmake/OSTRELDependenceAnalysisConfig.cmake"
  "${PROJECT_BINARY_DIR}/cmake/OSTRELDependenceAnalysisConfigVersion.cmake"
  DESTINATION "${OSTREL_INSTALL_PACKAGE_DIR}")
