# The floors of the source tree: a folder includes only itself and the
# folders below it (scripts/check-floors.py holds the order), and the core
# never links Qt. Every build runs the include check before any library
# compiles; the link check runs when CMake configures.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(auro_check_floors ALL
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check-floors.py ${CMAKE_SOURCE_DIR}
  COMMENT "Checking that every include runs down the floors"
  VERBATIM)

# Every library a target links, followed through the libraries it links.
function(_auro_linked_libraries target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(TARGET ${_t})
      get_target_property(_type ${_t} TYPE)
      set(_props INTERFACE_LINK_LIBRARIES)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND _props LINK_LIBRARIES)
      endif()
      foreach(_p ${_props})
        get_target_property(_libs ${_t} ${_p})
        if(_libs)
          list(APPEND _todo ${_libs})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# Stops the configure when a core library links anything of Qt.
function(auro_check_core_without_qt)
  foreach(_lib ${ARGN})
    if(NOT TARGET ${_lib})
      continue()
    endif()
    _auro_linked_libraries(${_lib} _all)
    foreach(_l ${_all})
      if(_l MATCHES "Qt[0-9]*::|[Qq]t[0-9]*(Core|Gui|Widgets)")
        message(FATAL_ERROR "${_lib} links ${_l}: the core never links Qt")
      endif()
    endforeach()
  endforeach()
endfunction()
