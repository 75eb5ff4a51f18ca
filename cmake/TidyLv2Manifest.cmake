# Run after the framework's juce_lv2_helper has written the LV2 bundle's .ttl files:
#   cmake -DMANIFEST=.../Vexo.lv2/manifest.ttl -P TidyLv2Manifest.cmake
#
# The framework turns each program into an LV2 preset named after it. Vexo has one program with
# an empty name (its presets are files of its own), so hosts listed a nameless preset that does
# nothing; lv2_validate also flagged its undefined, unlabelled "Program" property. The preset
# statement is removed from manifest.ttl.
#
# The framework also gives the maintainer's e-mail and homepage as empty IRIs when no company
# e-mail or website is set, and an empty IRI is the file itself: hosts showed dsp.ttl as both.
# Those two statements are removed from dsp.ttl with the ";" that ends each, which leaves every
# other statement, and the "]" or "." after the last one, as it was.

function (vexo_tidy_ttl file pattern)
    file (READ "${file}" original)
    string (REGEX REPLACE "${pattern}" "" tidied "${original}")

    if (NOT tidied STREQUAL original)
        file (WRITE "${file}" "${tidied}")
    endif ()
endfunction ()

vexo_tidy_ttl ("${MANIFEST}" "\n<[^\n>]*:preset[0-9]+>\n(\t[^\n]*\n?)*")

get_filename_component (bundle "${MANIFEST}" DIRECTORY)
vexo_tidy_ttl ("${bundle}/dsp.ttl" "\n[ \t]*foaf:(homepage|mbox)[ \t]+<>[ \t]*;?")
