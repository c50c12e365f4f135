# The framework's VST3 wrapper (JUCE 7.0.5 as Debian ships it) keeps the hosts' run loops of all
# open editors of the process in one std::multiset, and hosts give every plug-in window the same
# run loop. When one editor closes it erases the run loop by value, which removes the entries of
# every other open editor too: their event handler is unregistered, and the remaining instances'
# timers, repaints and clicks stop until the host quits. The build compiles a copy of the wrapper
# in which closing an editor erases that editor's one entry.

set(PM_WRAPPER_SOURCE_DIR "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(PM_WRAPPER_COPY_DIR "${CMAKE_BINARY_DIR}/patched/juce_audio_plugin_client")

set(PM_ERASE_EVERY_ENTRY "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
set(PM_ERASE_ONE_ENTRY [[refreshAttachedEventLoop ([this, runLoop]
            {
                // One entry: the other open editors still use the same run loop.
                if (const auto entry = hostRunLoops.find (runLoop); entry != hostRunLoops.end())
                    hostRunLoops.erase (entry);
            });]])

file(READ "${PM_WRAPPER_SOURCE_DIR}/VST3/juce_VST3_Wrapper.cpp" PM_WRAPPER_TEXT)
string(FIND "${PM_WRAPPER_TEXT}" "${PM_ERASE_EVERY_ENTRY}" PM_ERASE_AT)
if(PM_ERASE_AT EQUAL -1)
    message(FATAL_ERROR "The framework's VST3 wrapper no longer has the run-loop erase this build "
                        "replaces: check cmake/PatchedVst3Wrapper.cmake against this JUCE version.")
endif()
string(REPLACE "${PM_ERASE_EVERY_ENTRY}" "${PM_ERASE_ONE_ENTRY}" PM_WRAPPER_TEXT "${PM_WRAPPER_TEXT}")

# The wrapper includes its neighbours by relative path, so the copy gets them beside it.
file(COPY "${PM_WRAPPER_SOURCE_DIR}/utility" DESTINATION "${PM_WRAPPER_COPY_DIR}")
file(COPY "${PM_WRAPPER_SOURCE_DIR}/juce_audio_plugin_client_VST3.cpp" DESTINATION "${PM_WRAPPER_COPY_DIR}")
# Written through configure_file so that an unchanged copy keeps its time stamp.
file(WRITE "${PM_WRAPPER_COPY_DIR}/juce_VST3_Wrapper.cpp.in" "${PM_WRAPPER_TEXT}")
configure_file("${PM_WRAPPER_COPY_DIR}/juce_VST3_Wrapper.cpp.in" "${PM_WRAPPER_COPY_DIR}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PM_WRAPPER_SOURCE_DIR}/VST3/juce_VST3_Wrapper.cpp")

get_target_property(PM_VST3_CLIENT_SOURCES juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM PM_VST3_CLIENT_SOURCES REPLACE "^.*/juce_audio_plugin_client_VST3\\.cpp$"
     "${PM_WRAPPER_COPY_DIR}/juce_audio_plugin_client_VST3.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${PM_VST3_CLIENT_SOURCES}")
