# Bitmaps of the owner-drawn controls and the application icon: drawn by control_bitmap_gen at
# build time and compiled into qv519_control_resources (":/qv519/controls/", ":/qv519/icons/").
# The file names follow config_app/skin/controls/resource_ids.h.
if(NOT QV519_CORE_ONLY)
    add_library(qv519_control_bitmaps STATIC ${CMAKE_CURRENT_LIST_DIR}/control_bitmaps.cpp)
    target_link_libraries(qv519_control_bitmaps PUBLIC Qt6::Gui)

    add_executable(control_bitmap_gen ${CMAKE_CURRENT_LIST_DIR}/control_bitmap_gen.cpp)
    target_link_libraries(control_bitmap_gen PRIVATE qv519_control_bitmaps)
    # A build tool: it stays out of bin/, which holds only what ships.
    set_target_properties(control_bitmap_gen PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

    set(QV519_CONTROL_BITMAP_DIR ${CMAKE_CURRENT_BINARY_DIR}/control_bitmaps)
    set(_control_files 131.png 137.png 138.png 139.png 140.png 145.png
        tree_collapsed.png tree_expanded.png button_strip.png)
    set(_icon_files qv519.svg)
    foreach(size 16 24 32 48 64 128 256)
        list(APPEND _icon_files qv519_${size}.png)
    endforeach()
    list(TRANSFORM _control_files PREPEND ${QV519_CONTROL_BITMAP_DIR}/
        OUTPUT_VARIABLE _control_outputs)
    list(TRANSFORM _icon_files PREPEND ${QV519_CONTROL_BITMAP_DIR}/icons/
        OUTPUT_VARIABLE _icon_outputs)

    add_custom_command(
        OUTPUT ${_control_outputs} ${_icon_outputs}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:control_bitmap_gen> ${QV519_CONTROL_BITMAP_DIR}
        DEPENDS control_bitmap_gen
        COMMENT "Drawing the control bitmaps and the application icon"
        VERBATIM)
    set_source_files_properties(${_control_outputs} ${_icon_outputs} PROPERTIES GENERATED TRUE)

    # qt_add_resources compiles the files into object libraries of their own, which every user
    # links whole; the library itself needs a source file, and that is all this one is.
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/control_resources.cpp
        CONTENT "// The control bitmaps and the icon: see tools/skin_gen/controls.cmake.\n")
    add_library(qv519_control_resources STATIC ${CMAKE_CURRENT_BINARY_DIR}/control_resources.cpp)
    qt_add_resources(qv519_control_resources "qv519_control_bitmaps"
        PREFIX "/qv519/controls" BASE ${QV519_CONTROL_BITMAP_DIR} FILES ${_control_outputs})
    qt_add_resources(qv519_control_resources "qv519_icons"
        PREFIX "/qv519/icons" BASE ${QV519_CONTROL_BITMAP_DIR}/icons FILES ${_icon_outputs})
    target_link_libraries(qv519_control_resources PUBLIC Qt6::Core)
endif()
