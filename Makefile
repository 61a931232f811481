# The two entry points of the quick start: `make demo` and `make test`. Each sets up first.
.PHONY: setup native win32 fuzz build check-layers check-format test test-native test-win32 test-fuzz bench demo \
	examples release install package dist clean

setup:
	bash scripts/setup

native: setup
	cmake --preset native >/dev/null
	cmake --build --preset native

win32: setup
	cmake --preset win32 >/dev/null
	cmake --build --preset win32

fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz

build: native win32

test-native: native
	ctest --preset native

test-win32: win32
	ctest --preset win32

# Each fuzzer (the parsers', and the overlap search's against its reference) runs for a bounded
# time over a copy of its seeds (the corpus grows in build/fuzz/corpus); a crash stops the run
# with the fuzzer's report. The seeds stay as they are. Each entry is fuzzer:seed folder.
# A fixed random seed makes a run repeatable; FUZZ_SEED=0 lets the fuzzer pick one. A single
# allocation past FUZZ_MALLOC_MB, or a process past FUZZ_RSS_MB, is a fault like a crash: no
# input may cost memory beyond what it carries (a command block beyond what it transfers).
FUZZ_SECONDS ?= 30
FUZZ_SEED ?= 1
FUZZ_MALLOC_MB ?= 64
FUZZ_RSS_MB ?= 2048
FUZZERS = sim_cue:sim/fuzz/seeds/cue sim_drives_file:sim/fuzz/seeds/drives sim_mmc:sim/fuzz/seeds/mmc \
	grab_overlap_search:grab/fuzz/seeds/overlap_search grab_track_table:control/fuzz/seeds/track_table \
	cddb_response:cddb/fuzz/seeds/response cddb_match_line:cddb/fuzz/seeds/match_line \
	cddb_player_ini:cddb/fuzz/seeds/player_ini cddb_accuraterip_reply:cddb/fuzz/seeds/accuraterip_reply \
	disc_subchannel:disc/fuzz/seeds/subchannel
test-fuzz: fuzz
	@for pair in $(FUZZERS); do \
	  name=$${pair%%:*}; seeds=$${pair#*:}; \
	  mkdir -p build/fuzz/corpus/$$name && cp -r $$seeds/. build/fuzz/corpus/$$name/; \
	  if (cd build/fuzz && bin/$${name}_fuzzer -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_SECONDS) \
	        -malloc_limit_mb=$(FUZZ_MALLOC_MB) -rss_limit_mb=$(FUZZ_RSS_MB) \
	        corpus/$$name >$$name.log 2>&1); then \
	    echo "fuzz: $${name}_fuzzer ran $(FUZZ_SECONDS) s without a fault"; \
	  else \
	    tail -n 60 build/fuzz/$$name.log; echo "fuzz: $${name}_fuzzer FAILED (build/fuzz/$$name.log)"; exit 1; \
	  fi; \
	done

# No room includes one above it (the table is in the script).
check-layers: setup
	python3 scripts/check-layers

# Every C and C++ source as the tree's .clang-format lays it out (clang-format comes from setup).
check-format: setup
	bash scripts/check-format

# The layer and format checks and the fuzz tier run first, so that the output ends in ctest's summary.
test: check-layers check-format native win32 test-fuzz
	ctest --preset native
	ctest --preset win32

# The bench tier: an optimised build without sanitizers, then one run of every benchmark, which
# ends in one table of figures, targets and verdicts (README, "Benchmarks").
bench: setup
	cmake --preset native-release >/dev/null
	cmake --build --preset native-release
	build/native-release/bin/ripvane_bench

# The demo rips the demo disc with both builds; the examples of examples/ run on their own.
demo: native win32
	bash scripts/demo

examples: win32
	bash scripts/examples

# What users get. The native CLI is the optimised build (native-release), not the sanitizer
# one: `make install PREFIX=/opt/ripvane` (default /usr/local; DESTDIR works as usual) installs
# it, `make package` makes a Debian package of it in build/native-release/packages/. `make dist`
# zips the Windows files (the control, ripvane.exe, the guide) into build/dist/; the virtual
# drive's WNASPI32.DLL is a test tool and never goes into a package.
PREFIX ?= /usr/local
VERSION := $(shell sed -n '/^project/s/.*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DIST_ZIP = build/dist/KestrinRipvane-$(VERSION)-win32.zip

release: setup
	cmake --preset native-release >/dev/null
	cmake --build --preset native-release --target ripvane

install: release
	DESTDIR="$(DESTDIR)" cmake --install build/native-release --prefix "$(PREFIX)" --component ripvane

package: release
	cd build/native-release && cpack -G DEB

dist: win32
	rm -rf build/dist/stage && mkdir -p build/dist/stage
	cp build/win32/bin/KestrinRipvane.DLL build/win32/bin/ripvane.exe build/dist/stage/
	cp README.md build/dist/stage/README.txt
	# The build keeps its debug information for the tests' traces; users get the code alone.
	i686-w64-mingw32-strip --strip-debug build/dist/stage/KestrinRipvane.DLL build/dist/stage/ripvane.exe
	rm -f $(DIST_ZIP) && cd build/dist/stage && zip -q -X ../$(notdir $(DIST_ZIP)) *
	@if unzip -l $(DIST_ZIP) | grep -qi wnaspi32; then echo "dist: WNASPI32.DLL in the zip" >&2; exit 1; fi
	@echo "dist: $(DIST_ZIP)"

clean:
	rm -rf build
