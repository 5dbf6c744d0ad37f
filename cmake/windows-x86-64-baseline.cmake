# The Windows build for x86-64 processors without POPCNT/SSE4.2.
include(${CMAKE_CURRENT_LIST_DIR}/windows-x86-64.cmake)
set(ORMOLITH_BASELINE ON CACHE BOOL "" FORCE)
