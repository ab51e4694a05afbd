# JUCE 7.0.5's X11 window (LinuxComponentPeer in juce_linux_Windowing.cpp) runs a "vblank"
# timer at the display's refresh rate (100 Hz where the display reports none, as Xvfb and some
# VNC servers do) for as long as the window exists, whether or not anything is waiting to be
# painted. Every tick is a message posted from JUCE's timer thread to the message thread: a
# write to the message queue's socket, a wake-up of the host's event loop, a dispatch. In a
# plug-in editor that repaints its meters 30 times a second that idle ticking is most of what
# the open editor costs the host's message thread (bench/HostedEditorBench.cpp measures it;
# docs/measurements.md has the figures). The timer also restarts on every bounds change,
# because its check compares an interval in milliseconds with a frequency in Hz.
#
# The patched copy runs the timer at the display's rate only while a repaint is waiting or a
# vblank listener is registered, and at 10 Hz otherwise (so a listener added later, whose
# registration the peer cannot see, still gets called, and the idle window still drops its
# back-buffer after three seconds as before). A repaint request switches to the display's
# rate at once, so the first paint comes no later than before.
#
# The installed JUCE is left alone. At configure time this writes copies of
# juce_gui_basics.cpp (unchanged) and native/juce_linux_Windowing.cpp (with the replacements
# below, each of which must be found exactly once) into the build tree and compiles the copy
# of juce_gui_basics.cpp in place of the installed one; its other relative includes resolve
# to the installed module through -iquote. Configuring stops with an error when a replaced
# text is missing: another JUCE needs this looked at again.

include("${CMAKE_CURRENT_LIST_DIR}/JucePatchText.cmake")

function(tessaron_patch_juce_linux_repaint_timer)
    get_target_property(modules juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
    set(module "${modules}/juce_gui_basics")
    set(unity "${module}/juce_gui_basics.cpp")
    set(windowing "${module}/native/juce_linux_Windowing.cpp")

    file(READ "${windowing}" text)
    string(REPLACE "\r" "" text "${text}")
    set(where "${windowing} (cmake/PatchJuceLinuxRepaintTimer.cmake)")

    tessaron_juce_replace_once(text
"    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }"
"    void repaint (const Rectangle<int>& area) override
    {
        if (repainter != nullptr)
        {
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
            setVBlankRate (true);
        }
    }"
        "${where}")

    tessaron_juce_replace_once(text
"        void repaint (Rectangle<int> area)
        {"
"        bool hasPendingRepaints() const noexcept { return ! regionsNeedingRepaint.isEmpty(); }

        void repaint (Rectangle<int> area)
        {"
        "${where}")

    tessaron_juce_replace_once(text
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }"
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        setVBlankRate (! vBlankListeners.isEmpty() || (repainter != nullptr && repainter->hasPendingRepaints()));
    }

    // The display's rate while something waits to be painted or listens, 10 Hz otherwise.
    void setVBlankRate (bool busy)
    {
        const auto intervalMs = busy ? jmax (1, 1000 / vBlankFrequencyHz) : 100;

        if (vBlankManager.getTimerInterval() != intervalMs)
            vBlankManager.startTimer (intervalMs);
    }"
        "${where}")

    tessaron_juce_replace_once(text
"            const auto frequencyToUse = newIntFrequencyHz != 0 ? newIntFrequencyHz : 100;

            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);"
"            vBlankFrequencyHz = newIntFrequencyHz != 0 ? newIntFrequencyHz : 100;
            setVBlankRate (repainter != nullptr && repainter->hasPendingRepaints());"
        "${where}")

    tessaron_juce_replace_once(text
"    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };"
"    int vBlankFrequencyHz = 100;
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };"
        "${where}")

    set(copy_root "${CMAKE_BINARY_DIR}/juce_patched_gui/juce_gui_basics")
    file(WRITE "${copy_root}/native/juce_linux_Windowing.cpp.new" "${text}")
    file(COPY_FILE "${copy_root}/native/juce_linux_Windowing.cpp.new" "${copy_root}/native/juce_linux_Windowing.cpp"
         ONLY_IF_DIFFERENT)
    file(REMOVE "${copy_root}/native/juce_linux_Windowing.cpp.new")
    file(COPY_FILE "${unity}" "${copy_root}/juce_gui_basics.cpp" ONLY_IF_DIFFERENT)

    tessaron_juce_compile_copy(juce::juce_gui_basics "${unity}" "${copy_root}/juce_gui_basics.cpp"
                               cmake/PatchJuceLinuxRepaintTimer.cmake)
    set_source_files_properties("${copy_root}/juce_gui_basics.cpp" PROPERTIES
        COMPILE_OPTIONS "-iquote;${module}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${unity}" "${windowing}")
endfunction()
