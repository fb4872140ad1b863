# Read by cpack for each generator it runs. The datasheet's path is fixed when the programs are
# built: a path under the build's install prefix is wrong in a package made for another one.
string(FIND "${CPACK_DAQ_DATASHEET_PATH}" "${CPACK_DAQ_INSTALL_PREFIX}/" underInstallPrefix)
if(underInstallPrefix EQUAL 0
   AND NOT CPACK_DAQ_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(WARNING "The programs look for the datasheet at ${CPACK_DAQ_DATASHEET_PATH}, "
                  "outside the package's prefix ${CPACK_PACKAGING_INSTALL_PREFIX}: configure with "
                  "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} to make the package.")
endif()
