# The Linux build for x86-64 processors without POPCNT/SSE4.2 (linked
# statically, like every Linux x86-64 engine).
set(ORMOLITH_BASELINE ON CACHE BOOL "" FORCE)
