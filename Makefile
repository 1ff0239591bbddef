# Quick start: `make run` builds the program alone and converts the shipped example, `make test`
# builds everything else and runs every test.
.PHONY: all setup run test test-plain test-portable test-asan package bench fuzz format clean

EXAMPLE ?= examples/Preisliste.xlsx

all: setup

setup:
	scripts/setup

run:
	scripts/setup program
	scripts/run-example "$(EXAMPLE)"

test: test-plain test-portable test-asan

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
