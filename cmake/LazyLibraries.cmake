# Libraries loaded on their first call instead of at launch.
#
# quobix_lazy_stubs(<output.S> <library files…>) has the build write an assembly file of
# stand-ins for every function the libraries export (cmake/lazy-stubs.py tells how they work).
# It is written when the generator or one of the libraries changes, not when CMake runs, and
# rewritten only when its text changes.
# x86-64 (System V) only.

# The interpreter is only looked up: asking it about itself, as FindPython3 does, costs seconds.
find_program(QUOBIX_PYTHON3 python3 REQUIRED)

function(quobix_lazy_stubs output)
  set(generator ${PROJECT_SOURCE_DIR}/cmake/lazy-stubs.py)
  add_custom_command(OUTPUT ${output}
    COMMAND ${QUOBIX_PYTHON3} ${generator} --readelf ${CMAKE_READELF} --nm ${CMAKE_NM} ${output} ${ARGN}
    DEPENDS ${generator} ${ARGN}
    COMMENT "Writing the stand-ins of the libraries loaded on first call"
    VERBATIM)
endfunction()
