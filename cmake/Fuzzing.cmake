# Fuzzing in the suite. The harnesses in fuzz/ need clang's libFuzzer, so this (GCC) build makes a
# clang build of its own in fuzz/ below it, with the sanitizers on, and the suite runs each harness
# over its committed seeds plus a fixed number of generated inputs. `scripts/fuzz` runs one longer.

set (VEXO_FUZZERS_WANTED state preset model wav)
set (VEXO_FUZZ_RUNS 3000 CACHE STRING "Inputs each fuzz harness tries in the test suite")

find_program (VEXO_FUZZ_CXX NAMES clang++-14)
find_program (VEXO_FUZZ_CC NAMES clang-14)
file (GLOB VEXO_LIBFUZZER "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a")

if (NOT VEXO_FUZZ_CXX OR NOT VEXO_FUZZ_CC OR NOT VEXO_LIBFUZZER)
    message (STATUS "Fuzz harnesses left out: they need clang-14 and libfuzzer-14-dev (scripts/setup installs them)")
    return ()
endif ()

include (ExternalProject)

set (VEXO_FUZZ_BUILD_DIR ${CMAKE_BINARY_DIR}/fuzz)
set (VEXO_FUZZ_TARGETS)

foreach (name IN LISTS VEXO_FUZZERS_WANTED)
    list (APPEND VEXO_FUZZ_TARGETS --target vexo-fuzz-${name})
endforeach ()

# Built only for the fuzz tests (the fuzz.build test below, which they need), never by the everyday
# build; when it runs, nothing else is building, so it takes every core.
include (ProcessorCount)
ProcessorCount (VEXO_FUZZ_JOBS)

if (VEXO_FUZZ_JOBS EQUAL 0)
    set (VEXO_FUZZ_JOBS 1)
endif ()

ExternalProject_Add (vexo-fuzzers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${VEXO_FUZZ_BUILD_DIR}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_CXX_COMPILER=${VEXO_FUZZ_CXX}
        -DCMAKE_C_COMPILER=${VEXO_FUZZ_CC}
        -DVEXO_FUZZERS=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${VEXO_FUZZ_BUILD_DIR} -j${VEXO_FUZZ_JOBS} ${VEXO_FUZZ_TARGETS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL ON)

add_test (NAME fuzz.build
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target vexo-fuzzers)
set_tests_properties (fuzz.build PROPERTIES FIXTURES_SETUP fuzzers TIMEOUT 3600 LABELS fuzz)

foreach (name IN LISTS VEXO_FUZZERS_WANTED)
    # New inputs go to a scratch folder, emptied first so that every run is the same; never into
    # the committed seeds.
    set (scratch ${VEXO_FUZZ_BUILD_DIR}/suite/${name})
    add_test (NAME fuzz.${name}
        COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && exec \"$@\"" ${scratch}
            ${VEXO_FUZZ_BUILD_DIR}/vexo-fuzz-${name} -seed=1 -runs=${VEXO_FUZZ_RUNS} -max_len=65536
            ${scratch} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties (fuzz.${name} PROPERTIES
        FIXTURES_REQUIRED fuzzers
        LABELS fuzz
        TIMEOUT 600
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endforeach ()
