# Two ways to install Vexo.
#
# Per user, `cmake --install build` with the install prefix left at its default: the VST3 and LV2
# bundles go into ~/.vst3 and ~/.lv2 (VEXO_VST3_INSTALL_DIR, VEXO_LV2_INSTALL_DIR), where Linux
# hosts look, and nothing needs root.
#
# System, the component `system`: everything the Debian package carries, in the standard places
# below the prefix. Configured with -DCMAKE_INSTALL_PREFIX=/usr (or any other prefix), a plain
# `cmake --install build` installs it; any build installs it with
# `cmake --install build --component system --prefix DIR`, which is what scripts/package does.

# Per user unless a prefix was given at the first configure (a build made before this choice
# existed keeps installing per user).
if (CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR (DEFINED CACHE{VEXO_VST3_INSTALL_DIR} AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"))
    set (vexoPerUserDefault ON)
else ()
    set (vexoPerUserDefault OFF)
endif ()
option (VEXO_INSTALL_PER_USER "cmake --install puts the plug-ins into the user's folders (on when no install prefix is given)" ${vexoPerUserDefault})

set (VEXO_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where a per-user cmake --install puts Vexo.vst3")
set (VEXO_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where a per-user cmake --install puts Vexo.lv2")

get_target_property (vexoVst3Bundle Vexo_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property (vexoLv2Bundle Vexo_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

if (VEXO_INSTALL_PER_USER)
    install (DIRECTORY "${vexoVst3Bundle}" DESTINATION "${VEXO_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS COMPONENT user)
    install (DIRECTORY "${vexoLv2Bundle}" DESTINATION "${VEXO_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS COMPONENT user)
    install (DIRECTORY ${VEXO_FACTORY_PRESETS_DIR}/vst3/ DESTINATION "${VEXO_VST3_INSTALL_DIR}/presets/Marrowtone/Vexo" COMPONENT user)
    set (vexoSystemOnly EXCLUDE_FROM_ALL)
else ()
    set (vexoSystemOnly)
endif ()

set (vexoPackaging ${PROJECT_SOURCE_DIR}/packaging)
set (vexoAppId example.marrowtone.vexo)

# The plug-ins where hosts look for system-wide ones, the standalone and the command-line tools.
install (DIRECTORY "${vexoVst3Bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT system ${vexoSystemOnly})
install (DIRECTORY "${vexoLv2Bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS COMPONENT system ${vexoSystemOnly})
# The factory bank as VST3 presets, in the folder VST3 hosts read a plug-in's shared presets from.
install (DIRECTORY ${VEXO_FACTORY_PRESETS_DIR}/vst3/ DESTINATION share/vst3/presets/Marrowtone/Vexo COMPONENT system ${vexoSystemOnly})
install (PROGRAMS $<TARGET_FILE:Vexo_Standalone> DESTINATION bin RENAME vexo COMPONENT system ${vexoSystemOnly})
install (TARGETS vexo-render RUNTIME DESTINATION bin COMPONENT system ${vexoSystemOnly})

# vexo-capture and vexo-train: their Python modules (the capture tools' and the training code they
# share with the built-in models) in share/vexo, and a script for each in bin that runs them.
foreach (tool capture train)
    set (VEXO_TOOL ${tool})
    configure_file (${vexoPackaging}/vexo-tool-installed.in ${CMAKE_BINARY_DIR}/installed/vexo-${tool} @ONLY)
    install (PROGRAMS ${CMAKE_BINARY_DIR}/installed/vexo-${tool} DESTINATION bin COMPONENT system ${vexoSystemOnly})
endforeach ()
file (GLOB vexoCaptureModules ${PROJECT_SOURCE_DIR}/tools/capture/*.py)
install (FILES ${vexoCaptureModules} DESTINATION share/vexo/capture COMPONENT system ${vexoSystemOnly})
foreach (module alignment atomic_write machine model signals)
    install (FILES ${PROJECT_SOURCE_DIR}/tools/train/${module}.py DESTINATION share/vexo/train COMPONENT system ${vexoSystemOnly})
endforeach ()

# The desktop's view of the standalone: its menu entry, icons and software-centre description.
install (FILES ${vexoPackaging}/${vexoAppId}.desktop DESTINATION share/applications COMPONENT system ${vexoSystemOnly})
# The release it describes is the changelog's latest, with its date.
file (READ ${vexoPackaging}/changelog vexoChangelog)
if (NOT vexoChangelog MATCHES "\n -- [^\n]*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+)")
    message (FATAL_ERROR "packaging/changelog: its latest entry has no date")
endif ()
set (vexoDay ${CMAKE_MATCH_1})
set (vexoYear ${CMAKE_MATCH_3})
set (vexoMonths Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list (FIND vexoMonths ${CMAKE_MATCH_2} vexoMonth)
math (EXPR vexoMonth "${vexoMonth} + 1")
string (REGEX REPLACE "^([0-9])$" "0\\1" vexoMonth ${vexoMonth})
string (REGEX REPLACE "^([0-9])$" "0\\1" vexoDay ${vexoDay})
set (VEXO_RELEASE_DATE "${vexoYear}-${vexoMonth}-${vexoDay}")
configure_file (${vexoPackaging}/${vexoAppId}.metainfo.xml.in ${CMAKE_BINARY_DIR}/installed/${vexoAppId}.metainfo.xml @ONLY)
install (FILES ${CMAKE_BINARY_DIR}/installed/${vexoAppId}.metainfo.xml DESTINATION share/metainfo COMPONENT system ${vexoSystemOnly})
foreach (size 16 24 32 48 64 128 256)
    install (FILES ${PROJECT_SOURCE_DIR}/resources/icons/vexo_${size}x${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${vexoAppId}.png COMPONENT system ${vexoSystemOnly})
endforeach ()

# Manual pages: the standalone's is written by hand; the tools' are made from their --help by
# help2man at build time, so they always say what the programs do.
find_program (HELP2MAN_PROGRAM help2man)
set (vexoManPages ${vexoPackaging}/vexo.1)
if (HELP2MAN_PROGRAM)
    set (vexoManDir ${CMAKE_BINARY_DIR}/man)
    set (vexoManSummary_render "render audio files through Vexo")
    set (vexoManSummary_capture "write the signal to record through a machine Vexo should model")
    set (vexoManSummary_train "train a Vexo model of a machine from a recording of the capture signal")
    foreach (tool render capture train)
        if (tool STREQUAL "render")
            set (program $<TARGET_FILE:vexo-render>)
            set (dependency vexo-render)
        else ()
            set (program ${CMAKE_BINARY_DIR}/vexo-${tool})
            set (dependency ${PROJECT_SOURCE_DIR}/tools/capture/vexo_${tool}.py ${PROJECT_SOURCE_DIR}/tools/capture/command_line.py)
        endif ()
        add_custom_command (OUTPUT ${vexoManDir}/vexo-${tool}.1
            COMMAND ${CMAKE_COMMAND} -E make_directory ${vexoManDir}
            COMMAND ${CMAKE_COMMAND} -E env HOME=${CMAKE_BINARY_DIR}/man-home XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/man-home/.config
                ${HELP2MAN_PROGRAM} --no-info --no-discard-stderr --name "${vexoManSummary_${tool}}"
                --version-string ${PROJECT_VERSION} --output ${vexoManDir}/vexo-${tool}.1 ${program}
            DEPENDS ${dependency}
            VERBATIM)
        list (APPEND vexoManPages ${vexoManDir}/vexo-${tool}.1)
    endforeach ()
    add_custom_target (vexo-man-pages ALL DEPENDS ${vexoManPages})
else ()
    message (STATUS "The tools' manual pages are left out: help2man is not installed (scripts/setup installs it)")
endif ()
install (FILES ${vexoManPages} DESTINATION share/man/man1 COMPONENT system ${vexoSystemOnly})

# What a user reads first, and the notices of the fonts the window embeds.
install (FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/vexo COMPONENT system ${vexoSystemOnly})
install (FILES ${PROJECT_SOURCE_DIR}/resources/basic_sans_serif_7.LICENSE.txt ${PROJECT_SOURCE_DIR}/resources/jd_lcd_rounded.LICENSE.txt
    DESTINATION share/doc/vexo/fonts COMPONENT system ${vexoSystemOnly})
