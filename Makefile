# Front door to the CMake build: `make`, `make run`, `make test`, `make sanitize`, `make fuzz`,
# `make bench`, `make install`, `make install-strip`, `make uninstall`, `make format`,
# `make format-check`, `make web`, `make serve`, `make web-test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

# The test suite again, built with AddressSanitizer, LeakSanitizer and UBSan in its own folder;
# a report fails the test it happens in.
SANITIZE_DIR ?= build-sanitize
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0

FUZZ_SEED ?= 1
FUZZ_SEQUENCES ?= 1000000

# The tuner in a browser tab: a build of its own with emscripten, into $(WEB_DIR)/page, a folder
# of plain static files. emscripten's JavaScript tools find their modules (acorn) only in
# Debian's folder, which a node that is not Debian's does not search by itself.
WEB_DIR ?= build-web
WEB_PORT ?= 8000
WEB_ENV = NODE_PATH=/usr/share/nodejs

PREFIX ?= /usr/local
DESTDIR ?=
# What the last install from the build folder put where, as CMake lists it (under PREFIX, the
# DESTDIR left out).
INSTALL_MANIFEST = $(BUILD_DIR)/install_manifest.txt

# The sources `make format` rewrites and `make format-check` reads.
FORMAT_FILES = find app board host runtime state screens shell soundcard spectrum tuning tests bench \
  \( -name '*.cpp' -o -name '*.h' \)

# The package installer's sets (scripts/install-deps.sh): `make` and `make run` need the build
# set, `make test`, `make sanitize` and `make fuzz` the test set too, `make bench` the bench
# set. QUORV_TEST_SERVERS=all adds every sound server the live tests cover, for a throwaway
# machine (CI); without it a machine's own sound server is the one the tests use.
QUORV_TEST_SERVERS ?=
TEST_SETS = build test $(if $(filter all,$(QUORV_TEST_SERVERS)),test-servers)

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
# A first configure builds the program alone: no test or bench tool is looked for.
CONFIGURE_ALONE = test -f $(BUILD_DIR)/CMakeCache.txt || \
  $(CONFIGURE) -DBUILD_TESTING=OFF -DQUORV_BUILD_BENCHMARKS=OFF
# $(call switch_on,OPTION): the build folder with OPTION on, configured again only if it was
# off; a new folder gets the rest off.
switch_on = grep -qx '$(1):BOOL=ON' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null || \
  $(CONFIGURE) $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DBUILD_TESTING=OFF \
  -DQUORV_BUILD_BENCHMARKS=OFF) -D$(1)=ON

.PHONY: all deps test-deps bench-deps format-deps configure compile build run test sanitize fuzz \
  bench format format-check install install-strip uninstall clean web web-deps serve web-test

all: build

deps:
	@sh scripts/install-deps.sh build

test-deps:
	@sh scripts/install-deps.sh $(TEST_SETS)

bench-deps:
	@sh scripts/install-deps.sh build bench

format-deps:
	@sh scripts/install-deps.sh format

web-deps:
	@sh scripts/install-deps.sh web

configure: deps
	$(CONFIGURE_ALONE)

# The build as it is configured, configuring the program alone where nothing is yet; never
# runs the package installer.
compile:
	$(CONFIGURE_ALONE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: deps
	@$(MAKE) --no-print-directory compile

run: build
	$(BUILD_DIR)/quorvantelbrix $(ARGS)

test: test-deps
	$(call switch_on,BUILD_TESTING)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

sanitize: test-deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORV_SANITIZE=ON \
	  -DBUILD_TESTING=ON -DQUORV_BUILD_BENCHMARKS=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

fuzz: test-deps
	$(call switch_on,BUILD_TESTING)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target key_fuzz
	$(BUILD_DIR)/tests/fuzz/key_fuzz --seed $(FUZZ_SEED) --sequences $(FUZZ_SEQUENCES) --jobs $(JOBS)

bench: bench-deps
	$(call switch_on,QUORV_BUILD_BENCHMARKS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	sh bench/run.sh $(BUILD_DIR)

format: format-deps
	$(FORMAT_FILES) | xargs clang-format -i

# Fails, naming each file and line, where `make format` would change something (CI runs it).
format-check: format-deps
	$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

# The binary, its manual page, its bash completion and its desktop entry, by the build's own
# install rules; install-strip installs the binary without its symbols and debug information.
install: compile
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD_DIR) --prefix '$(PREFIX)'

install-strip: compile
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD_DIR) --prefix '$(PREFIX)' --strip

# Takes away, under DESTDIR, what the last install from the build folder put there, wherever
# its PREFIX and the build's install folders (CMAKE_INSTALL_MANDIR...) put it. CMake ends the
# list's last line without a newline.
uninstall:
	@test -f '$(INSTALL_MANIFEST)' || \
	  { echo "uninstall: nothing was installed from $(BUILD_DIR) (no $(INSTALL_MANIFEST))" >&2; \
	    exit 1; }
	while IFS= read -r installed || [ -n "$$installed" ]; do \
	  rm -f '$(DESTDIR)'"$$installed"; done < '$(INSTALL_MANIFEST)'

web: web-deps
	test -f $(WEB_DIR)/CMakeCache.txt || \
	  $(WEB_ENV) emcmake cmake -S host/frontends/web -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release
	$(WEB_ENV) cmake --build $(WEB_DIR) -j $(JOBS)
	@echo "The page is in $(WEB_DIR)/page: serve it with 'make serve', or any static web server."

# The page on this machine alone; a browser opens the microphone for a page from 127.0.0.1.
serve: web
	@echo "Open http://127.0.0.1:$(WEB_PORT)/ in a browser (Ctrl-C stops the server)."
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_DIR)/page

# The page's tests in headless Chromium (ctest label web, in the native build's suite too).
web-test: web
	python3 tests/web/web_e2e.py $(WEB_DIR)/page $(BUILD_DIR)/quorvantelbrix

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(WEB_DIR)
