# How the engine is linked as WebAssembly (emscripten): ormolith.js is at once the Web Worker script a page
# starts, the Node program behind the npm package's command, and the loader of ormolith.wasm.
#  - main() runs on a thread of its own (PROXY_TO_PTHREAD), so the host's JavaScript thread stays free to take
#    command lines and to start the Web Workers behind the engine's threads.
#  - Shared memory needs a ceiling: 2 GB (the most a 32-bit module addresses without special pointer handling),
#    reserved by the browser as address space, not taken; pages are committed as the module grows.
#  - Returning from main() ends the runtime, so "quit" ends the Node process and the worker.
#  - NODEFS: under Node the host mounts the real file system, so relative file names (book, logs) reach files.
set(ORMOLITH_WEB_HOST ${CMAKE_SOURCE_DIR}/web/npm/host.js)
target_link_options(ormolith PRIVATE
  -sPROXY_TO_PTHREAD=1
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=128MB
  -sMAXIMUM_MEMORY=2GB
  -sENVIRONMENT=web,worker,node
  -sEXPORTED_FUNCTIONS=_main,_ormolith_push_line,_ormolith_end_input
  -sEXPORTED_RUNTIME_METHODS=ccall
  -lnodefs.js
  -Wno-pthreads-mem-growth
  --pre-js ${ORMOLITH_WEB_HOST})
set_target_properties(ormolith PROPERTIES SUFFIX ".js" LINK_DEPENDS ${ORMOLITH_WEB_HOST})
