# The Linux side of the state round trip back from Windows, run natively after the Windows
# tests: the Linux build opens the state the Windows build saved and saves it again; the
# bytes must be the same (every parameter, both step patterns and the theme came back).
# Arguments: RENDER (the Linux tessaron-render), DIR (the parity folder).

set(saved "${DIR}/windows/windows.state")
set(again "${DIR}/linux/windows-state-resaved.state")
if(NOT EXISTS "${saved}")
    message(FATAL_ERROR "the Windows build saved no state at ${saved}")
endif()

execute_process(COMMAND "${RENDER}" --state "${saved}" --save-state "${again}"
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc)
    message(FATAL_ERROR "the Linux build could not open the Windows state: ${err}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${saved}" "${again}" RESULT_VARIABLE differ)
if(differ)
    file(SIZE "${saved}" a)
    file(SIZE "${again}" b)
    message(FATAL_ERROR "the Linux build saves the Windows state differently (${a} bytes against ${b})")
endif()
message(STATUS "the Linux build restores the Windows state bit-exactly")
