# Lays out ROOT as an installed tree for a test program placed in ROOT/bin:
# bin/cacert.pem naming the rig's CA (CA), and share/glintforge linking every
# entry of the build tree's resources (SHARE) but korvo/, whose api-base each
# test case writes itself.
file(MAKE_DIRECTORY ${ROOT}/bin ${ROOT}/share/glintforge/korvo)
file(CREATE_LINK ${CA} ${ROOT}/bin/cacert.pem SYMBOLIC)
file(GLOB entries RELATIVE ${SHARE} ${SHARE}/*)
foreach(entry IN LISTS entries)
  if(NOT entry STREQUAL "korvo")
    file(CREATE_LINK ${SHARE}/${entry} ${ROOT}/share/glintforge/${entry} SYMBOLIC)
  endif()
endforeach()
