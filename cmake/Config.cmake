# Build-time settings. Override any of them with -D on the cmake command line.
set(BV_PACKAGE_NAME "org.example.bv" CACHE STRING "This game's package name")
set(BV_STORE_LINK "https://store.example.org/app/bv" CACHE STRING "This game's store page")
set(BV_MORE_GAMES_LINK "https://store.example.org/developer/bv-maker" CACHE STRING "The maker's page of games")
set(BV_SISTER_KA_LINK "https://store.example.org/app/ka" CACHE STRING "Store page of sister game KA")
set(BV_SISTER_MU_LINK "https://store.example.org/app/mu" CACHE STRING "Store page of sister game MU")
set(BV_SISTER_PE_LINK "https://store.example.org/app/pe" CACHE STRING "Store page of sister game PE")
set(BV_SISTER_RO_LINK "https://store.example.org/app/ro" CACHE STRING "Store page of sister game RO")
set(BV_SISTER_NE_LINK "https://store.example.org/app/ne" CACHE STRING "Store page of sister game NE")
# The promotion server. Unconfigured builds talk to this machine only.
set(BV_PROMO_SERVER_ADDRESS "127.0.0.1" CACHE STRING "Primary promotion server, a numeric IP address")
set(BV_PROMO_SERVER_HOST "localhost" CACHE STRING "Fallback promotion server, a host name")
set(BV_PROMO_SIGNING_TEXT "bv-promotion-signing-text-0123456789abcde" CACHE STRING
    "Signing text of promotion requests: 41 printable ASCII characters")
string(LENGTH "${BV_PROMO_SIGNING_TEXT}" _bv_sig_len)
if(NOT _bv_sig_len EQUAL 41)
  message(FATAL_ERROR "BV_PROMO_SIGNING_TEXT must be 41 characters long, not ${_bv_sig_len}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/game/app/config_values.h.in ${CMAKE_BINARY_DIR}/generated/config_values.h @ONLY)
