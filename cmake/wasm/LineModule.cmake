# SPDX-License-Identifier: Apache-2.0
# The line segmenter as a WebAssembly reactor module of its own
# (vardelo_line.wasm), beside the core's vardelo.wasm, so that the core's
# module keeps its three calls. It exports the calls JavaScript uses and an
# allocator. Built without exceptions: running out of memory traps (see
# src/line/wasm_allocation.cpp), and the JavaScript wrapper reports the trap
# and starts a fresh instance.
target_sources(vardelo_line PRIVATE ${PROJECT_SOURCE_DIR}/src/line/wasm_allocation.cpp)
vardelo_library_flags(vardelo_line)
target_link_options(vardelo_line PRIVATE
  "LINKER:--export=VardeloLineSplit,--export=VardeloLineAssign"
  "LINKER:--export=VardeloLineOptionsCreate,--export=VardeloLineOptionsFree,--export=VardeloLineOptionsSet"
  "LINKER:--export=VardeloLineOptionsGet,--export=VardeloLineParameterCount,--export=VardeloLineParameterName"
  "LINKER:--export=VardeloLineParameterNumber,--export=VardeloLineParameterBounds"
  "LINKER:--export=VardeloCoreSplit,--export=VardeloVersion"
  "LINKER:--export=malloc,--export=free" "LINKER:--strip-all")
