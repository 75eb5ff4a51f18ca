# Run after the framework's juce_lv2_helper has written the LV2 bundle's manifest.ttl:
#   cmake -DMANIFEST=.../Vexo.lv2/manifest.ttl -P TidyLv2Manifest.cmake
#
# The framework turns each program into an LV2 preset named after it. Vexo has one program with
# an empty name (its presets are files of its own), so hosts listed a nameless preset that does
# nothing; lv2_validate also flagged its undefined, unlabelled "Program" property. The preset
# statement is removed.

file (READ "${MANIFEST}" manifest)
string (REGEX REPLACE "\n<[^\n>]*:preset[0-9]+>\n(\t[^\n]*\n?)*" "" tidied "${manifest}")

if (NOT tidied STREQUAL manifest)
    file (WRITE "${MANIFEST}" "${tidied}")
endif ()
