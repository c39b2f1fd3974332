# Settings of the build: server hosts and ports, code pages. They end up in the generated
# header "BuildSettings.h" that every library can include.
set(AURO_PLATFORM_HOME_PAGE   "http://www.auro-games.example/"           CACHE STRING "Default home page")
set(AURO_REDIRECT_HOST        "http://go.auro-games.example"             CACHE STRING "Host of the edition web pages")
set(AURO_PROMOTION_PAGE       "http://promo.auro-games.example/bexa.html" CACHE STRING "Promotion page of the Bexa editions")
set(AURO_PAGECOUNT_HOST       "http://count.auro-games.example"          CACHE STRING "Host of the page-count pages")
set(AURO_GAMELIST_HOST        "http://download.auro-games.example"       CACHE STRING "Host of the game list")
set(AURO_STATS_HOST           "127.0.0.1"                                CACHE STRING "Default statistics server")
set(AURO_STATS_PORT           "2411"                                     CACHE STRING "Statistics UDP port")
set(AURO_STATS_CODEPAGE       "GBK"                                      CACHE STRING "Code page of the texts in statistics messages (iconv name)")
set(AURO_PACKAGE_CODEPAGE     "GBK"                                      CACHE STRING "Code page of zip entry names stored without the UTF-8 flag (iconv name)")
set(AURO_ENGINE_REPORT_HOST   "127.0.0.1"                                CACHE STRING "Engine report server")
set(AURO_ENGINE_REPORT_PORT   "1608"                                     CACHE STRING "Engine report UDP port")
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
