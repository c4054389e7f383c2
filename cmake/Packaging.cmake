# The Debian package, built by CPack (scripts/package): `cpack -G DEB` in a build tree configured
# with -DCMAKE_INSTALL_PREFIX=/usr. The package holds what `cmake --install` puts in place.

set(CPACK_PACKAGE_NAME kv20)
set(CPACK_PACKAGE_VENDOR "The KV20 configurator developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The KV20 configurator developers <kv20-configurator@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator of the Gaming Mouse KV20")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
              "Sets the button functions, DPI levels, polling rate and macros of the Gaming\n"
              "Mouse KV20, over its USB cable or its 2.4 GHz receiver, and keeps up to six\n"
              "profiles per mouse. The window program kv20 lives in the system tray; kv20ctl\n"
              "does the same from a terminal or a script. The package's udev rule lets the\n"
              "locally logged-in user open the mouse.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/kv20/configurator")
# The paths compiled into the programs (the grant helper's) are those of the configured prefix,
# so the package installs under that same prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The language menu always shows 简体中文, which needs a font with Chinese glyphs; on a Wayland
# session the window is a Wayland client through Qt's Wayland platform (otherwise it runs through
# XWayland); Qt's translations put Qt's own texts (file dialogs, standard buttons) in the UI
# language; pkexec runs the helper of "Grant access…", which a packaged installation hardly needs
# since the rule comes with it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, hicolor-icon-theme, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkexec")

# The maintainer scripts reload udev's rules and re-trigger the hidraw nodes.
set(KV20_RULE_NAME 70-kv20.rules)
file(SHA256 ${PROJECT_SOURCE_DIR}/packaging/linux/${KV20_RULE_NAME} KV20_RULE_SHA256)
foreach(script postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in ${PROJECT_BINARY_DIR}/packaging/debian/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/debian/postinst
                                       ${PROJECT_BINARY_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
