# -*- Python -*-
# lit configuration for the tool and pass tests.

import os

import lit.formats
from lit.llvm import llvm_config
from lit.llvm.subst import ToolSubst

config.name = "OSTREL"
# RUN lines use the shell (loops, ulimit), so run them with bash.
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".mlir", ".test"]
config.excludes = ["Inputs", "CMakeLists.txt", "lit.cfg.py", "lit.site.cfg.py"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = os.path.join(config.ostrel_obj_root, "test")

# FileCheck, not, count and %python, from LLVM's tools directory.
llvm_config.use_default_substitutions()
llvm_config.with_environment("PATH", config.llvm_tools_dir, append_path=True)
llvm_config.with_environment("PATH", config.ostrel_tools_dir, append_path=True)

llvm_config.add_tool_substitutions(
    [
        "ostrel-deps",
        "ostrel-opt",
        ToolSubst("%mlir_opt", command=config.mlir_opt, unresolved="fatal"),
    ],
    [config.ostrel_tools_dir],
)
config.substitutions.append(("%ostrel_src_root", config.ostrel_src_root))
config.substitutions.append(("%ostrel_lib_dir", config.ostrel_lib_dir))
config.substitutions.append(("%polybench", config.polybench_dir))

# Tests that load OSTRELDependencePlugin.so into Debian's mlir-opt-22 say
# `REQUIRES: mlir-opt-plugin`. A sanitized plugin cannot be loaded into that
# uninstrumented tool (the sanitizer runtime must come first); ostrel-opt
# runs the same pass in every build.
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
