# The front door: `make test` and `make run` work on a fresh Debian 12 machine.
NATIVE := build/native
WIN    := build/win
BENCH  := build/bench
BENCH_WIN := build/bench-win
CMAKE_GEN := -G Ninja -Wno-dev

.PHONY: all deps build native win test test-native test-win run bench dist format clean

all: build

deps:
	@scripts/install-deps

native: deps
	@[ -f $(NATIVE)/build.ninja ] || cmake -S . -B $(NATIVE) $(CMAKE_GEN) -DSCROLLCAP_SANITIZE=ON >/dev/null
	@cmake --build $(NATIVE)

win: native
	@[ -f $(WIN)/build.ninja ] || cmake -S . -B $(WIN) $(CMAKE_GEN) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DSCROLLCAP_MKICON=$(CURDIR)/$(NATIVE)/tools/mkicon >/dev/null
	@cmake --build $(WIN)

build: native win

test-native: native
	@ctest --test-dir $(NATIVE) --output-on-failure -j2

test-win: win
	@scripts/wine-session scripts/test-win

test: test-native test-win

run: win
	@scripts/run

# The benchmarks natively and, for the program as users run it, built for Windows and run
# under Wine beside them.
bench: deps
	@[ -f $(BENCH)/build.ninja ] || cmake -S . -B $(BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSCROLLCAP_BENCH=ON >/dev/null
	@cmake --build $(BENCH)
	@[ -f $(BENCH_WIN)/build.ninja ] || cmake -S . -B $(BENCH_WIN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSCROLLCAP_BENCH=ON \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake >/dev/null
	@cmake --build $(BENCH_WIN)
	@scripts/bench $(BENCH) $(BENCH_WIN)

dist: win
	@scripts/dist

format: deps
	@git ls-files '*.cpp' '*.h' | grep -v '^tests/fixtures/real_frames/' | xargs clang-format -i

clean:
	rm -rf build dist
