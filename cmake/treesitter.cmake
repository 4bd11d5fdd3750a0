# The tree-sitter runtime and grammars, unpacked by scripts/setup from their
# npm packages. They are compiled once, optimised and without sanitizers:
# the generated parsers are large and not ours to instrument.
set(TS_RUNTIME ${THIRD_PARTY_DIR}/tree-sitter/vendor/tree-sitter/lib)
set(TS_RUST ${THIRD_PARTY_DIR}/tree-sitter-rust/src)
set(TS_TYPESCRIPT ${THIRD_PARTY_DIR}/tree-sitter-typescript/typescript/src)
set(TS_TSX ${THIRD_PARTY_DIR}/tree-sitter-typescript/tsx/src)

foreach(required ${TS_RUNTIME}/src/lib.c ${TS_RUST}/parser.c ${TS_TYPESCRIPT}/parser.c ${TS_TSX}/parser.c)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: run scripts/setup to fetch the tree-sitter packages")
  endif()
endforeach()

function(treesitter_objects name include_dir)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${include_dir})
  set_target_properties(${name} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${name} PRIVATE -O2 -w)
  target_compile_definitions(${name} PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
endfunction()

treesitter_objects(ts_runtime "${TS_RUNTIME}/include;${TS_RUNTIME}/src" ${TS_RUNTIME}/src/lib.c)
treesitter_objects(ts_rust ${TS_RUST} ${TS_RUST}/parser.c ${TS_RUST}/scanner.c)
treesitter_objects(ts_typescript ${TS_TYPESCRIPT} ${TS_TYPESCRIPT}/parser.c ${TS_TYPESCRIPT}/scanner.c)
treesitter_objects(ts_tsx ${TS_TSX} ${TS_TSX}/parser.c ${TS_TSX}/scanner.c)

add_library(treesitter_grammars STATIC
  $<TARGET_OBJECTS:ts_runtime> $<TARGET_OBJECTS:ts_rust>
  $<TARGET_OBJECTS:ts_typescript> $<TARGET_OBJECTS:ts_tsx>)
target_include_directories(treesitter_grammars SYSTEM PUBLIC ${TS_RUNTIME}/include)
