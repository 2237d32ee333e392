# Every VST3 compiles JUCE's VST3 wrapper from a patched copy in the build folder; Debian's
# JUCE stays untouched.
#
# On Linux a host may give every plug-in view the same run loop (JUCE's own hosting does, and
# so do DAWs). The wrapper counts the views' run loops in a multiset, but when a view goes it
# erases its run loop by value, which drops every view's registration of it: the module's
# editors still open stop repainting and taking clicks, and stay so until the host restarts.
# The patch erases the one entry of the view that goes. The code it changes is Linux-only, so
# elsewhere (the MinGW build) the copy compiles as JUCE's own.
#
# The copy is remade at every configure, and a patch that no longer applies exactly stops the
# configure: a newer JUCE may fix the fault itself, or move the code, and then the patch needs
# a look. JUCE's files end their lines with CR LF, and so does the patch.
find_program(BLYX_PATCH_PROGRAM patch REQUIRED)

get_target_property(blyx_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(blyx_client_source "${blyx_juce_modules}/juce_audio_plugin_client")
set(blyx_vst3_patch "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-shared-run-loop.patch")
# Only the VST3 translation unit and the wrapper it includes are copied. The wrapper's headers
# in ../utility have no include guards of their own, and the module's header includes them
# too, so they must stay JUCE's files: see the include folder below.
set(blyx_vst3_client_files juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)

set(blyx_patched_root "${CMAKE_BINARY_DIR}/juce-patched")
set(blyx_staging "${blyx_patched_root}/staging/juce_audio_plugin_client")
file(REMOVE_RECURSE "${blyx_patched_root}/staging")
foreach(file IN LISTS blyx_vst3_client_files)
    configure_file("${blyx_client_source}/${file}" "${blyx_staging}/${file}" COPYONLY)
endforeach()

execute_process(
    COMMAND "${BLYX_PATCH_PROGRAM}" -p1 --binary --forward --batch --fuzz=0 --no-backup-if-mismatch
        --reject-file=- "--input=${blyx_vst3_patch}"
    WORKING_DIRECTORY "${blyx_patched_root}/staging"
    RESULT_VARIABLE blyx_patch_result
    OUTPUT_VARIABLE blyx_patch_output
    ERROR_VARIABLE blyx_patch_output)
if(NOT blyx_patch_result EQUAL 0)
    message(FATAL_ERROR "${blyx_vst3_patch} does not apply to ${blyx_client_source}:\n${blyx_patch_output}")
endif()

# Only a file whose text changed is rewritten, so a configure alone recompiles nothing.
foreach(file IN LISTS blyx_vst3_client_files)
    set(blyx_copy "${blyx_patched_root}/juce_audio_plugin_client/${file}")
    get_filename_component(blyx_copy_folder "${blyx_copy}" DIRECTORY)
    file(MAKE_DIRECTORY "${blyx_copy_folder}")
    file(COPY_FILE "${blyx_staging}/${file}" "${blyx_copy}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${blyx_patched_root}/staging")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${blyx_vst3_patch}")

# The wrapper target every juce_add_plugin VST3 links lists the module's sources; its VST3
# translation unit becomes the copy's.
get_target_property(blyx_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(blyx_original_unit "${blyx_client_source}/juce_audio_plugin_client_VST3.cpp")
list(FIND blyx_vst3_sources "${blyx_original_unit}" blyx_unit_index)
if(blyx_unit_index EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 wrapper target does not compile ${blyx_original_unit}")
endif()
list(REMOVE_AT blyx_vst3_sources ${blyx_unit_index})
list(INSERT blyx_vst3_sources ${blyx_unit_index}
    "${blyx_patched_root}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${blyx_vst3_sources}")
# The copy's "../utility/..." is not beside it, so the compiler goes on to this folder, and
# from it reaches JUCE's own headers.
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${blyx_client_source}/VST3")
