# `cmake --install` lays out the application folder as the programs expect
# it: the launcher, the client, the libraries, the font alias, the icon and
# the operator settings side by side, since every program takes its files
# from its own folder. By default everything goes under the installing
# user's ~/.local, so that the launcher can replace the client and the library
# without root. A desktop entry starts the launcher; as root (or into a
# DESTDIR) the udev rule of the HID terminals goes to the udev rules folder.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix (per user by default)" FORCE)
endif()
set(TARVO_INSTALL_APPDIR "lib/tarvo" CACHE STRING "The application folder, relative to the install prefix")
set(TARVO_UDEV_RULES_DIR "/etc/udev/rules.d" CACHE PATH "Where the udev rule of the HID terminals goes")

# The client loads the library of its own folder, in the build tree as in
# any folder the programs are copied or installed to.
set_target_properties(TarvoClient PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")

install(TARGETS Start TarvoClient RUNTIME DESTINATION ${TARVO_INSTALL_APPDIR})
install(TARGETS HTTP LIBRARY DESTINATION ${TARVO_INSTALL_APPDIR})
if(TARGET Ambrix)
  install(TARGETS Ambrix LIBRARY DESTINATION ${TARVO_INSTALL_APPDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/TarvoClient/res/fonts.conf DESTINATION ${TARVO_INSTALL_APPDIR})
install(FILES ${CMAKE_BINARY_DIR}/TarvoClient/skin/ICON/128.png DESTINATION ${TARVO_INSTALL_APPDIR} RENAME tarvo.png)

# Settings, desktop entry and udev rule are written by a script at install
# time, when the final prefix is known.
install(CODE "
  set(TARVO_APPDIR \"${TARVO_INSTALL_APPDIR}\")
  set(TARVO_SAMPLE_SETTINGS \"${CMAKE_SOURCE_DIR}/config/operator.sample.xml\")
  set(TARVO_UDEV_RULE \"${CMAKE_SOURCE_DIR}/config/udev/70-tarvo-terminals.rules\")
  set(TARVO_UDEV_RULES_DIR \"${TARVO_UDEV_RULES_DIR}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/TarvoInstallSteps.cmake)
