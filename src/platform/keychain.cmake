# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

# QtKeychain as a library of its own, for the tests only. On Linux the platform speaks to the Secret
# Service itself (x11/SecretServiceStore), which leaves out QtKeychain with the GIO, GObject,
# libgcrypt and libsecret it loads; the tests link it to check that both find the same entries.
# Windows has a Credential Manager layer of its own under windows/.
if(NOT WIN32)
    find_package(Qt6Keychain REQUIRED)
    add_library(keldrin_keychain STATIC
        ${CMAKE_CURRENT_LIST_DIR}/keychain/KeychainCredentialStore.cpp
        ${CMAKE_CURRENT_LIST_DIR}/keychain/KeychainCredentialStore.h)
    target_link_libraries(keldrin_keychain PUBLIC keldrin_core PRIVATE Qt6Keychain::Qt6Keychain keldrin_options)
endif()
