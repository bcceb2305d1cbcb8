# The checks on built files, shared by check-abi.cmake (one library, run by
# the abi.* tests) and check-tree.cmake (a whole install tree, run by CI).
# Each appends one line per fault to the variable `failures` of its caller,
# naming the file and the symbol or entry.

# The oldest glibc the boards of each machine may carry, its first release
# for the machine's ABI (32-bit ARM EABI: 2.4, aarch64: 2.17), and the
# oldest libgcc_s and libstdc++: no file built for a glibc board may
# reference a later symbol version. Other machines and C libraries have no
# floor. Machines are named as plexa_glibc_machine names them.
set(PLEXA_GLIBC_FLOORS arm=GLIBC_2.4 aarch64=GLIBC_2.17)
set(PLEXA_RUNTIME_FLOOR GCC_3.5 GLIBCXX_3.4 CXXABI_1.3)

# The floor of a glibc machine as a list of versions (its glibc one first),
# empty for a machine without one.
function(plexa_glibc_floor machine out)
  set(floor)
  foreach(entry IN LISTS PLEXA_GLIBC_FLOORS)
    if(machine AND entry MATCHES "^${machine}=(.+)$")
      set(floor ${CMAKE_MATCH_1} ${PLEXA_RUNTIME_FLOOR})
    endif()
  endforeach()
  set(${out} "${floor}" PARENT_SCOPE)
endfunction()

# The machine of an ELF file built against glibc (one that requires a
# GLIBC_ version; `headers` is its objdump -p text) when it has a floor:
# "arm" or "aarch64"; else empty. Read from the ELF header itself, so that
# binutils of another target cannot hide it.
function(plexa_glibc_machine out file headers)
  set(machine)
  if(headers MATCHES "\n +0x[0-9a-f]+ 0x[0-9a-f]+ [0-9]+ GLIBC_[0-9]")
    file(READ "${file}" ident LIMIT 20 HEX)
    # e_machine: two bytes at offset 18, in the byte order of EI_DATA (1: little).
    string(SUBSTRING "${ident}" 10 2 data)
    string(SUBSTRING "${ident}" 36 2 first)
    string(SUBSTRING "${ident}" 38 2 second)
    if(data STREQUAL "01")
      set(hex "${second}${first}")
    else()
      set(hex "${first}${second}")
    endif()
    math(EXPR number "0x${hex}")
    if(number EQUAL 40)
      set(machine arm)
    elseif(number EQUAL 183)
      set(machine aarch64)
    endif()
  endif()
  set(${out} "${machine}" PARENT_SCOPE)
endfunction()

