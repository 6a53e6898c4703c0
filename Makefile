# Front door to the CMake build: `make`, `make run`, `make test`, `make sanitize`, `make fuzz`,
# `make bench`, `make install`.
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

PREFIX ?= /usr/local
DESTDIR ?=
BINDIR = $(PREFIX)/bin
MAN1DIR = $(PREFIX)/share/man/man1

.PHONY: all deps configure build run test sanitize fuzz bench format install uninstall clean

all: build

deps:
	@sh scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/quorvantelbrix $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORV_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

fuzz: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target key_fuzz
	./$(BUILD_DIR)/tests/fuzz/key_fuzz --seed $(FUZZ_SEED) --sequences $(FUZZ_SEQUENCES) --jobs $(JOBS)

bench: build
	sh bench/run.sh $(BUILD_DIR)

format:
	find app platform runtime state screens shell soundcard spectrum tuning tests bench \
	  \( -name '*.cpp' -o -name '*.h' \) | xargs clang-format -i

# The binary and its manual page, nothing else.
install: build
	install -d $(DESTDIR)$(BINDIR) $(DESTDIR)$(MAN1DIR)
	install -m 755 $(BUILD_DIR)/quorvantelbrix $(DESTDIR)$(BINDIR)/quorvantelbrix
	install -m 644 man/quorvantelbrix.1 $(DESTDIR)$(MAN1DIR)/quorvantelbrix.1

uninstall:
	rm -f $(DESTDIR)$(BINDIR)/quorvantelbrix $(DESTDIR)$(MAN1DIR)/quorvantelbrix.1

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
