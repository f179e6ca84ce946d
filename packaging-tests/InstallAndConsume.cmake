#===- InstallAndConsume.cmake - Install, then build a consumer against it -===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DFIXTURE=...
#       -DEXPECTED=... -DREMARKS=... -DDISTANCES=... -DGEMM=...
#       -DGEMM_DISTANCES=... -DGENERATOR=... -DCXX_COMPILER=... -DMLIR_OPT=...
#       -P InstallAndConsume.cmake
#
# Installs the build tree into a fresh prefix under WORK_DIR, checks that the
# prefix holds what a user needs and nothing that points back into the build
# tree, then configures and builds the consumer project in CONSUMER_DIR with
# find_package(OSTRELDependenceAnalysis) and compares what its programs
# print for FIXTURE with EXPECTED (count-dependences, on the analysis) and
# REMARKS (print-dependences, on the pass), and what innermost-distances (on
# placed records and the rewrite listener) prints for FIXTURE and for the
# PolyBench kernel GEMM with DISTANCES and GEMM_DISTANCES. Also runs the
# installed ostrel-deps, ostrel-opt and mlir-opt plugin, so that their run
# paths are checked too.
#
#===-----------------------------------------------------------------------===#

cmake_minimum_required(VERSION 3.20)

foreach(var BUILD_DIR WORK_DIR CONSUMER_DIR FIXTURE EXPECTED REMARKS DISTANCES
    GEMM GEMM_DISTANCES GENERATOR CXX_COMPILER MLIR_OPT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
  set(run_error "${err}" PARENT_SCOPE)
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

# What a user of the package needs.
set(required
  include/ostrel/Analysis/DependenceAnalysis.h
  include/ostrel/Analysis/DependenceRewriteListener.h
  lib/libOSTRELDependenceAnalysis.so
  lib/libOSTRELDependenceAnalysis.so.0
  lib/libOSTRELReport.so.0
  lib/libOSTRELTransforms.so.0
  lib/OSTRELDependencePlugin.so
  include/ostrel/Transforms/Passes.h
  include/ostrel/Transforms/Passes.h.inc
  lib/cmake/OSTRELDependenceAnalysis/OSTRELDependenceAnalysisConfig.cmake
  lib/cmake/OSTRELDependenceAnalysis/OSTRELDependenceAnalysisConfigVersion.cmake
  bin/ostrel-deps
  bin/ostrel-opt)
foreach(file ${required})
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Nothing installed may refer to the build tree (a leftover run path or an
# imported location would make the prefix work only while the build exists).
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" build_dir_regex
  "${BUILD_DIR}/")
file(GLOB_RECURSE installed "${prefix}/*")
foreach(file ${installed})
  file(STRINGS "${file}" hits LIMIT_COUNT 1 REGEX "${build_dir_regex}")
  if(hits)
    message(FATAL_ERROR "${file} refers to the build tree: ${hits}")
  endif()
endforeach()

run("${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${CONSUMER_DIR}"
  -B "${WORK_DIR}/consumer" "-DCMAKE_PREFIX_PATH=${prefix}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DCMAKE_BUILD_TYPE=Release)
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer/count-dependences" "${FIXTURE}")
file(READ "${EXPECTED}" expected)
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "count-dependences printed\n${run_output}\n"
    "instead of\n${expected}")
endif()

# print-dependences runs the pass: its remarks (without the source lines that
# the diagnostic handler shows under each) must be the dependences of FIXTURE.
get_filename_component(fixture_dir "${FIXTURE}" DIRECTORY)
run("${WORK_DIR}/consumer/print-dependences" "${FIXTURE}")
string(REPLACE "${fixture_dir}/" "" printed "${run_output}")
string(REGEX MATCHALL "[^\n]*remark:[^\n]*" printed "${printed}")
file(STRINGS "${REMARKS}" expected_remarks)
if(NOT printed STREQUAL expected_remarks)
  message(FATAL_ERROR "print-dependences printed\n${run_output}\n"
    "instead of the remarks in ${REMARKS}")
endif()

# innermost-distances prints, per function, what each innermost loop carries
# and how many records followed the lowering to memref.
set(distance_inputs "${FIXTURE}" "${GEMM}")
set(distance_outputs "${DISTANCES}" "${GEMM_DISTANCES}")
foreach(input expected_file IN ZIP_LISTS distance_inputs distance_outputs)
  run("${WORK_DIR}/consumer/innermost-distances" "${input}")
  file(READ "${expected_file}" expected)
  if(NOT run_output STREQUAL expected)
    message(FATAL_ERROR "innermost-distances ${input} printed\n"
      "${run_output}\ninstead of\n${expected}")
  endif()
endforeach()

run("${prefix}/bin/ostrel-deps" "${FIXTURE}")
run("${MLIR_OPT}" "--load-pass-plugin=${prefix}/lib/OSTRELDependencePlugin.so"
  "--pass-pipeline=builtin.module(func.func(ostrel-print-memory-dependences))"
  "${FIXTURE}" -o /dev/null)
if(NOT run_error MATCHES "remark: dependence of #0 \\(affine.load\\)")
  message(FATAL_ERROR "the installed plugin emitted no remark:\n${run_error}")
endif()
run("${prefix}/bin/ostrel-opt"
  "--pass-pipeline=builtin.module(func.func(ostrel-print-memory-dependences))"
  "${FIXTURE}" -o /dev/null)
if(NOT run_error MATCHES "remark: dependence of #0 \\(affine.load\\)")
  message(FATAL_ERROR "the installed ostrel-opt emitted no remark:\n${run_error}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "installed package builds and runs its consumer")
