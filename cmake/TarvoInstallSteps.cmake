# Install-time steps of cmake/TarvoInstall.cmake. CMAKE_INSTALL_PREFIX is the
# final prefix here; DESTDIR, when set, is where the files are staged.
set(app "${CMAKE_INSTALL_PREFIX}/${TARVO_APPDIR}")
set(staged_app "$ENV{DESTDIR}${app}")

# The operator settings: the sample, only where none is yet (an operator's
# own file is never overwritten), readable by the installing user alone.
if(EXISTS "${staged_app}/operator.xml")
  message(STATUS "Keeping: ${staged_app}/operator.xml")
else()
  # file(INSTALL) stages into DESTDIR by itself.
  file(INSTALL "${TARVO_SAMPLE_SETTINGS}" DESTINATION "${app}" RENAME operator.xml
       PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

# The desktop entry starts the launcher, as users start the client. Exec
# quotes the path (the desktop entry rules for quoted arguments).
set(exec "${app}/Start")
foreach(special "\\" "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(entry "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tarvo\nName[zh_CN]=Tarvo客户端\n")
string(APPEND entry "Comment=Transit card recharge desk\nComment[zh_CN]=城市一卡通充值\n")
string(APPEND entry "Exec=\"${exec}\"\nPath=${app}\nIcon=${app}/tarvo.png\nTerminal=false\nCategories=Office;Finance;\n")
set(entry_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
file(MAKE_DIRECTORY "${entry_dir}")
file(WRITE "${entry_dir}/tarvo.desktop" "${entry}")
message(STATUS "Installing: ${entry_dir}/tarvo.desktop")

# The udev rule needs root, unless it is only staged into DESTDIR.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if("$ENV{DESTDIR}" STREQUAL "" AND NOT uid STREQUAL "0")
  message(STATUS "Not installing the udev rule of the HID terminals (needs root): "
                 "sudo install -m 0644 ${TARVO_UDEV_RULE} ${TARVO_UDEV_RULES_DIR}/ && "
                 "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw")
else()
  file(INSTALL "${TARVO_UDEV_RULE}" DESTINATION "${TARVO_UDEV_RULES_DIR}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
