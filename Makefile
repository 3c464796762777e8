# The two commands of the README. Both install what they need first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)

.PHONY: deps build demo test unit asan fuzz bench elementary-proof elementary-hardcases clean

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Runs MIVO on the harmonic oscillator in this terminal; the output files go
# to build/demo/.
demo: build
	mkdir -p $(BUILD)/demo
	cp examples/osc.rhs examples/osc.ivp $(BUILD)/demo/
	cd $(BUILD)/demo && ../MIVO osc.rhs osc.ivp; status=$$?; echo; echo "MIVO exit status: $$status (files in $(BUILD)/demo)"

unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DBENCH=OFF >/dev/null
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

# Searches the hard cases again and rewrites the tests' list of them.
elementary-hardcases: build
	cmake --build $(BUILD) -j $(JOBS) --target elementary_hardcases
	$(BUILD)/elementary_hardcases --threads $(JOBS) > tests/elementary/hard_cases.txt

# Every test: unit and terminal tests, the sanitizer build, the fuzzers.
test: unit asan fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
