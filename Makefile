# Ormolith: build, run, test and benchmark.
#   make run    build the engine and start it on this terminal
#   make test   check the source format, then build and run every test: release, the Windows and aarch64
#               builds under Wine and qemu, then ASan+UBSan, then ThreadSanitizer, then the fuzzers, then the
#               WebAssembly build (make test-web)
#   make bench  build and run the microbenchmarks and the engine's own bench
#   make dist   build the release binaries for Linux x86-64, Linux aarch64 and Windows x86-64 into dist/, with
#               baseline x86-64 builds for processors without POPCNT/SSE4.2
#   make web    build the WebAssembly engine and its npm package into dist/npm/, and the web page into dist/web/
#   make web-serve  build, then serve dist/web/ on 127.0.0.1 (port from PORT, default 8080)
#   make mutants  plant one-line faults in scratch copies and report those no test catches (not in make test)

JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE   := build/release
SANITIZED := build/asan
THREADED  := build/tsan
CLIENTS   := build/clients
WINDOWS   := build/windows-x86-64
AARCH64   := build/linux-aarch64
WINDOWS_BASELINE := build/windows-x86-64-baseline
LINUX_BASELINE   := build/linux-x86-64-baseline
CROSS_PACKAGES := g++-mingw-w64-x86-64-posix wine64 g++-aarch64-linux-gnu qemu-user
WEB_BUILD := build/wasm
WEB_SINGLE_BUILD := build/wasm-single
NPM_DIR   := dist/npm
WEB_DIR   := dist/web
WEB_PACKAGES := cmake make emscripten
PACKAGES  := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev polyglot \
             python3 python3-distributed pgn-extract $(CROSS_PACKAGES) $(WEB_PACKAGES) chromium
CONFIGURE := cmake -DORMOLITH_WERROR=ON -Wno-dev -DORMOLITH_CLIENTS_DIR=$(CURDIR)/$(CLIENTS)

SOURCES    = $(shell find src tests bench fuzz -name '*.cpp' -o -name '*.h')

.PHONY: run test bench deps clients release pgo-build cross dist format-check test-release test-cross test-asan \
        test-tsan fuzz web web-serve test-web mutants clean

run: release
	./$(RELEASE)/ormolith

release:
	@scripts/ensure-packages.sh cmake g++ make
	@$(MAKE) --no-print-directory pgo-build PGO_BUILD=$(RELEASE)

# A profile-guided engine in PGO_BUILD: an instrumented copy (PGO_BUILD-instrumented) runs the bench as its
# training run, writing PGO_BUILD-profile, and the engine is then built from that profile. PGO_ARGS go to both
# configurations (a toolchain file, say). Where the compiler cannot instrument or the instrumented engine cannot
# run on this machine, the engine is built without a profile.
PGO_BUILD ?= $(RELEASE)
PGO_ARGS  ?=
pgo-build:
	@rm -rf $(PGO_BUILD)-profile
	@if $(CONFIGURE) -S . -B $(PGO_BUILD)-instrumented -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=OFF $(PGO_ARGS) \
	      -DORMOLITH_PGO=generate -DORMOLITH_PGO_DIR=$(CURDIR)/$(PGO_BUILD)-profile >/dev/null 2>&1 && \
	    cmake --build $(PGO_BUILD)-instrumented -j$(JOBS) --target ormolith >/dev/null && \
	    ./$(PGO_BUILD)-instrumented/ormolith bench >/dev/null 2>&1; then pgo=use; \
	  else echo "No profile-guided build here: building $(PGO_BUILD) without a profile"; pgo=; fi; \
	  $(CONFIGURE) -S . -B $(PGO_BUILD) -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=OFF $(PGO_ARGS) \
	    -DORMOLITH_PGO=$$pgo -DORMOLITH_PGO_DIR=$(CURDIR)/$(PGO_BUILD)-profile >/dev/null && \
	  cmake --build $(PGO_BUILD) -j$(JOBS) --target ormolith

