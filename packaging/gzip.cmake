# dxf2kmx_gzip(<source> <out-var>) sets <out-var> to a copy of <source>
# compressed at build time with gzip -9n, or to <source> itself where gzip is
# missing. Debian packages keep manual pages and changelogs compressed at the
# highest level; -n leaves the file's name and time out, so the same text
# always gives the same bytes.
function(dxf2kmx_gzip source out_var)
  find_program(DXF2KMX_GZIP gzip)
  if(NOT DXF2KMX_GZIP)
    set(${out_var} ${source} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${DXF2KMX_GZIP} -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(gzip_${name} ALL DEPENDS ${compressed})
  set(${out_var} ${compressed} PARENT_SCOPE)
endfunction()
