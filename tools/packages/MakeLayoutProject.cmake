# Builds the project folder of a layout package from its menu template:
#   cmake -DTEMPLATE=<template folder> -DLAYOUT=<layout source> -DOUT=<folder> -P MakeLayoutProject.cmake
# The layout source holds menu.html (the menu markup) and settings.json (the
# page settings, naming the theme the layout wears). The result is what a
# save of that design leaves in a project file: the template, its page with
# the menu, the saved page, the settings and the theme as saved styles.
foreach(var TEMPLATE LAYOUT OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeLayoutProject: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(COPY ${TEMPLATE}/ DESTINATION ${OUT})

file(READ ${LAYOUT}/menu.html menu)
string(STRIP "${menu}" menu)
file(READ ${TEMPLATE}/index.html page)
string(REGEX REPLACE "<nav id=\"gf-menu\"[^\n]*</nav>" "${menu}" page "${page}")
file(WRITE ${OUT}/index.html "${page}")

# The saved page: the text before <head>, a line feed, then the rest with the
# editor-only block hidden.
string(FIND "${page}" "<head>" head)
string(SUBSTRING "${page}" 0 ${head} before)
string(SUBSTRING "${page}" ${head} -1 rest)
string(REPLACE "id=\"plovane\"><" "id=\"plovane\" style=\"display:none\"><" rest "${rest}")
file(WRITE ${OUT}/indexbackup.html "${before}\n${rest}")

file(COPY ${LAYOUT}/settings.json DESTINATION ${OUT})
file(READ ${LAYOUT}/settings.json settings)
string(JSON theme GET "${settings}" theme)
file(READ ${TEMPLATE}/default/themes/${theme}/theme.css css)
# Applied themes keep their pictures in the template's own images.
string(REPLACE "url(../themes/images/" "url(../images/" css "${css}")
file(WRITE ${OUT}/stylesheets/saved_style.css "${css}")
file(COPY ${TEMPLATE}/default/themes/images/${theme}-bar.png DESTINATION ${OUT}/images)
