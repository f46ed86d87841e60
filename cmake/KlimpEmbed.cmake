# klimp_embed(TARGET FILE [NAME name] [ALIGN n] [STRING|EMBED] [HEADER_ONLY])
#
# Puts FILE's bytes into TARGET as the C array NAME (const unsigned char)
# and NAME_len (unsigned int), through a header, NAME.h, that TARGET's
# sources include. klimp32 writes it at build time into TARGET's folder of
# the binary tree, which goes on TARGET's include path; the build writes it
# again when FILE or klimp32 changes, and only then, and what includes it is
# compiled again only when what it says changes.
#
#   NAME         the array's name; by default FILE's name made an identifier
#                as klimp32 --name makes it (logo.png: logo_png, in
#                logo.png.h; __init__.bin: _init_bin), each once a target
#   ALIGN n      the array at a multiple of n bytes, a power of two to 4096
#   STRING       the bytes as a string literal, which compilers read many
#                times faster than the list of numbers written by default
#   EMBED        #embed of FILE where the compiler has it, the string
#                literal elsewhere
#   HEADER_ONLY  the whole declaration in the header, for any number of
#                units (inline from C++17, a copy of its own in each unit of
#                C or older C++); by default the header declares the two
#                (extern, of C's linkage), and a source that klimp32 writes
#                beside it, added to TARGET, defines them once: NAME.c where
#                the project has C, else NAME.cpp
#
# FILE is relative to the current source folder. klimp32 is the package's
# (find_package(klimp)) or the one this build makes (add_subdirectory).
include_guard(GLOBAL)

cmake_policy(PUSH)
# The dependency file's names count from the current binary folder.
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 NEW)
endif()
function(klimp_embed target file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "STRING;EMBED;HEADER_ONLY" "NAME;ALIGN" "")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "klimp_embed: not understood: ${arg_UNPARSED_ARGUMENTS} ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "klimp_embed: ${target} is no target")
  endif()
  if(arg_STRING AND arg_EMBED)
    message(FATAL_ERROR "klimp_embed: STRING or EMBED, not both")
  endif()
  get_filename_component(asset "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(base "${asset}" NAME)
  if(arg_NAME)
    set(name "${arg_NAME}")
    set(header "${arg_NAME}.h")
  else()
    # As klimp32 --name makes one of the file's name: each run of other
    # characters one _, none at the end, none before a capital at the start
    # (reserved to the compilers), and _ before a digit.
    string(MAKE_C_IDENTIFIER "${base}" name)
    string(REGEX REPLACE "__+" "_" name "${name}")
    string(REGEX REPLACE "_$" "" name "${name}")
    string(REGEX REPLACE "^_([A-Z])" "\\1" name "${name}")
    if(name STREQUAL "" OR name STREQUAL "_")
      set(name data)
    elseif(name MATCHES "^[0-9]")
      set(name "_${name}")
    endif()
    set(header "${base}.h")
  endif()
  # One target holds each name once, and each header.
  get_property(embedded TARGET ${target} PROPERTY KLIMP_EMBEDDED)
  if("name ${name}" IN_LIST embedded OR "header ${header}" IN_LIST embedded)
    message(FATAL_ERROR "klimp_embed: ${target} holds ${name} (${header}) already: give ${file} a NAME of its own")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY KLIMP_EMBEDDED "name ${name}" "header ${header}")

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/klimp_embed/${target}")
  file(MAKE_DIRECTORY "${folder}")
  set(form /C --name=${name})
  if(arg_ALIGN)
    list(APPEND form --align=${arg_ALIGN})
  endif()
  if(arg_STRING)
    list(APPEND form --string)
  elseif(arg_EMBED)
    list(APPEND form --embed=${asset})
  endif()

  # The names as the command sees them, from the current binary folder, in
  # which the build runs it: the comment in the header names the asset so,
  # and the dependency file is read so.
  file(RELATIVE_PATH input "${CMAKE_CURRENT_BINARY_DIR}" "${asset}")
  set(outputs "${folder}/${header}")
  set(units "")
  if(NOT arg_HEADER_ONLY)
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    if("C" IN_LIST languages)
      set(unit "${folder}/${name}.c")
    else()
      set(unit "${folder}/${name}.cpp")
    endif()
    list(APPEND units "${unit}")
  endif()

  # Ninja reads the dependency file, and takes a result left as it was for
  # nothing done (restat): what includes it is not compiled again. make
  # would run the command again at every build after such a result, so
  # there a stamp of its own says when it ran.
  set(ninja OFF)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(ninja ON)
  endif()
  set(stamps "")
  foreach(output IN LISTS outputs units)
    if(output IN_LIST units)
      set(kind --definition)
    elseif(units)
      set(kind --header)
    else()
      set(kind "")
    endif()
    file(RELATIVE_PATH written "${CMAKE_CURRENT_BINARY_DIR}" "${output}")
    set(command klimp::klimp32 "${input}" ${form} ${kind} "--output=${written}")
    set(dependencies DEPENDS "${asset}" klimp::klimp32 $<TARGET_FILE:klimp::klimp32>)
    set(comment COMMENT "klimp32: ${base} into ${written}" VERBATIM)
    # make and ninja cannot read every name in a dependency file; the asset
    # is a dependency all the same.
    if(ninja AND NOT "${input}${written}" MATCHES "[][\"'`;|&<>?*^()=%\t\n]|\\\\$|^~")
      add_custom_command(OUTPUT "${output}" COMMAND ${command} "--depfile=${written}.d"
                         ${dependencies} DEPFILE "${output}.d" ${comment})
    elseif(ninja)
      add_custom_command(OUTPUT "${output}" COMMAND ${command} ${dependencies} ${comment})
    else()
      add_custom_command(OUTPUT "${output}.stamp" BYPRODUCTS "${output}"
                         COMMAND ${command} COMMAND "${CMAKE_COMMAND}" -E touch "${written}.stamp"
                         ${dependencies} ${comment})
      list(APPEND stamps "${output}.stamp")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${outputs} ${units} ${stamps})
  target_include_directories(${target} PRIVATE "${folder}")
endfunction()
cmake_policy(POP)
