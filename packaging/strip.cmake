# Run by CPack once every component is staged, before the packages are made:
# strips what Debian's own packaging tools strip. The program keeps no .comment
# or .note section (CPack has already taken its symbols); the static libraries
# keep their symbols but lose their debug information, most of their size.
# -D leaves the archives' member times and owners out, so the same objects
# always give the same bytes.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB programs ${staged}/*${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
file(GLOB_RECURSE archives ${staged}/*.a)
set(sections --remove-section=.comment --remove-section=.note)
if(programs)
  execute_process(COMMAND ${CPACK_DXF2KMX_STRIP} ${sections} ${programs}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
if(archives)
  execute_process(COMMAND ${CPACK_DXF2KMX_STRIP} --strip-debug -D ${sections} ${archives}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
