# Read by cpack for each generator. Lines of the installer's script are set
# here, where they need no escaping for the configuration file between.
if(CPACK_GENERATOR STREQUAL "NSIS")
  # The uninstaller removes the installer's own registry key but would leave
  # the vendor key above it, empty; it goes too unless something else is in
  # it. (The Start-menu folder is found without the key.)
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
endif()