# Lines starting with "#" in the lists are comments.
function(plexa_read_list file out)
  file(STRINGS "${file}" lines)
  set(names)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#" AND NOT line STREQUAL "")
      list(APPEND names "${line}")
    endif()
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Dynamic symbols of `file` as "name" or "name@VERSION" (demangled unless
# RAW is given), without weak references (the runtime may or may not
# provide them), sanitizer symbols and the linker's own.
#   plexa_dynamic_symbols(<out> <file> [RAW] <nm options>...)
function(plexa_dynamic_symbols out file)
  set(options ${ARGN})
  set(demangle -C)
  if("RAW" IN_LIST options)
    list(REMOVE_ITEM options RAW)
    set(demangle)
  endif()
  execute_process(COMMAND ${NM} -D ${demangle} ${options} ${file}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    # "<address> <type> <name>", or "<blanks> U|w <name>"
    if(line MATCHES "^[0-9a-fA-F ]+ ([A-Za-z]) (.+)$")
      set(type "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      if(type STREQUAL "w" OR type STREQUAL "v")
        continue()
      endif()
      if(name MATCHES "^_*(asan|ubsan|tsan|odr_asan|sanitizer)" OR
         name MATCHES "^(_init|_fini|_edata|_end|__bss_start|__end__|__bss_end__|_bss_end__|__bss_start__)$")
        continue()
      endif()
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)  # constructors and destructors come twice
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The dynamic section of `file` as objdump -p prints it.
function(plexa_private_headers out file)
  execute_process(COMMAND ${OBJDUMP} -p ${file}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${file}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(plexa_needed out headers)
  string(REGEX MATCHALL "NEEDED +[^\n]+" entries "${headers}")
  list(TRANSFORM entries REPLACE "NEEDED +" "")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

function(plexa_compare what actual expected)
  if(NOT actual STREQUAL expected)
    set(extra ${actual})
    if(expected)
      list(REMOVE_ITEM extra ${expected})
    endif()
    set(missing ${expected})
    if(actual)
      list(REMOVE_ITEM missing ${actual})
    endif()
    string(REPLACE ";" "\n    " extra "${extra}")
    string(REPLACE ";" "\n    " missing "${missing}")
    set(failures "${failures}\n${what} differ from the list\n  not in the list:\n    ${extra}\n  in the list, not in the library:\n    ${missing}" PARENT_SCOPE)
  endif()
endfunction()

# Whether `file` loads on the boards' runtime: no symbol version newer than
# the floor, no C++ or gcc runtime among its dependencies, and a DT_HASH
# table for loaders that cannot read the GNU one. The floor is a list of
# versions, or "auto": the floor of the file's own machine when it is built
# against glibc (plexa_glibc_floor), none otherwise. A glibc symbol above it
# names the build option that binds the floor.
#   plexa_check_loadable(<file> "<floor versions>"|auto)
function(plexa_check_loadable file floor)
  get_filename_component(name "${file}" NAME)
  plexa_private_headers(headers "${file}")
  if(floor STREQUAL "auto")
    plexa_glibc_machine(machine "${file}" "${headers}")
    plexa_glibc_floor("${machine}" floor)
  endif()
  if(floor)
    plexa_dynamic_symbols(undefined "${file}" RAW --undefined-only)
    foreach(symbol IN LISTS undefined)
      if(NOT symbol MATCHES "@")
        continue()
      endif()
      set(limit)
      if(symbol MATCHES "@([A-Za-z_]+)_([0-9.]+)$")
        set(node "${CMAKE_MATCH_1}")
        set(number "${CMAKE_MATCH_2}")
        foreach(entry IN LISTS floor)
          if(entry MATCHES "^${node}_([0-9.]+)$")
            set(limit "${CMAKE_MATCH_1}")
          endif()
        endforeach()
      endif()
      if(limit STREQUAL "")
        string(REPLACE ";" ", " floor_text "${floor}")
        string(APPEND failures "\n${name}: ${symbol} is not in the boards' runtime (${floor_text})")
      elseif(number VERSION_GREATER limit)
        string(APPEND failures "\n${name}: ${symbol} is newer than ${node}_${limit}")
        if(node STREQUAL "GLIBC")
          string(APPEND failures " (build with -DPLEXA_GLIBC_FLOOR=ON)")
        endif()
      endif()
    endforeach()
  endif()
  plexa_needed(needed "${headers}")
  foreach(dep IN LISTS needed)
    if(dep MATCHES "^lib(stdc\\+\\+|supc\\+\\+|gcc_s)\\.so")
      string(APPEND failures "\n${name} needs ${dep}: a C++ or gcc runtime the boards may lack")
    endif()
  endforeach()
  if(NOT headers MATCHES "\n +HASH +0x")
    string(APPEND failures "\n${name} has no DT_HASH table (link with --hash-style=both)")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# One library against its lists abi/lib<name>.{symbols,undefined}:
#   <list>.symbols    every defined dynamic symbol, demangled, one a line
#   <list>.undefined  every symbol the library takes from the process that
#                     loads it, one a line
# In the lists, "FILE*" stands for a pointer to the C library's FILE
# structure, under the tag `file_tag` its headers give it (_IO_FILE in
# glibc and musl, __STDIO_FILE_STRUCT in uClibc): the name the board's
# callers mangle it with. An undefined symbol is the C library's when it
# carries a runtime version (glibc, libstdc++, libgcc) or, with `clib`
# given, when that file defines it (musl and uClibc version nothing).
# Run-time dependencies must match the regex `needed` (when given); the
# soname must be the file's name. Sanitizer builds skip what the library
# takes from outside: their runtime takes over the C library.
#   plexa_check_library(<lib.so> <list> <FILE tag> <needed regex> <clib> <sanitize>)
function(plexa_check_library lib list file_tag needed clib sanitize)
  get_filename_component(name "${lib}" NAME)
  if(NOT file_tag MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "the C library's tag of FILE is unknown ('${file_tag}')")
  endif()
  plexa_dynamic_symbols(defined "${lib}" --defined-only)
  plexa_read_list("${list}.symbols" expected_defined)
  list(TRANSFORM expected_defined REPLACE "(^|[^A-Za-z0-9_])FILE\\*" "\\1${file_tag}*")
  list(SORT expected_defined)
  plexa_compare("exported symbols of ${name}" "${defined}" "${expected_defined}")

  if(NOT sanitize)
    set(runtime)
    if(clib)
      plexa_dynamic_symbols(runtime "${clib}" --defined-only)
    endif()
    plexa_dynamic_symbols(undefined "${lib}" --undefined-only)
    set(from_process)
    foreach(symbol IN LISTS undefined)
      if(symbol MATCHES "@")
        if(NOT symbol MATCHES "@(GLIBC|GLIBCXX|CXXABI|GCC)_")
          string(APPEND failures "\n${name} takes ${symbol} from an unexpected library")
        endif()
      elseif(NOT symbol IN_LIST runtime)
        list(APPEND from_process "${symbol}")
      endif()
    endforeach()
    plexa_read_list("${list}.undefined" expected_undefined)
    plexa_compare("symbols ${name} takes from the loading process"
      "${from_process}" "${expected_undefined}")
  endif()

  plexa_private_headers(headers "${lib}")
  if(NOT headers MATCHES "SONAME +${name}\n")
    string(APPEND failures "\n${name} does not carry the soname ${name}")
  endif()
  if(needed AND NOT sanitize)
    plexa_needed(deps "${headers}")
    foreach(dep IN LISTS deps)
      if(NOT dep MATCHES "${needed}")
        string(APPEND failures "\n${name} needs ${dep} at run time")
      endif()
    endforeach()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
