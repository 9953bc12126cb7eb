# The credential store: QtKeychain (libsecret on Linux, Credential Manager on Windows, Keychain on macOS).
find_package(Qt6Keychain REQUIRED)
target_sources(keldrin_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/keychain/KeychainCredentialStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keychain/KeychainCredentialStore.h)
target_link_libraries(keldrin_platform PRIVATE Qt6Keychain::Qt6Keychain)
