# lua/CMakeLists.txt: a prebuilt liblua.so per ABI, seen by the whole build (GLOBAL)
add_library(lua SHARED IMPORTED GLOBAL)
set_target_properties(lua PROPERTIES
  IMPORTED_LOCATION "${CMAKE_CURRENT_SOURCE_DIR}/prebuilt/${ANDROID_ABI}/liblua.so"
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/include")
