# The two commands of the README. Both install what they need first: the
# packages check is one dpkg-query call, and apt-get runs only for what is
# missing.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
RELEASE    = -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: deps program-deps package-deps build programs demo install deb test unit asan fuzz bench elementary-proof elementary-hardcases precision-proof arm64-deps arm64 test-arm64 clean

deps:
	@bash scripts/install-deps

program-deps:
	@bash scripts/install-deps --programs

package-deps:
	@bash scripts/install-deps --package

# Everything: programs, tests, benchmarks.
build: deps
	cmake -S . -B $(BUILD) $(RELEASE) -DTESTS=ON -DBENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone (and their man pages). A build folder that is already
# configured keeps its settings; a new one leaves the tests and benchmarks out,
# so that their packages are not needed.
programs: program-deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(RELEASE) -DTESTS=OFF -DBENCH=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target programs

# Runs MIVO on the harmonic oscillator in this terminal: two periods, with
# scales that fill the plot (text cells at 80x24 too); the output files go to
# build/demo/. The hint about the key comes before the plot, which hides the
# text screen. Keys typed while make was busy are dropped first, or the first
# of them would interrupt the integration.
DEMO_CONDITIONS = 201 0 12.56 4 0 50 200 1 0
demo: programs
	mkdir -p $(BUILD)/demo
	cp examples/osc.rhs $(BUILD)/demo/
	printf '$(DEMO_CONDITIONS)\r\n' > $(BUILD)/demo/demo.ivp
	@echo "MIVO osc.rhs demo.ivp: when the plot shows, press Enter or Space to end it (the key goes on to the shell)."
	@sleep 2
	@bash scripts/drain-keys
	@cd $(BUILD)/demo && ../MIVO osc.rhs demo.ivp; status=$$?; \
	  echo "MIVO exit status: $$status (files in $(BUILD)/demo: oscdemo.txt, oscdemo.pcx)."

# make install PREFIX=/opt/ode (default /usr/local); DESTDIR is honoured.
install: programs
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in build/package/.
deb: programs package-deps
	cpack -G DEB --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/package
	@ls $(BUILD)/package/*.deb

unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DTESTS=ON -DBENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DTESTS=ON -DBENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	bash scripts/run-bench $(BUILD)

# The long comparison of the elementary functions with MPFR: PROOF_CASES
# random arguments per function (10^9 by default) on JOBS threads.
PROOF_CASES ?= 1e9
elementary-proof: build
	cmake --build $(BUILD) -j $(JOBS) --target elementary_proof
	$(BUILD)/elementary_proof --cases $(PROOF_CASES) --threads $(JOBS)

# The software extended format beside the x87, operation by operation:
# PRECISION_CASES cases of each (10^9 by default) on JOBS threads.
PRECISION_CASES ?= 1e9
precision-proof: build
	cmake --build $(BUILD) -j $(JOBS) --target precision_proof
	$(BUILD)/precision_proof --cases $(PRECISION_CASES) --threads $(JOBS)

# Searches the hard cases again and rewrites the tests' list of them.
elementary-hardcases: build
	cmake --build $(BUILD) -j $(JOBS) --target elementary_hardcases
	$(BUILD)/elementary_hardcases --threads $(JOBS) > tests/elementary/hard_cases.txt

# The cross build for 64-bit ARM Linux (static executables in build-arm64/)
# and its tests under qemu. It adds the arm64 architecture to the machine's
# package setup (scripts/install-deps --arm64), hence commands of their own.
# The font generator is built for this machine (build-arm64/host).
ARM64_BUILD ?= build-arm64
ARM64_DIR = $(abspath $(ARM64_BUILD))
ARM64_TESTS = formula problem integrators output precision elementary
arm64-deps:
	@bash scripts/install-deps --arm64

arm64: arm64-deps
	@test -f $(ARM64_BUILD)/host/CMakeCache.txt || cmake -S . -B $(ARM64_BUILD)/host $(RELEASE) -DTESTS=OFF -DBENCH=OFF >/dev/null
	cmake --build $(ARM64_BUILD)/host -j $(JOBS) --target fontgen
	cmake -S . -B $(ARM64_BUILD) $(RELEASE) -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/aarch64-linux-gnu.cmake) \
	  -DFONTGEN=$(ARM64_DIR)/host/fontgen -DTESTS=ON -DBENCH=OFF >/dev/null
	cmake --build $(ARM64_BUILD) -j $(JOBS)

# The computing layers' unit tests under qemu-aarch64-static (called
# explicitly: a container has no binfmt handler), then every example, the
# ring problem and the golden problems in both programs, their tables, images
# and output compared byte for byte with this machine's build.
test-arm64: arm64 programs
	@for t in $(ARM64_TESTS); do \
	  echo "test-arm64: $${t}_tests under qemu"; \
	  qemu-aarch64-static $(ARM64_BUILD)/$${t}_tests --gtest_brief=1 || exit 1; \
	done
	bash scripts/compare-arm64 $(BUILD) $(ARM64_BUILD)

# Every test: unit and terminal tests, the sanitizer build, the fuzzers.
test: unit asan fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
