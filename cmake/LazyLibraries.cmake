# Libraries loaded on their first call instead of at launch.
#
# quobix_lazy_stubs(<output.S> <library files…>) writes an assembly file that defines, for every
# function each library exports, a stand-in of the same name: a jump through a slot that first
# leads to the shared entry (src/platform/loader/LazyEntry.S). The entry opens the library,
# finds the real function, writes it into the slot and goes on into it with the caller's
# arguments untouched, so every later call costs one indirect jump. A program linked with the
# stand-ins instead of the libraries starts without them and their own dependencies.
#
# Stand-ins are hidden: the program never offers them to other libraries. The libraries must be
# called through functions only (C++ ones included, by their mangled names); a variable of
# theirs named in our code (a C++ class's meta-object, vtable or type information among them)
# fails the link.
# x86-64 (System V) only.

function(quobix_lazy_stubs output)
  set(text "// Written by cmake/LazyLibraries.cmake; regenerated whenever CMake runs.\n")
  string(APPEND text "\t.section .note.GNU-stack,\"\",@progbits\n\t.text\n")
  set(slots "")
  set(names "")
  set(owners "")
  set(libraries "")
  set(strings "")
  set(index 0)
  set(library_index 0)
  foreach(file ${ARGN})
    execute_process(COMMAND ${CMAKE_READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
      message(FATAL_ERROR "No shared library name in ${file}")
    endif()
    set(soname ${CMAKE_MATCH_1})
    string(APPEND libraries "\t.asciz \"${soname}\"\n")
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${file} OUTPUT_VARIABLE exported RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Cannot list the functions of ${file}")
    endif()
    string(REGEX MATCHALL "[0-9a-f]+ [TWi] [A-Za-z_][A-Za-z0-9_]*" functions "${exported}")
    foreach(line ${functions})
      string(REGEX REPLACE "^[0-9a-f]+ [TWi] " "" name "${line}")
      # A name two libraries export goes to the first; the slots are by name, not by library.
      # A weak C++ function is an inline one or a template's instance: a program that uses it
      # makes its own copy, which a stand-in must not replace.
      if(DEFINED lazy_seen_${name} OR name MATCHES "^_(init|fini)$" OR line MATCHES " W _Z")
        continue()
      endif()
      set(lazy_seen_${name} 1)
      math(EXPR offset "${index} * 8")
      string(APPEND text
        "\t.p2align 4\n\t.globl ${name}\n\t.hidden ${name}\n\t.type ${name}, @function\n"
        "${name}:\n\tjmp *quobix_lazy_slots+${offset}(%rip)\n"
        ".Lfirst${index}:\n\tpushq $${index}\n\tjmp quobix_lazy_enter\n\t.size ${name}, .-${name}\n")
      string(APPEND slots "\t.quad .Lfirst${index}\n")
      string(APPEND names "\t.quad .Lname${index}\n")
      string(APPEND owners "\t.short ${library_index}\n")
      string(APPEND strings ".Lname${index}:\n\t.asciz \"${name}\"\n")
      math(EXPR index "${index} + 1")
    endforeach()
    math(EXPR library_index "${library_index} + 1")
  endforeach()
  string(APPEND text
    "\n\t.data\n\t.p2align 3\n\t.globl quobix_lazy_slots\n\t.hidden quobix_lazy_slots\nquobix_lazy_slots:\n${slots}"
    "\n\t.section .data.rel.ro,\"aw\"\n\t.p2align 3\n"
    "\t.globl quobix_lazy_names\n\t.hidden quobix_lazy_names\nquobix_lazy_names:\n${names}"
    "\n\t.section .rodata\n\t.p2align 3\n"
    "\t.globl quobix_lazy_library_count\n\t.hidden quobix_lazy_library_count\n"
    "quobix_lazy_library_count:\n\t.quad ${library_index}\n"
    "\t.globl quobix_lazy_owners\n\t.hidden quobix_lazy_owners\nquobix_lazy_owners:\n${owners}"
    "\t.globl quobix_lazy_libraries\n\t.hidden quobix_lazy_libraries\nquobix_lazy_libraries:\n${libraries}"
    "\t.byte 0\n${strings}")
  # Written only when it changed, so that a CMake run does not rebuild the program.
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()
