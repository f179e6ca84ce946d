# -*- Python -*-
# lit configuration for the tool and pass tests.

import os

import lit.formats

config.name = "OSTREL"
config.test_format = lit.formats.ShTest(not lit_config.isWindows)
config.suffixes = [".mlir", ".test"]
config.excludes = ["Inputs", "CMakeLists.txt", "lit.cfg.py", "lit.site.cfg.py"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = os.path.join(config.ostrel_obj_root, "test")

config.environment["PATH"] = os.pathsep.join(
    [config.ostrel_tools_dir, config.llvm_tools_dir, config.environment.get("PATH", "")]
)
config.substitutions.append(("%ostrel_src_root", config.ostrel_src_root))
config.substitutions.append(("%ostrel_lib_dir", config.ostrel_lib_dir))
config.substitutions.append(("%polybench", config.polybench_dir))
config.substitutions.append(("%mlir_opt", config.mlir_opt))
config.substitutions.append(("FileCheck", config.filecheck))

# Tests that load OSTRELDependencePlugin.so into Debian's mlir-opt-22 say
# `REQUIRES: mlir-opt-plugin`. A sanitized plugin cannot be loaded into that
# uninstrumented tool (the sanitizer runtime must come first).
if not config.ostrel_sanitize:
    config.available_features.add("mlir-opt-plugin")

# `%limit_memory CMD` runs CMD with every allocation of more than 8 GiB
# failing, however much memory the machine has: an address-space limit, or,
# under AddressSanitizer (which needs a huge address space), its own cap on
# one allocation. Leak checking is off there, since a recovered crash
# abandons what the crashed work allocated.
if "address" in config.ostrel_sanitize:
    config.substitutions.append(
        (
            "%limit_memory",
            "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
            "allocator_may_return_null=1:max_allocation_size_mb=8192:detect_leaks=0",
        )
    )
else:
    config.substitutions.append(("%limit_memory", "ulimit -v 8388608 &&"))
