# pc_program(NAME MODULES file.cpp... [LIBS lib...])
# A program of the suite: its modules as the library NAME_core (which the
# tests link), main.cpp as the program NAME, installed to bin/.
function(pc_program name)
  cmake_parse_arguments(P "" "" "MODULES;LIBS" ${ARGN})
  add_library(${name}_core STATIC ${P_MODULES})
  target_include_directories(${name}_core PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC platform ${P_LIBS})
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
