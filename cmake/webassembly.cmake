# How the engine is linked as WebAssembly (emscripten): ormolith.js is at once the Web Worker script a page
# starts, the Node program behind the npm package's command, and the loader of ormolith.wasm. Two flavours:
#  - threaded (ormolith.js, .wasm, .worker.js): the engine's threads are Web Workers sharing the module's
#    memory, which a browser grants only to a cross-origin isolated page. main() runs on a thread of its own
#    (PROXY_TO_PTHREAD), so the host's JavaScript thread stays free to take input and to start the workers.
#    Shared memory needs a ceiling, reserved as address space when the engine starts: 1 GB, which mobile
#    browsers grant where 2 GB or more may fail to start at all.
#  - single-threaded (ormolith-single.js, .wasm; ORMOLITH_WEB_SINGLE_THREAD): no shared memory, so it runs on
#    any host. The engine's threads are fibers taking turns on the host's thread (Asyncify unwinds and rewinds
#    their stacks); the search gives way every millisecond or so, and the host gets a turn now and then, which
#    is how "stop" and "isready" are heard during a search. Its memory grows without a reservation.
#  - Returning from main() ends the runtime, so "quit" ends the Node process and the worker.
#  - NODEFS: under Node the host mounts the working folder, so relative file names (book, logs) reach files.
set(ORMOLITH_WEB_HOST ${CMAKE_SOURCE_DIR}/web/npm/host.js)
target_link_options(ormolith PRIVATE
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=128MB
  -sMAXIMUM_MEMORY=1GB
  -sENVIRONMENT=web,worker,node
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_ormolith_push_input,_ormolith_end_input
  -lnodefs.js)
if(ORMOLITH_WEB_SINGLE_THREAD)
  # The host's script learns its flavour from a line run before it.
  file(WRITE ${CMAKE_BINARY_DIR}/single_threaded.js "var ormolithSingleThreaded = true;\n")
  target_link_options(ormolith PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=1048576
                      "SHELL:--pre-js ${CMAKE_BINARY_DIR}/single_threaded.js")
  set_target_properties(ormolith PROPERTIES OUTPUT_NAME ormolith-single)
else()
  target_link_options(ormolith PRIVATE -sPROXY_TO_PTHREAD=1 -Wno-pthreads-mem-growth)
endif()
target_link_options(ormolith PRIVATE "SHELL:--pre-js ${ORMOLITH_WEB_HOST}")
set_target_properties(ormolith PROPERTIES SUFFIX ".js" LINK_DEPENDS ${ORMOLITH_WEB_HOST})
