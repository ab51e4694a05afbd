# The Linux side of the parity tests, run natively before the Windows tests: the demo loops
# as inputs, every mode rendered from them at its defaults (with the renderer's report,
# which gives the latency), and a saved state whose settings are none of the defaults.
# Arguments: RENDER (the Linux tessaron-render), DIR (the parity folder).

file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}/inputs" "${DIR}/linux")

execute_process(COMMAND "${RENDER}" --write-demos "${DIR}/inputs" RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
    message(FATAL_ERROR "${RENDER} --write-demos failed: ${rc}")
endif()

foreach(mode RANGE 0 24)
    execute_process(COMMAND "${RENDER}" --audio1 "${DIR}/inputs/Full_Drums_120.wav"
                            --audio2 "${DIR}/inputs/Chord Sequence C Minor_120.wav"
                            --set "mode=${mode}" --out "${DIR}/linux/mode${mode}.wav"
                    OUTPUT_FILE "${DIR}/linux/mode${mode}.txt" ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(rc)
        message(FATAL_ERROR "rendering mode ${mode} on Linux failed: ${err}")
    endif()
endforeach()

# LinuxParityState checks these values after the Windows build has restored the state.
execute_process(COMMAND "${RENDER}" --set mode=9 --set morph=37 --set direction=2 --set outputVolDb=-3.2
                        --set resolution=9 --set seqEnabled=1
                        --steps1 "0,0,0,0.125,0,0,0,0,0,0,0,0,0,0,0,0.5"
                        --steps2 "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-0.75"
                        --save-state "${DIR}/linux/linux.state"
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc)
    message(FATAL_ERROR "saving the Linux state failed: ${err}")
endif()
