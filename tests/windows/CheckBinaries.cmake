# Checks the built Windows programs with the cross toolchain's objdump:
#  - each imports only DLLs that every Windows installation has (everything else is linked
#    statically),
#  - the VST3 module exports the three entry points a VST3 host looks up,
#  - no 32-byte (or 64-byte) aligned vector move is left anywhere: the Windows x64 ABI
#    only keeps the stack 16-byte aligned, and such a move on a spilled AVX value faults.
# Arguments: OBJDUMP, FILES (separated by |), VST3_MODULE.

set(system_dlls
    advapi32 comctl32 comdlg32 crypt32 d2d1 d3d11 dwrite dxgi gdi32 gdiplus imm32 kernel32
    msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uuid version
    winhttp wininet winmm ws2_32 wsock32 dsound mfplat mfreadwrite ksuser avrt)

set(failures "")

string(REPLACE "|" ";" FILES "${FILES}")
foreach(file ${FILES})
    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
    if(rc)
        message(FATAL_ERROR "objdump -p failed on ${file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    foreach(entry ${imports})
        string(REGEX REPLACE "DLL Name: ([^\n]+)\\.[dD][lL][lL]$" "\\1" dll "${entry}")
        string(TOLOWER "${dll}" dll)
        list(FIND system_dlls "${dll}" found)
        if(found EQUAL -1)
            string(APPEND failures "${file} imports ${dll}.dll, which Windows does not ship\n")
        endif()
    endforeach()

    if(file STREQUAL VST3_MODULE)
        foreach(symbol GetPluginFactory InitDll ExitDll)
            if(NOT headers MATCHES "\\] ${symbol}\n")
                string(APPEND failures "${file} does not export ${symbol}\n")
            endif()
        endforeach()
    endif()

    execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${file}"
                    COMMAND grep -E "vmov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq)[[:space:]].*%[yz]mm"
                    OUTPUT_VARIABLE aligned)
    if(NOT aligned STREQUAL "")
        string(REGEX MATCHALL "\n" lines "\n${aligned}")
        list(LENGTH lines count)
        math(EXPR count "${count} - 1")
        string(SUBSTRING "${aligned}" 0 400 sample)
        string(APPEND failures "${file} has ${count} aligned 32/64-byte vector moves, e.g.\n${sample}\n")
    endif()
    message(STATUS "checked ${file}")
endforeach()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${failures}")
endif()
