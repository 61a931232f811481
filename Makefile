# The two entry points of the quick start: `make demo` and `make test`. Each sets up first.
.PHONY: setup native win32 build test test-native test-win32 demo clean

setup:
	bash scripts/setup

native: setup
	cmake --preset native >/dev/null
	cmake --build --preset native

win32: setup
	cmake --preset win32 >/dev/null
	cmake --build --preset win32

build: native win32

test-native: native
	ctest --preset native

test-win32: win32
	ctest --preset win32

test: native win32
	ctest --preset native
	ctest --preset win32

demo: win32
	bash scripts/demo

clean:
	rm -rf build
