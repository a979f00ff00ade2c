# The loopback rig's test CA, which suites with secured transfers link as
# "cacert.pem" beside their program. The rig folder follows GF_RIG_DIR.
if(DEFINED ENV{GF_RIG_DIR} AND NOT "$ENV{GF_RIG_DIR}" STREQUAL "")
  set(gf_rig_dir_default $ENV{GF_RIG_DIR})
else()
  set(gf_rig_dir_default /tmp/glintforge-rig)
endif()
set(GF_RIG_CA_FILE ${gf_rig_dir_default}/tls/ca.pem CACHE FILEPATH
    "The loopback rig's test CA, linked beside the transfer suites")
