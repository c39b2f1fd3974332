# auro_embed_version(TARGET [FILE_DESCRIPTION text] [INTERNAL_NAME text]
#                    [ORIGINAL_FILENAME text] [COMPANY_NAME text]
#                    [PRODUCT_NAME text] [PRODUCT_VERSION text]
#                    [FILE_VERSION text] [LEGAL_COPYRIGHT text] [COMMENTS text]
#                    [LEGAL_TRADEMARKS text] [PRIVATE_BUILD text]
#                    [SPECIAL_BUILD text] [LANGUAGE id] [CODE_PAGE id])
#
# Embeds the program's version record into the executable TARGET: a C file
# generated from cmake/AuroVersionRecord.c.in puts the record into the ELF
# section ".auro_version" (layout in app/VersionRecord.h), which
# UTL::CUtlFileVersion reads back. FileVersion and ProductVersion default to
# the project version (PROJECT_VERSION), the fixed information carries the
# same numbers; the one translation defaults to 0x0804 / 0x04B0 (Chinese,
# Unicode). Every executable of the program calls it once, e.g.
#   auro_embed_version(auro-reg FILE_DESCRIPTION "Machine key/value store tool")
include_guard(GLOBAL)

# A text as a C string literal: backslash, quote and line breaks escaped.
function(_auro_c_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(auro_embed_version target)
  set(_keys COMPANY_NAME FILE_DESCRIPTION FILE_VERSION INTERNAL_NAME LEGAL_COPYRIGHT
            ORIGINAL_FILENAME PRODUCT_NAME PRODUCT_VERSION COMMENTS LEGAL_TRADEMARKS
            PRIVATE_BUILD SPECIAL_BUILD LANGUAGE CODE_PAGE)
  cmake_parse_arguments(V "" "${_keys}" "" ${ARGN})
  if(NOT DEFINED V_COMPANY_NAME)
    set(V_COMPANY_NAME "Auro Games")
  endif()
  if(NOT DEFINED V_FILE_DESCRIPTION)
    set(V_FILE_DESCRIPTION "${target}")
  endif()
  if(NOT DEFINED V_FILE_VERSION)
    set(V_FILE_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT DEFINED V_INTERNAL_NAME)
    set(V_INTERNAL_NAME "${target}")
  endif()
  if(NOT DEFINED V_LEGAL_COPYRIGHT)
    set(V_LEGAL_COPYRIGHT "Copyright (C) Auro Games")
  endif()
  if(NOT DEFINED V_ORIGINAL_FILENAME)
    get_target_property(_out ${target} OUTPUT_NAME)
    if(_out)
      set(V_ORIGINAL_FILENAME "${_out}")
    else()
      set(V_ORIGINAL_FILENAME "${target}")
    endif()
  endif()
  if(NOT DEFINED V_PRODUCT_NAME)
    set(V_PRODUCT_NAME "AuroDownloader")
  endif()
  if(NOT DEFINED V_PRODUCT_VERSION)
    set(V_PRODUCT_VERSION "${PROJECT_VERSION}")
  endif()
  foreach(_opt COMMENTS LEGAL_TRADEMARKS PRIVATE_BUILD SPECIAL_BUILD)
    if(NOT DEFINED V_${_opt})
      set(V_${_opt} "")
    endif()
  endforeach()
  if(NOT DEFINED V_LANGUAGE)
    set(V_LANGUAGE 2052)  # 0x0804
  endif()
  if(NOT DEFINED V_CODE_PAGE)
    set(V_CODE_PAGE 1200)  # 0x04B0
  endif()

  # Numbers of the fixed information.
  foreach(_part MAJOR MINOR PATCH TWEAK)
    set(_v "${PROJECT_VERSION_${_part}}")
    if(_v STREQUAL "")
      set(_v 0)
    endif()
    set(_${_part} ${_v})
  endforeach()
  math(EXPR AURO_VR_VERSION_MS "(${_MAJOR} << 16) | ${_MINOR}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR AURO_VR_VERSION_LS "(${_PATCH} << 16) | ${_TWEAK}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR AURO_VR_TRANSLATION "(${V_CODE_PAGE} << 16) | ${V_LANGUAGE}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR _lang_hex "${V_LANGUAGE}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR _cp_hex "${V_CODE_PAGE}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${_lang_hex}" 2 -1 _lang_hex)
  string(SUBSTRING "${_cp_hex}" 2 -1 _cp_hex)
  string(TOUPPER "${_lang_hex}" _lang_hex)
  string(TOUPPER "${_cp_hex}" _cp_hex)
  string(LENGTH "${_lang_hex}" _n)
  while(_n LESS 4)
    set(_lang_hex "0${_lang_hex}")
    string(LENGTH "${_lang_hex}" _n)
  endwhile()
  string(LENGTH "${_cp_hex}" _n)
  while(_n LESS 4)
    set(_cp_hex "0${_cp_hex}")
    string(LENGTH "${_cp_hex}" _n)
  endwhile()

  # The string table: key, then name/value pairs, then the closing NULs.
  set(_strings "\"${_lang_hex}${_cp_hex}\" \"\\0\"")
  set(_names CompanyName FileDescription FileVersion InternalName LegalCopyright
             OriginalFileName ProductName ProductVersion Comments LegalTrademarks
             PrivateBuild SpecialBuild)
  set(_vars COMPANY_NAME FILE_DESCRIPTION FILE_VERSION INTERNAL_NAME LEGAL_COPYRIGHT
            ORIGINAL_FILENAME PRODUCT_NAME PRODUCT_VERSION COMMENTS LEGAL_TRADEMARKS
            PRIVATE_BUILD SPECIAL_BUILD)
  foreach(_name _var IN ZIP_LISTS _names _vars)
    _auro_c_literal(_lit "${V_${_var}}")
    string(APPEND _strings " \\\n  \"${_name}\" \"\\0\" ${_lit} \"\\0\"")
  endforeach()
  string(APPEND _strings " \\\n  \"\\0\" \"\\0\"")
  set(AURO_VR_STRINGS "${_strings}")
  set(AURO_VR_TARGET "${target}")

  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.c)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AuroVersionRecord.c.in ${_file} @ONLY)
  target_sources(${target} PRIVATE ${_file})
endfunction()
