# The credential store on Linux: QtKeychain (libsecret). Windows has a Credential Manager layer of
# its own under windows/, so that Keldrin's entries carry Keldrin's name.
if(NOT WIN32)
    find_package(Qt6Keychain REQUIRED)
    target_sources(keldrin_platform PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/keychain/KeychainCredentialStore.cpp
        ${CMAKE_CURRENT_LIST_DIR}/keychain/KeychainCredentialStore.h)
    target_link_libraries(keldrin_platform PRIVATE Qt6Keychain::Qt6Keychain)
endif()
