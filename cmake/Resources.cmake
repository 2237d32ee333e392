# The typefaces, images and samples every deliverable carries inside its program file. The
# order is part of the lookup: the first resource whose file name matches wins.
# tools/make_resources.py made the images and samples; the typefaces are Montserrat (OFL.txt).
juce_add_binary_data(blyx_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        "${CMAKE_SOURCE_DIR}/resources/Montserrat-Regular.ttf"
        "${CMAKE_SOURCE_DIR}/resources/Montserrat-SemiBold.ttf"
        "${CMAKE_SOURCE_DIR}/resources/Montserrat-Bold.ttf"
        "${CMAKE_SOURCE_DIR}/resources/grain_overlay.png"
        "${CMAKE_SOURCE_DIR}/resources/knob_face_satin.png"
        "${CMAKE_SOURCE_DIR}/resources/5th Bass.wav"
        "${CMAKE_SOURCE_DIR}/resources/Deep Bass.wav"
        "${CMAKE_SOURCE_DIR}/resources/Harmonic Bass.wav"
        "${CMAKE_SOURCE_DIR}/resources/Knock Bass.wav"
        "${CMAKE_SOURCE_DIR}/resources/Lately Bass.wav"
        "${CMAKE_SOURCE_DIR}/resources/UKG Bass.wav"
        "${CMAKE_SOURCE_DIR}/resources/QZRCLAP909.wav"
        "${CMAKE_SOURCE_DIR}/resources/QZRHATK909.wav"
        "${CMAKE_SOURCE_DIR}/resources/QZRKICK909.wav")
