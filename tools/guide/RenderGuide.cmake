# Renders the quick start guide: cmake -DGROFF=... -DSOURCE=guide.ms -DOUT=guide.pdf -P RenderGuide.cmake
foreach(var GROFF SOURCE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RenderGuide: ${var} is not set")
  endif()
endforeach()
execute_process(
  COMMAND ${GROFF} -ms -Kutf8 -Tpdf -dpaper=a4 -P-pa4 ${SOURCE}
  OUTPUT_FILE ${OUT}.tmp
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR errors)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "RenderGuide: groff failed (${result}): ${errors}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
