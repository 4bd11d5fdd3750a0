# The libraries the programs link, as targets named brackwell::<name>.
#
# A run of a short verb cost more in the dynamic loader than in the verb:
# mapping each shared library, binding its symbols and applying the
# relocations of a position-independent image, whose every relocated page is
# then a private copy faulted in. The release programs therefore take the
# libraries' static archives where the system has them, and fmt built in
# (Debian ships no archive of it). Where every archive is
# there, C library and C++ runtime included, a program is linked fully
# static at a fixed address, with nothing for the loader to do; otherwise
# the C++ runtime is still linked in and the rest stays shared. The configure
# step says which libraries are linked in.
#
# The sanitized and fuzzing builds keep the shared libraries: their runtimes
# and the test programs' own libraries expect the shared C++ runtime.
option(BRACKWELL_STATIC_LIBS "Link the release programs with the libraries' static archives where they exist" ON)
set(BRACKWELL_LINK_STATIC OFF)
if(BRACKWELL_STATIC_LIBS AND NOT BRACKWELL_SANITIZE AND NOT BRACKWELL_FUZZ)
  set(BRACKWELL_LINK_STATIC ON)
endif()

set(BRACKWELL_STATIC_LINKED)
set(BRACKWELL_SHARED_LINKED)

# brackwell_library(NAME SHARED_TARGET ARCHIVES archive... [HINTS dir...]
#                   [INCLUDES dir...] [DEFINES def...] [DEPENDS lib...])
# Defines brackwell::NAME: the archives with their include directories, or
# SHARED_TARGET when static linking is off or an archive is missing.
function(brackwell_library name shared)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ARCHIVES;HINTS;INCLUDES;DEFINES;DEPENDS")
  add_library(brackwell::${name} INTERFACE IMPORTED)
  set(archives)
  if(BRACKWELL_LINK_STATIC)
    foreach(archive ${arg_ARCHIVES})
      string(MAKE_C_IDENTIFIER "BRACKWELL_ARCHIVE_${archive}" var)
      find_library(${var} NAMES ${archive} HINTS ${arg_HINTS} NO_CACHE)
      if(NOT ${var})
        set(archives)
        break()
      endif()
      list(APPEND archives ${${var}})
    endforeach()
  endif()
  if(archives)
    set_target_properties(brackwell::${name} PROPERTIES
      INTERFACE_LINK_LIBRARIES "${archives};${arg_DEPENDS}"
      INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}"
      INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}")
    set(BRACKWELL_STATIC_LINKED ${BRACKWELL_STATIC_LINKED} ${name} PARENT_SCOPE)
  else()
    set_target_properties(brackwell::${name} PROPERTIES INTERFACE_LINK_LIBRARIES ${shared})
    set(BRACKWELL_SHARED_LINKED ${BRACKWELL_SHARED_LINKED} ${name} PARENT_SCOPE)
  endif()
endfunction()

get_filename_component(BRACKWELL_CRYPTO_DIR "${OPENSSL_CRYPTO_LIBRARY}" DIRECTORY)
brackwell_library(crypto OpenSSL::Crypto ARCHIVES libcrypto.a HINTS ${BRACKWELL_CRYPTO_DIR}
  INCLUDES ${OPENSSL_INCLUDE_DIR} DEPENDS ${CMAKE_DL_LIBS} Threads::Threads)
brackwell_library(yaml PkgConfig::YAML ARCHIVES libyaml.a HINTS ${YAML_LIBRARY_DIRS}
  INCLUDES ${YAML_INCLUDE_DIRS})
brackwell_library(sodium PkgConfig::SODIUM ARCHIVES libsodium.a HINTS ${SODIUM_LIBRARY_DIRS}
  INCLUDES ${SODIUM_INCLUDE_DIRS} DEPENDS Threads::Threads)
brackwell_library(utf8proc PkgConfig::UTF8PROC ARCHIVES libutf8proc.a
  HINTS ${UTF8PROC_LIBRARY_DIRS} INCLUDES ${UTF8PROC_INCLUDE_DIRS} DEFINES UTF8PROC_STATIC)
brackwell_library(cmark_gfm PkgConfig::CMARK_GFM
  ARCHIVES libcmark-gfm-extensions.a libcmark-gfm.a HINTS ${CMARK_GFM_LIBRARY_DIRS}
  INCLUDES ${CMARK_GFM_INCLUDE_DIRS}
  DEFINES CMARK_GFM_STATIC_DEFINE CMARK_GFM_EXTENSIONS_STATIC_DEFINE)

# fmt has no archive: its compiled part is built into the library from its
# implementation header (core/support/fmt_functions.cpp), once, rather than
# in every source as the header-only form would.
add_library(brackwell::fmt INTERFACE IMPORTED)
set(BRACKWELL_FMT_BUILT_IN OFF)
if(BRACKWELL_LINK_STATIC)
  get_target_property(fmt_includes fmt::fmt INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(brackwell::fmt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${fmt_includes}")
  set(BRACKWELL_FMT_BUILT_IN ON)
  list(APPEND BRACKWELL_STATIC_LINKED "fmt (built in)")
else()
  set_target_properties(brackwell::fmt PROPERTIES INTERFACE_LINK_LIBRARIES fmt::fmt)
  list(APPEND BRACKWELL_SHARED_LINKED fmt)
endif()

# The installed programs' own link options: fully static where nothing is
# left shared, else with the C++ runtime linked in where its archive exists.
# Not position-independent: a static PIE applies the same relocations itself.
set(BRACKWELL_PROGRAM_LINK)
if(BRACKWELL_LINK_STATIC)
  set(runtime_archives)
  foreach(archive libc.a libm.a libstdc++.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
      list(APPEND runtime_archives ${archive})
    endif()
  endforeach()
  if(NOT BRACKWELL_SHARED_LINKED AND runtime_archives STREQUAL "libc.a;libm.a;libstdc++.a")
    set(BRACKWELL_PROGRAM_LINK -static)
    list(APPEND BRACKWELL_STATIC_LINKED libstdc++ "libc (fully static programs)")
  elseif("libstdc++.a" IN_LIST runtime_archives)
    set(BRACKWELL_PROGRAM_LINK -static-libstdc++ -static-libgcc)
    list(APPEND BRACKWELL_STATIC_LINKED libstdc++ libgcc)
  else()
    list(APPEND BRACKWELL_SHARED_LINKED libstdc++ libc)
  endif()
endif()
function(brackwell_program_link target)
  target_link_options(${target} PRIVATE ${BRACKWELL_PROGRAM_LINK})
endfunction()

list(JOIN BRACKWELL_STATIC_LINKED ", " static_list)
list(JOIN BRACKWELL_SHARED_LINKED ", " shared_list)
if(static_list)
  message(STATUS "The programs link statically: ${static_list}")
endif()
if(shared_list)
  message(STATUS "The programs link shared: ${shared_list}")
endif()
