# Fails when a source file includes a header of a layer above its own.
# Run by the build before any core library compiles:
#   cmake -DSOURCE_DIR=<root> -P check_layers.cmake
#
# Each folder may include its own headers and those of the layers listed for it.
set(LOWER_platform "")
set(LOWER_storage platform)
set(LOWER_engine platform storage)
set(LOWER_signatures platform storage engine)
set(LOWER_fs/ntfs platform storage engine signatures)
set(LOWER_fs/fat platform storage engine signatures)
set(LOWER_fs/ext platform storage engine signatures)
set(LOWER_carving platform storage engine signatures)
set(LOWER_recovery platform storage engine signatures fs/ntfs fs/fat fs/ext carving)
set(LOWER_cli platform storage engine signatures fs/ntfs fs/fat fs/ext carving recovery)
set(LOWER_app platform storage engine signatures fs/ntfs fs/fat fs/ext carving recovery ui)
set(LOWER_ui platform storage engine signatures fs/ntfs fs/fat fs/ext carving recovery)
set(LAYERS platform storage engine signatures fs/ntfs fs/fat fs/ext carving recovery cli ui app)

set(violations "")
foreach(layer ${LAYERS})
  set(allowed ${layer} ${LOWER_${layer}})
  file(GLOB sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/[^\"/]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)/[^\"/]+\".*" "\\1" folder "${line}")
      # Only folders that are layers are checked; a header beside its source is fine.
      list(FIND LAYERS "${folder}" known)
      if(known EQUAL -1)
        continue()
      endif()
      list(FIND allowed "${folder}" ok)
      if(ok EQUAL -1)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${source}")
        string(APPEND violations "  ${rel}: ${line}  (${layer}/ may use: ${allowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Layer order broken: a layer includes a layer above it or beside it.\n${violations}")
endif()
