# Copies SRC to DST unless DST exists (the settings file a program has written is kept).
if(NOT EXISTS "${DST}")
  configure_file("${SRC}" "${DST}" COPYONLY)
endif()
