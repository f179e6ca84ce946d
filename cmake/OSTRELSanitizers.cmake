#===- OSTRELSanitizers.cmake - Sanitizer builds of the project's code ----===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# OSTREL_SANITIZE is a comma-separated list of sanitizers handed to
# -fsanitize= for every target of this project, e.g. "address,undefined".
# MLIR's and LLVM's own libraries come from Debian and stay uninstrumented:
# only the project's library, tools and tests are checked.
#
#===----------------------------------------------------------------------===#

set(OSTREL_SANITIZE "" CACHE STRING
  "Sanitizers for the project's own code (e.g. address,undefined); empty for none")

if(OSTREL_SANITIZE)
  message(STATUS "Building with -fsanitize=${OSTREL_SANITIZE}")
  # Any report ends the process with a failure, so tests cannot pass over it.
  # The vptr check needs run-time type information, which the project's
  # code is built without.
  add_compile_options(-fsanitize=${OSTREL_SANITIZE} -fno-sanitize=vptr
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${OSTREL_SANITIZE})
endif()
