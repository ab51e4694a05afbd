# JUCE 7.0.5's VST3 wrapper allocates on the audio thread: in every block,
# ClientBufferMapperData<FloatType>::setUpInputChannels (juce_VST3Common.h) takes each input
# bus's channel mapping by value,
#
#     const auto mapping = map[busIndex];
#
# copying a DynamicChannelMapping and the std::vector inside it, so the plug-in's process call
# does one malloc and one free per enabled input bus ("Input" and "Sidechain" here). Taking it
# by reference,
#
#     const auto& mapping = map[busIndex];
#
# is the whole fix: the loop only reads the mapping.
#
# The installed JUCE is a system package and is left alone. Instead, at configure time, this
# writes a copy of juce_VST3Common.h with exactly that one line changed into the build tree,
# under the same module-relative path, and puts that folder first on the include path of the
# plug-in's VST3 target. The wrapper includes the header as
# <juce_audio_processors/format_types/juce_VST3Common.h>, so it finds the copy; nothing else in
# that target includes it. Configuring stops with an error when the header does not hold the
# expected line exactly once, or the wrapper no longer includes it that way: another JUCE needs
# this looked at again (and may not need it at all).
#
# One binary, two copies of the header: the shared code's VST3 hosting
# (juce_VST3PluginFormat.cpp) includes the installed header. The line changed is in a member
# template of ClientBufferMapperData, which only the plug-in wrapper instantiates, so the
# hosting code emits no code from it and nothing compiled from the two copies can clash
# (`nm -C` on the shared code library lists no ClientBufferMapperData or ClientRemappedBuffer
# symbols; the wrapper's object does).

function(tessaron_patch_juce_vst3_wrapper target)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(header_path "juce_audio_processors/format_types/juce_VST3Common.h")
    set(header "${modules}/${header_path}")
    set(wrapper "${modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    set(original_line "            const auto mapping = map[busIndex];")
    set(patched_line "            const auto& mapping = map[busIndex];")

    file(READ "${header}" text)
    string(REPLACE "${original_line}" "" without "${text}")
    string(LENGTH "${text}" text_length)
    string(LENGTH "${without}" without_length)
    string(LENGTH "${original_line}" line_length)
    math(EXPR occurrences "(${text_length} - ${without_length}) / ${line_length}")
    if(NOT occurrences EQUAL 1)
        message(FATAL_ERROR "${header} holds the line \"${original_line}\" ${occurrences} times, "
                            "not once: this is not the JUCE whose VST3 wrapper the build patches "
                            "(cmake/PatchJuceVst3Wrapper.cmake)")
    endif()

    file(READ "${wrapper}" wrapper_text)
    string(FIND "${wrapper_text}" "#include <${header_path}>" include_at)
    if(include_at EQUAL -1)
        message(FATAL_ERROR "${wrapper} no longer includes <${header_path}>, so the patched copy "
                            "would not reach it (cmake/PatchJuceVst3Wrapper.cmake)")
    endif()

    # CMake reads the header's CRLF line ends as LF: they are put back, and the copy is checked
    # to be byte for byte the header with the one line replaced.
    string(REPLACE "${original_line}" "${patched_line}" patched "${text}")
    file(READ "${header}" header_hex HEX)
    string(FIND "${header_hex}" "0d0a" crlf_at)
    if(NOT crlf_at EQUAL -1)
        string(REPLACE "\n" "\r\n" patched "${patched}")
    endif()
    set(patched_root "${CMAKE_BINARY_DIR}/juce_patched")
    set(copy "${patched_root}/${header_path}")
    file(WRITE "${copy}.new" "${patched}")
    file(READ "${copy}.new" written_hex HEX)
    string(HEX "${original_line}" original_hex)
    string(HEX "${patched_line}" patched_hex)
    string(REPLACE "${original_hex}" "${patched_hex}" expected_hex "${header_hex}")
    if(NOT written_hex STREQUAL expected_hex)
        message(FATAL_ERROR "the copy of ${header} differs from it in more than the one line "
                            "(cmake/PatchJuceVst3Wrapper.cmake)")
    endif()
    # Replaced only when it changes, so a reconfigure does not rebuild the wrapper.
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}" "${wrapper}")

    target_include_directories(${target} BEFORE PRIVATE "${patched_root}")
endfunction()