# The engine alone, cross-built for Windows x86-64 and Linux aarch64, and the baseline builds for x86-64
# processors without POPCNT/SSE4.2 (Windows and Linux).
CROSS_BUILDS := $(WINDOWS):windows-x86-64 $(AARCH64):linux-aarch64 $(WINDOWS_BASELINE):windows-x86-64-baseline \
                $(LINUX_BASELINE):linux-x86-64-baseline
cross:
	@scripts/ensure-packages.sh cmake make $(CROSS_PACKAGES)
	@for build in $(CROSS_BUILDS); do \
	  dir=$${build%%:*}; toolchain=$${build#*:}; \
	  $(CONFIGURE) -S . -B $$dir -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$$toolchain.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=OFF >/dev/null && \
	  cmake --build $$dir -j$(JOBS) --target ormolith || exit 1; \
	done

# Release binaries without symbols, and their checksums.
dist: release cross
	mkdir -p dist
	strip -o dist/ormolith-linux-x86-64 $(RELEASE)/ormolith
	aarch64-linux-gnu-strip -o dist/ormolith-linux-aarch64 $(AARCH64)/ormolith
	x86_64-w64-mingw32-strip -o dist/ormolith-windows-x86-64.exe $(WINDOWS)/ormolith.exe
	strip -o dist/ormolith-linux-x86-64-baseline $(LINUX_BASELINE)/ormolith
	x86_64-w64-mingw32-strip -o dist/ormolith-windows-x86-64-baseline.exe $(WINDOWS_BASELINE)/ormolith.exe
	cd dist && sha256sum ormolith-linux-x86-64 ormolith-linux-aarch64 ormolith-windows-x86-64.exe \
	  ormolith-linux-x86-64-baseline ormolith-windows-x86-64-baseline.exe >SHA256SUMS

deps: clients
	@scripts/ensure-packages.sh $(PACKAGES)

# Node and the node-uci library for the client tests; the library goes into the build folder.
clients:
	@scripts/ensure-clients.sh $(CLIENTS)

test: deps format-check test-release test-cross test-asan test-tsan fuzz test-web

# Every C++ source must match the root .clang-format; `clang-format -i FILE` rewrites one that does not. The
# JavaScript must match .prettierrc.json (`npm run format` in web/page rewrites it) and pass eslint.
format-check:
	@scripts/ensure-packages.sh clang-format
	clang-format --dry-run -Werror $(SOURCES)
	@scripts/ensure-page-modules.sh
	cd web/page && npm run -s format:check && npm run -s lint

test-release: clients
	$(CONFIGURE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=ON >/dev/null
	cmake --build $(RELEASE) -j$(JOBS)
	ctest --test-dir $(RELEASE) --output-on-failure -j$(JOBS) -LE cross

# The cross-built engines under Wine and qemu, driven from the release build's test program.
test-cross: cross
	$(CONFIGURE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=ON \
	  -DORMOLITH_WINDOWS_EXE=$(CURDIR)/$(WINDOWS)/ormolith.exe -DORMOLITH_AARCH64_EXE=$(CURDIR)/$(AARCH64)/ormolith \
	  -DORMOLITH_WINDOWS_BASELINE_EXE=$(CURDIR)/$(WINDOWS_BASELINE)/ormolith.exe \
	  -DORMOLITH_LINUX_BASELINE_EXE=$(CURDIR)/$(LINUX_BASELINE)/ormolith >/dev/null
	cmake --build $(RELEASE) -j$(JOBS) --target cross_tests
	ctest --test-dir $(RELEASE) --output-on-failure -j$(JOBS) -L cross

# Sanitized builds are slow: tests marked Slow run only in the release build.
# ThreadSanitizer runs every suite that starts threads (searches, the pool, the
# output lock, engine processes); the base, board and evaluation suites run on
# one thread only and are left to the other builds.
test-asan: clients
	$(CONFIGURE) -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=Sanitized -DORMOLITH_SANITIZE=address,undefined >/dev/null
	cmake --build $(SANITIZED) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZED) --output-on-failure -j$(JOBS) -E 'Slow'

test-tsan: clients
	$(CONFIGURE) -S . -B $(THREADED) -DCMAKE_BUILD_TYPE=Sanitized -DORMOLITH_SANITIZE=thread >/dev/null
	cmake --build $(THREADED) -j$(JOBS) --target ormolith threads_tests search_tests shell_tests diag_tests book_tests process_tests clients_tests
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(THREADED) --output-on-failure -j$(JOBS) -L 'threads|search|shell|diag|book|process|clients' -E 'Slow'

fuzz:
	BUILD_DIR=$(CURDIR)/build/fuzz FUZZ_BUILD_JOBS=$(JOBS) FUZZ_SECONDS=20 bash fuzz/run.sh

# The engine as WebAssembly (Debian's emscripten), its npm package, then the web page built around it. Debian's
# emscripten ships its system libraries prebuilt; its optimizer finds Debian's acorn through NODE_PATH (Debian's
# Node modules are in one of these folders, depending on the release). Two flavours, each compiled on its own
# (the threaded one's objects use shared-memory atomics, which the single-threaded one cannot link).
WEB_ENV := NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs
web:
	@scripts/ensure-packages.sh $(WEB_PACKAGES) && scripts/ensure-node.sh
	$(WEB_ENV) emcmake $(CONFIGURE) -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=OFF >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j$(JOBS) --target ormolith
	$(WEB_ENV) emcmake $(CONFIGURE) -S . -B $(WEB_SINGLE_BUILD) -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=OFF \
	  -DORMOLITH_WEB_SINGLE_THREAD=ON >/dev/null
	$(WEB_ENV) cmake --build $(WEB_SINGLE_BUILD) -j$(JOBS) --target ormolith
	rm -rf $(NPM_DIR)
	node web/npm/make_package.mjs $(WEB_BUILD) $(WEB_SINGLE_BUILD) $(NPM_DIR)
	@if [ -f web/page/build.sh ]; then sh web/page/build.sh $(NPM_DIR) $(WEB_DIR); \
	  else echo "No web page to build (web/page/build.sh is missing): only $(NPM_DIR) was built"; fi

web-serve: web
	node web/serve.mjs $(WEB_DIR)

# The npm package under Node (packed, installed offline, driven over pipes and by node-uci), the server and the
# page's logic under Node, then the page and the worker in headless Chromium: node_*.test.mjs run under Node,
# browser_*.test.mjs in the browser, each file once.
test-web: web clients
	@scripts/ensure-packages.sh chromium
	ORMOLITH_NPM_DIR=$(CURDIR)/$(NPM_DIR) ORMOLITH_CLIENTS_DIR=$(CURDIR)/$(CLIENTS) node --test tests/web/node_*.test.mjs
	@if [ -f tests/web/run_browser_tests.sh ]; then sh tests/web/run_browser_tests.sh $(WEB_DIR); fi
# Mutation testing (not part of `make test`): plants one-line faults in scratch copies under build/mutants-js (the
# JavaScript: the page's logic, the npm wrapper in a copy of the built package, the package's version; about
# a minute) and build/mutants (the engine) and reports the ones no test catches. MUTANTS_ARGS go to
# scripts/mutate.py, e.g. MUTANTS_ARGS='--jobs 3 --sample 40'.
MUTANTS_ARGS ?=
mutants: web
	@scripts/ensure-packages.sh cmake g++ ninja-build python3 libgtest-dev libgmock-dev
	@scripts/ensure-page-modules.sh
	node web/page/mutate.mjs --jobs $(JOBS)
	python3 scripts/mutate.py $(MUTANTS_ARGS)

bench: deps
	$(CONFIGURE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DORMOLITH_TESTS=OFF -DORMOLITH_BENCH=ON >/dev/null
	cmake --build build/bench -j$(JOBS)
	@for b in build/bench/*_bench; do echo "== $$b"; $$b || exit 1; done
	./build/bench/ormolith bench

clean:
	rm -rf build dist
