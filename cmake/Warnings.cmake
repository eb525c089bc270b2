# The stricter warnings of the program's own code: a local or a member
# hidden by another of its name (-Wshadow), and a value converted to a type
# that cannot hold every value of it, a size into an int or a signed value
# into an unsigned one included (-Wconversion, -Wsign-conversion). Not for
# the tests, the benchmarks or the fuzz targets, and not errors: the build
# stays clean of them. Qt's and GoogleTest's headers are system headers and
# give none. Every layer's library and the program call it.
function(numerate_strict_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion)
  endif()
endfunction()
