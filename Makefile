# Quick start: `make run` builds the program alone and converts the shipped example, `make test`
# builds everything else and runs every test: the plain, portable and sanitizer builds, then the
# Windows build under Wine.
.PHONY: all setup run test test-deps test-plain test-portable test-asan package bench fuzz format clean

# The workbooks the tests have LibreOffice convert are the same in every phase: each conversion is
# kept once, keyed by the input's contents, the format and LibreOffice's version, outside the builds.
export ZZ_TEST_CONVERSION_CACHE ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/zurezere-tests/conversions

EXAMPLE ?= examples/Preisliste.xlsx

all: setup

setup:
	scripts/setup

run:
	scripts/setup program
	scripts/run-example "$(EXAMPLE)"

test: test-deps test-plain test-portable test-asan test-windows

# Every package of every phase in one go, the Windows ones included.
test-deps:
	scripts/setup windows-deps

test-plain: setup
	cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2

# The same suite on the portable build: the same bytes without vector code or system calls.
test-portable:
	scripts/setup portable
	cd build-portable && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2

test-asan:
	scripts/setup asan
	cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2

# The Debian package build/zurezere_<version>_<arch>.deb (see README, "Installing").
package: setup
	cmake --build build --target package

bench: setup
	scripts/bench

fuzz:
	scripts/fuzz

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-portable build-windows

# Windows (see README, "Windows"): the cross toolchain from Debian's source packages (cached
# outside the work tree), the program and its tests in build-windows/, the installer and the ZIP.
.PHONY: windows windows-toolchain test-windows
windows-toolchain:
	scripts/windows-toolchain

windows:
	scripts/windows-build

# The whole suite under Wine, offscreen, and the installer's own test in a fresh Wine prefix.
test-windows: windows
	scripts/windows-test
