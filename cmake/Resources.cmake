# Compiles the pictures, fonts and model documents into the namespace BinaryData.
# Only the pictures and fonts the product uses are listed, each picture beside its "_2x" version
# (the same drawing at twice the pixel size, for high-density screens); every model document in
# resources/ is embedded, and the model bank (source/models/ModelBank.h) names the ones it runs.
# Each file keeps its resource name (file name with spaces and dots turned into underscores).

set (VEXO_RESOURCE_FILES
    "SBack_999x848.png"
    "SBack_999x848_2x.png"
    "PreAmp_Knob_287x276.png"
    "PreAmp_Knob_287x276_2x.png"
    "SR_Knob_266x274.png"
    "SR_Knob_266x274_2x.png"
    "knob_bidirectional.png"
    "knob_bidirectional_2x.png"
    "Hp_Knob_121x144.png"
    "Hp_Knob_121x144_2x.png"
    "VU meter_single_207x29px.png"
    "VU meter_single_207x29px_2x.png"
    "Save_60x60.png"
    "Save_60x60_2x.png"
    "Delete_60x60.png"
    "Delete_60x60_2x.png"
    "LeftPreset_60x60.png"
    "LeftPreset_60x60_2x.png"
    "RightPreset_60x60.png"
    "RightPreset_60x60_2x.png"
    "autogain_sw_73x120.png"
    "autogain_sw_73x120_2x.png"
    "mono_st_sw_132x201.png"
    "mono_st_sw_132x201_2x.png"
    "jd_lcd_rounded.ttf"
    "basic_sans_serif_7.ttf")

file (GLOB VEXO_MODEL_DOCUMENTS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/resources" "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.json")
list (SORT VEXO_MODEL_DOCUMENTS)
list (APPEND VEXO_RESOURCE_FILES ${VEXO_MODEL_DOCUMENTS})

set (VEXO_RESOURCE_PATHS)

# A resource that appears later (a model document still being trained) is picked up by the next
# build without a manual configure.
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources")

foreach (name IN LISTS VEXO_RESOURCE_FILES)
    if (EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/resources/${name}")
        list (APPEND VEXO_RESOURCE_PATHS "${CMAKE_CURRENT_SOURCE_DIR}/resources/${name}")
    endif ()
endforeach ()

if (VEXO_RESOURCE_PATHS)
    juce_add_binary_data (VexoResources NAMESPACE BinaryData HEADER_NAME BinaryData.h SOURCES ${VEXO_RESOURCE_PATHS})
    # JUCE regenerates the byte arrays only when the list of files changes: a regenerated
    # picture or retrained model must regenerate them too.
    add_custom_command (OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_VexoResources/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${VEXO_RESOURCE_PATHS})
    set_target_properties (VexoResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries (Vexo PRIVATE VexoResources)
endif ()
