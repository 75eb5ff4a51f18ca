# Fails when two of the model kernel objects (one per instruction set) define the same external
# symbol: the linker would keep one copy for all, compiled for whichever instruction set it met
# first, and the baseline could end up running AVX-512 code.
#
#   cmake -DNM=<nm> -DOBJECTS="<objects>" -P CheckKernelSymbols.cmake
#
# OBJECTS may hold other objects too; only the ModelKernels*.cpp ones are read.

set (symbols "")
set (owners "")
set (clashes "")
set (checked 0)

foreach (object IN LISTS OBJECTS)
    if (NOT object MATCHES "ModelKernels(Baseline|AVX2|AVX512)\\.cpp\\.o(bj)?$")
        continue ()
    endif ()

    math (EXPR checked "${checked} + 1")
    execute_process (COMMAND "${NM}" --defined-only --extern-only "${object}"
        OUTPUT_VARIABLE listing RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "${NM} could not read ${object}")
    endif ()

    get_filename_component (unit "${object}" NAME)
    string (REPLACE "\n" ";" lines "${listing}")

    foreach (line IN LISTS lines)
        if (line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
            set (symbol "${CMAKE_MATCH_1}")
        else ()
            continue ()
        endif ()

        # DW.ref.* is the exception-handling personality pointer every object carries: data, the
        # same in all of them.
        if (symbol MATCHES "^DW\\.ref\\.")
            continue ()
        endif ()

        list (FIND symbols "${symbol}" seen)

        if (seen EQUAL -1)
            list (APPEND symbols "${symbol}")
            list (APPEND owners "${unit}")
        else ()
            list (GET owners ${seen} owner)
            list (APPEND clashes "${symbol} (${owner} and ${unit})")
        endif ()
    endforeach ()
endforeach ()

if (checked LESS 3)
    message (FATAL_ERROR "expected the three kernel objects, found ${checked} in: ${OBJECTS}")
endif ()

if (clashes)
    list (JOIN clashes "\n  " report)
    message (FATAL_ERROR "kernel objects define the same symbols:\n  ${report}")
endif ()

message (STATUS "${checked} kernel objects, no symbol defined twice")
